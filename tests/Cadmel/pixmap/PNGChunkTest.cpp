#include "pixmap/PNGChunk.h"

#include <gtest/gtest.h>

#include <png.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>
#include <zlib.h>

namespace {

struct FileCloser {
    void operator()(std::FILE *file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

std::vector<unsigned char> Contents(std::FILE *file) {
    std::fflush(file);
    std::vector<unsigned char> bytes(static_cast<size_t>(std::ftell(file)));
    std::rewind(file);
    EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), file), bytes.size());
    return bytes;
}

std::vector<unsigned char> BigEndian(uint32_t value) {
    return {static_cast<unsigned char>(value >> 24), static_cast<unsigned char>(value >> 16),
            static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value)};
}

TEST(WritePNGChunk, EmptyEndChunkHasTheWellKnownCRC) {
    File file(std::tmpfile());
    ASSERT_TRUE(file);
    EXPECT_TRUE(WritePNGChunk("IEND", nullptr, 0, file.get()));
    const std::vector<unsigned char> expected = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
    EXPECT_EQ(Contents(file.get()), expected);
}

TEST(WritePNGChunk, WritesLengthTypeDataAndCRCOfTypeAndData) {
    File file(std::tmpfile());
    ASSERT_TRUE(file);
    std::vector<unsigned char> data(300);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<unsigned char>(i * 7);
    EXPECT_TRUE(WritePNGChunk("tEXt", data.data(), data.size(), file.get()));

    std::vector<unsigned char> typeAndData = {'t', 'E', 'X', 't'};
    typeAndData.insert(typeAndData.end(), data.begin(), data.end());
    std::vector<unsigned char> expected = BigEndian(300);
    expected.insert(expected.end(), typeAndData.begin(), typeAndData.end());
    const std::vector<unsigned char> crc =
        BigEndian(static_cast<uint32_t>(crc32(0, typeAndData.data(), static_cast<uInt>(typeAndData.size()))));
    expected.insert(expected.end(), crc.begin(), crc.end());
    EXPECT_EQ(Contents(file.get()), expected);
}

TEST(WritePNGChunk, ChunksMakeAFileThatLibpngDecodes) {
    constexpr uint32_t width = 3, height = 2;
    const unsigned char pixels[height][width * 3] = {{255, 0, 0, 0, 255, 0, 0, 0, 255},
                                                     {10, 20, 30, 40, 50, 60, 70, 80, 90}};
    std::vector<unsigned char> raw;
    for (const auto &row : pixels) {
        raw.push_back(0);
        raw.insert(raw.end(), std::begin(row), std::end(row));
    }
    std::vector<unsigned char> compressed(compressBound(static_cast<uLong>(raw.size())));
    uLongf compressedSize = compressed.size();
    ASSERT_EQ(compress(compressed.data(), &compressedSize, raw.data(), static_cast<uLong>(raw.size())), Z_OK);

    std::vector<unsigned char> header = BigEndian(width);
    const std::vector<unsigned char> heightBytes = BigEndian(height);
    header.insert(header.end(), heightBytes.begin(), heightBytes.end());
    header.insert(header.end(), {8, 2, 0, 0, 0});

    File file(std::tmpfile());
    ASSERT_TRUE(file);
    const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    ASSERT_EQ(std::fwrite(signature, 1, 8, file.get()), 8u);
    EXPECT_TRUE(WritePNGChunk("IHDR", header.data(), header.size(), file.get()));
    EXPECT_TRUE(WritePNGChunk("IDAT", compressed.data(), compressedSize, file.get()));
    EXPECT_TRUE(WritePNGChunk("IEND", nullptr, 0, file.get()));
    const std::vector<unsigned char> bytes = Contents(file.get());

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) << image.message;
    EXPECT_EQ(image.width, width);
    EXPECT_EQ(image.height, height);
    image.format = PNG_FORMAT_RGB;
    std::vector<unsigned char> decoded(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, decoded.data(), 0, nullptr)) << image.message;
    EXPECT_EQ(0, std::memcmp(decoded.data(), pixels, sizeof pixels));
}

TEST(WritePNGChunk, FailedWriteIsReported) {
    File file(std::fopen("/dev/full", "wb"));
    if (!file)
        GTEST_SKIP() << "/dev/full is not available";
    std::setvbuf(file.get(), nullptr, _IONBF, 0);
    const unsigned char data[4] = {1, 2, 3, 4};
    EXPECT_FALSE(WritePNGChunk("IDAT", data, sizeof data, file.get()));
}

TEST(WritePNGChunk, LengthBeyondAChunkWritesNothing) {
    File file(std::tmpfile());
    ASSERT_TRUE(file);
    const unsigned char data[1] = {0};
    EXPECT_FALSE(WritePNGChunk("IDAT", data, size_t{0x80000000}, file.get()));
    EXPECT_TRUE(Contents(file.get()).empty());
}

} // namespace
