#include "PixmapTestSupport.h"

#include "FileBytes.h"
#include "ScratchFolder.h"

#include "color/XDeviceColorSpaces.h"

#include <gtest/gtest.h>

#include <png.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace pixmaptest;

namespace {

// Header text up to the end of the line that holds `last`, and the bytes after it.
struct SplitFile {
    std::string header;
    std::vector<uint8_t> data;
};

SplitFile SplitAfter(const std::string &text, const std::string &last) {
    const size_t end = text.find(last);
    if (end == std::string::npos)
        return {text, {}};
    const size_t dataStart = end + last.size();
    return {text.substr(0, dataStart),
            std::vector<uint8_t>(text.begin() + static_cast<std::ptrdiff_t>(dataStart), text.end())};
}

// A 3 x 2 map whose samples count up from `first`.
MapPtr CountingMap(XColorSpace *space, uint8_t first) {
    MapPtr map(new XPixelMap(space, 3, 2, nullptr));
    for (int64_t i = 0; i < int64_t{6} * map->m_Channels; ++i)
        map->m_Samples[i] = static_cast<uint8_t>(first + 7 * i);
    return map;
}

// The first `count` samples of every pixel.
std::vector<uint8_t> Leading(const XPixelMap &map, int count) {
    std::vector<uint8_t> out;
    const std::vector<uint8_t> samples = Samples(map);
    for (size_t p = 0; p < samples.size(); p += static_cast<size_t>(map.m_Channels))
        out.insert(out.end(), samples.begin() + static_cast<std::ptrdiff_t>(p),
                   samples.begin() + static_cast<std::ptrdiff_t>(p) + count);
    return out;
}

TEST(PixelMapWriters, PNMHoldsGrayOrRGBSamples) {
    const struct {
        XColorSpace *space;
        const char *header;
        int count;
    } cases[] = {
        {nullptr, "P5\n3 2\n255\n", 1},
        {GetDeviceGray(), "P5\n3 2\n255\n", 1},
        {GetDeviceRGB(), "P6\n3 2\n255\n", 3},
    };
    ScratchFolder folder;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.count);
        MapPtr map = CountingMap(c.space, 5);
        const std::string path = folder.File("map.pnm");
        testing::internal::CaptureStdout();
        map->WritePNM(path.c_str());
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        const SplitFile file = SplitAfter(ReadFileBytes(path), "255\n");
        EXPECT_EQ(file.header, c.header);
        EXPECT_EQ(file.data, Leading(*map, c.count));
    }
}

TEST(PixelMapWriters, PAMHeaderNamesDepthColorSpaceAndTupleType) {
    const struct {
        XColorSpace *space;
        int saveAlpha;
        const char *header;
        int depth;
    } cases[] = {
        {nullptr, 0, "P7\nWIDTH 3\nHEIGHT 2\nDEPTH 1\nMAXVAL 255\nTUPLTYPE GRAYSCALE\nENDHDR\n", 1},
        {GetDeviceGray(), 0,
         "P7\nWIDTH 3\nHEIGHT 2\nDEPTH 1\nMAXVAL 255\n# COLORSPACE DeviceGray\nTUPLTYPE GRAYSCALE\nENDHDR\n",
         1},
        {GetDeviceGray(), 1,
         "P7\nWIDTH 3\nHEIGHT 2\nDEPTH 2\nMAXVAL 255\n# COLORSPACE DeviceGray\nTUPLTYPE "
         "GRAYSCALE_ALPHA\nENDHDR\n",
         2},
        {GetDeviceRGB(), 2,
         "P7\nWIDTH 3\nHEIGHT 2\nDEPTH 3\nMAXVAL 255\n# COLORSPACE DeviceRGB\nTUPLTYPE RGB\nENDHDR\n", 3},
        {GetDeviceBGR(), 3,
         "P7\nWIDTH 3\nHEIGHT 2\nDEPTH 4\nMAXVAL 255\n# COLORSPACE DeviceBGR\nTUPLTYPE RGB_ALPHA\nENDHDR\n",
         4},
        {GetDeviceCMYK(), 0, "P7\nWIDTH 3\nHEIGHT 2\nDEPTH 4\nMAXVAL 255\n# COLORSPACE DeviceCMYK\nENDHDR\n",
         4},
        {GetDeviceCMYK(), 1, "P7\nWIDTH 3\nHEIGHT 2\nDEPTH 5\nMAXVAL 255\n# COLORSPACE DeviceCMYK\nENDHDR\n",
         5},
    };
    ScratchFolder folder;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.header);
        MapPtr map = CountingMap(c.space, 1);
        const std::string path = folder.File("map.pam");
        map->WritePAM(path.c_str(), c.saveAlpha);
        const SplitFile file = SplitAfter(ReadFileBytes(path), "ENDHDR\n");
        EXPECT_EQ(file.header, c.header);
        EXPECT_EQ(file.data, Leading(*map, c.depth));
    }
}

struct Chunk {
    std::string type;
    std::vector<uint8_t> data;
    bool crcMatches;
};

uint32_t BigEndianAt(const std::vector<uint8_t> &bytes, size_t at) {
    return uint32_t{bytes[at]} << 24 | uint32_t{bytes[at + 1]} << 16 | uint32_t{bytes[at + 2]} << 8 |
           bytes[at + 3];
}

std::vector<Chunk> ReadChunks(const std::vector<uint8_t> &bytes) {
    std::vector<Chunk> chunks;
    for (size_t at = 8; at + 12 <= bytes.size();) {
        const uint32_t length = BigEndianAt(bytes, at);
        if (at + 12 + length > bytes.size())
            break;
        Chunk chunk;
        chunk.type.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at + 4),
                          bytes.begin() + static_cast<std::ptrdiff_t>(at + 8));
        chunk.data.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at + 8),
                          bytes.begin() + static_cast<std::ptrdiff_t>(at + 8 + length));
        const uLong crc = crc32(0, bytes.data() + at + 4, length + 4);
        chunk.crcMatches = crc == BigEndianAt(bytes, at + 8 + length);
        chunks.push_back(chunk);
        at += 12 + length;
    }
    return chunks;
}

std::vector<uint8_t> Inflate(const std::vector<uint8_t> &compressed, size_t size) {
    std::vector<uint8_t> raw(size + 1);
    uLongf rawSize = raw.size();
    if (uncompress(raw.data(), &rawSize, compressed.data(), static_cast<uLong>(compressed.size())) != Z_OK)
        return {};
    raw.resize(rawSize);
    return raw;
}

TEST(PixelMapWriters, PNGOfRGBAWithoutAlphaIsRGBWithSubFilteredRows) {
    MapPtr map = CountingMap(GetDeviceRGB(), 250);
    ScratchFolder folder;
    const std::string path = folder.File("map.png");
    map->WritePNG(path.c_str(), 0);
    const std::string file = ReadFileBytes(path);
    const std::vector<uint8_t> bytes(file.begin(), file.end());
    ASSERT_GE(bytes.size(), 8u);
    EXPECT_EQ(0, std::memcmp(bytes.data(), "\x89PNG\r\n\x1A\n", 8));

    const std::vector<Chunk> chunks = ReadChunks(bytes);
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[0].type, "IHDR");
    EXPECT_EQ(chunks[0].data, (std::vector<uint8_t>{0, 0, 0, 3, 0, 0, 0, 2, 8, 2, 0, 0, 0}));
    EXPECT_EQ(chunks[1].type, "IDAT");
    EXPECT_EQ(chunks[2].type, "IEND");
    EXPECT_TRUE(chunks[2].data.empty());
    for (const Chunk &chunk : chunks)
        EXPECT_TRUE(chunk.crcMatches) << chunk.type;

    // Rows of 1 + 3 x 3 bytes: filter 1, then differences from the pixel to the left, modulo 256.
    const std::vector<uint8_t> raw = Inflate(chunks[1].data, 20);
    const std::vector<uint8_t> rgb = Leading(*map, 3);
    std::vector<uint8_t> expected;
    for (size_t y = 0; y < 2; ++y) {
        expected.push_back(1);
        for (size_t i = 0; i < 9; ++i) {
            const uint8_t left = i < 3 ? 0 : rgb[y * 9 + i - 3];
            expected.push_back(static_cast<uint8_t>(rgb[y * 9 + i] - left));
        }
    }
    EXPECT_EQ(raw, expected);
}

// Decodes a PNG file with libpng into 8-bit samples of `format`.
std::vector<uint8_t> DecodeWithLibpng(const std::string &path, uint32_t format, png_image &image) {
    image = {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        ADD_FAILURE() << image.message;
        return {};
    }
    image.format = format;
    std::vector<uint8_t> decoded(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, decoded.data(), 0, nullptr)) {
        ADD_FAILURE() << image.message;
        return {};
    }
    return decoded;
}

TEST(PixelMapWriters, PNGDecodesWithLibpngToTheSamePixels) {
    const struct {
        XColorSpace *space;
        int saveAlpha;
        uint32_t originalFormat;
        int count;
    } cases[] = {
        {nullptr, 0, PNG_FORMAT_GRAY, 1},        {GetDeviceGray(), 0, PNG_FORMAT_GRAY, 1},
        {GetDeviceGray(), 1, PNG_FORMAT_GA, 2},  {GetDeviceRGB(), 0, PNG_FORMAT_RGB, 3},
        {GetDeviceRGB(), 1, PNG_FORMAT_RGBA, 4},
    };
    ScratchFolder folder;
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " samples per pixel");
        MapPtr map(new XPixelMap(c.space, 37, 5, nullptr));
        for (int64_t i = 0; i < int64_t{37} * 5 * map->m_Channels; ++i)
            map->m_Samples[i] = static_cast<uint8_t>(i * 131 + i / 7);
        const std::string path = folder.File("map.png");
        map->WritePNG(path.c_str(), c.saveAlpha);

        png_image image;
        const std::vector<uint8_t> decoded = DecodeWithLibpng(path, c.originalFormat, image);
        EXPECT_EQ(image.width, 37u);
        EXPECT_EQ(image.height, 5u);
        EXPECT_EQ(decoded, Leading(*map, c.count));
    }
}

TEST(PixelMapWriters, UnsupportedChannelCountsThrow115AfterTheirMessage) {
    ScratchFolder folder;
    const std::string path = folder.File("cmyk");
    MapPtr cmyk = CountingMap(GetDeviceCMYK(), 0);
    EXPECT_EQ(ExpectThrowsCode(kPixelMapCannotWriteChannels, [&] { cmyk->WritePNM(path.c_str()); }),
              "pixmap must be grayscale or rgb to write as pnm");
    EXPECT_EQ(ExpectThrowsCode(kPixelMapCannotWriteChannels, [&] { cmyk->WritePNG(path.c_str(), 1); }),
              "pixmap must be grayscale or rgb to write as png");
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(PixelMapWriters, FileThatCannotBeOpenedThrows117AfterItsMessage) {
    ScratchFolder folder;
    const std::string path = folder.File("missing/map");
    const std::string message = "cannot open file '" + path + "': No such file or directory";
    MapPtr map = CountingMap(GetDeviceRGB(), 0);
    EXPECT_EQ(ExpectThrowsCode(kPixelMapWriteFailed, [&] { map->WritePNM(path.c_str()); }), message);
    EXPECT_EQ(ExpectThrowsCode(kPixelMapWriteFailed, [&] { map->WritePAM(path.c_str(), 1); }), message);
    EXPECT_EQ(ExpectThrowsCode(kPixelMapWriteFailed, [&] { map->WritePNG(path.c_str(), 1); }), message);
}

TEST(PixelMapWriters, FailedWriteThrows117) {
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "/dev/full is not available";
    MapPtr map(new XPixelMap(GetDeviceRGB(), 64, 64, nullptr));
    EXPECT_EQ(ExpectThrowsCode(kPixelMapWriteFailed, [&] { map->WritePNM("/dev/full"); }), "");
    EXPECT_EQ(ExpectThrowsCode(kPixelMapWriteFailed, [&] { map->WritePAM("/dev/full", 1); }), "");
    EXPECT_EQ(ExpectThrowsCode(kPixelMapWriteFailed, [&] { map->WritePNG("/dev/full", 1); }), "");
}

} // namespace
