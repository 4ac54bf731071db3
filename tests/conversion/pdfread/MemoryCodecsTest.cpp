/*
 * Tests the in-memory JPEG encoder and decoder and the JPEG 2000 decoder. JPEG cases encode a
 * synthetic ramp, check that ImageMagick's identify reads the file as written, and check that
 * decoding returns the same size, colour model, resolution and near-equal samples. Other JPEG
 * cases patch the density bytes, cut the stream short or feed garbage. JPEG 2000 cases decode
 * output from the project's own encoder and from ImageMagick's convert, and check that short or
 * damaged input returns -1 and leaves the output vector untouched. The helpers copy each buffer
 * the codecs return into a vector and release it with std::free.
 */
#include "ScratchFolder.h"
#include "ShellCommand.h"
#include "imageio/ImageEncoder.h"
#include "imageio/ImageMemorySink.h"
#include "pdfread/JPEG2000MemoryDecoder.h"
#include "pdfread/JPEGMemoryCodec.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> Bytes(const std::string &text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

// A smooth ramp of `channels` samples per pixel, so that lossy coding keeps it close.
std::vector<uint8_t> Ramp(int width, int height, int channels) {
    // Samples are interleaved per pixel at index (y * width + x) * channels + c. For example,
    // channel 2 of an RGB ramp at x = 1, y = 0 holds 40 + 8 + 0 + 60 = 108.
    std::vector<uint8_t> samples(static_cast<size_t>(width * height * channels));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c)
                samples[static_cast<size_t>((y * width + x) * channels + c)] =
                    static_cast<uint8_t>(40 + x * 8 + y * 4 + c * 30);
    return samples;
}

// The encoder's buffer as bytes, freed.
std::vector<uint8_t> EncodeJPEG(const std::vector<uint8_t> &samples, int width, int height, int colorSpace,
                                int components, double dpi) {
    uint8_t *buffer = nullptr;
    size_t size = 0;
    // The same resolution is passed for both axes, and size receives the byte count of the encoded
    // stream.
    EncodeJPEGToMemory(width, height, samples.data(), colorSpace, components, &buffer, dpi, dpi, &size, 95);
    std::vector<uint8_t> bytes(buffer, buffer + size);
    // The bytes are copied out first, then the encoder's buffer is released with std::free.
    std::free(buffer);
    return bytes;
}

// Result and resolution start at -1 so a test can tell whether the decoder wrote them; the garbage
// test expects dpiX still to be -1 after a failure.
struct DecodedJPEG {
    int result = -1;
    int32_t model = 0, width = 0, height = 0;
    double dpiX = -1, dpiY = -1;
    std::vector<uint8_t> pixels;
};

DecodedJPEG DecodeJPEG(const std::vector<uint8_t> &bytes) {
    DecodedJPEG decoded;
    uint8_t *pixels = nullptr;
    size_t size = 0;
    // A result of 0 means success and 1 means failure, as the tests below expect.
    decoded.result = DecodeJPEGFromMemory(bytes.data(), bytes.size(), &decoded.model, 0, &pixels, &size,
                                          &decoded.width, &decoded.height, &decoded.dpiX, &decoded.dpiY);
    if (pixels)
        decoded.pixels.assign(pixels, pixels + (decoded.result == 0 ? size : 0));
    std::free(pixels);
    return decoded;
}

// Compares only up to the shorter length, so callers assert equal sizes first. Each byte
// difference is computed as an int, so std::abs sees negative values.
int MaxDifference(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b) {
    int most = 0;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        most = std::max(most, std::abs(a[i] - b[i]));
    return most;
}

} // namespace

TEST(JPEGMemoryCodec, EveryColourModelRoundTripsAndImageMagickReadsTheEncodedFile) {
    struct Case {
        int colorSpace;
        int components;
        int32_t model;
        const char *identified;
    };
    ScratchFolder folder;
    for (const Case &c :
         {Case{JCS_GRAYSCALE, 1, 1, "JPEG 16 8 Gray 72x72"}, Case{JCS_RGB, 3, 2, "JPEG 16 8 sRGB 300x300"},
          Case{JCS_CMYK, 4, 4, "JPEG 16 8 CMYK 150x150"}}) {
        // RGB uses 300.7 to show that fractional resolutions are truncated: identify reports
        // 300x300, and the decoded value equals static_cast<int>(300.7), which is 300.
        const double dpi = c.model == 1 ? 72 : c.model == 2 ? 300.7 : 150;
        const std::vector<uint8_t> samples = Ramp(16, 8, c.components);
        const std::vector<uint8_t> jpeg = EncodeJPEG(samples, 16, 8, c.colorSpace, c.components, dpi);
        ASSERT_GT(jpeg.size(), 100u) << c.model;
        const fs::path file = folder / "round.jpg";
        // The temporary stream is closed at the end of this statement, so identify reads the
        // complete file.
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char *>(jpeg.data()), static_cast<std::streamsize>(jpeg.size()));
        EXPECT_EQ(RunCommand("identify -format '%m %w %h %[colorspace] %xx%y' '" + file.string() + "'"),
                  c.identified);

        const DecodedJPEG decoded = DecodeJPEG(jpeg);
        ASSERT_EQ(decoded.result, 0);
        EXPECT_EQ(decoded.model, c.model);
        EXPECT_EQ(decoded.width, 16);
        EXPECT_EQ(decoded.height, 8);
        EXPECT_EQ(decoded.dpiX, static_cast<int>(dpi));
        EXPECT_EQ(decoded.dpiY, static_cast<int>(dpi));
        ASSERT_EQ(decoded.pixels.size(), samples.size());
        // The encoding is lossy, so decoded samples may differ from the ramp by up to 12.
        EXPECT_LE(MaxDifference(decoded.pixels, samples), 12) << c.model;
    }
}

TEST(JPEGMemoryCodec, DotsPerCentimetreBecomeDotsPerInch) {
    std::vector<uint8_t> jpeg = EncodeJPEG(Ramp(8, 8, 1), 8, 8, JCS_GRAYSCALE, 1, 72);
    ASSERT_GT(jpeg.size(), 18u);
    // The stream starts with the SOI marker, the APP0 marker and its two-byte length, so "JFIF"
    // occupies bytes 6 to 9. In the JFIF layout, byte 13 is the density unit and bytes 14 to 17
    // are the big-endian X and Y densities.
    ASSERT_EQ(std::string(jpeg.begin() + 6, jpeg.begin() + 10), "JFIF");
    jpeg[13] = 2;                 // density unit: dots per centimetre
    jpeg[14] = 0, jpeg[15] = 100; // X density
    jpeg[16] = 0, jpeg[17] = 100; // Y density
    const DecodedJPEG decoded = DecodeJPEG(jpeg);
    ASSERT_EQ(decoded.result, 0);
    // 100 dots per centimetre times 2.54 gives 254 dots per inch.
    EXPECT_DOUBLE_EQ(decoded.dpiX, 254);
    EXPECT_DOUBLE_EQ(decoded.dpiY, 254);
}

TEST(JPEGMemoryCodec, ATruncatedScanDecodesAndGarbageFailsCleanly) {
    const std::vector<uint8_t> jpeg = EncodeJPEG(Ramp(64, 64, 3), 64, 64, JCS_RGB, 3, 72);
    const DecodedJPEG cut =
        DecodeJPEG(std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + jpeg.size() * 2 / 3));
    // Two thirds of a 64 x 64 RGB stream still decodes with result 0 into the full 64 * 64 * 3 =
    // 12288 sample bytes.
    EXPECT_EQ(cut.result, 0);
    EXPECT_EQ(cut.pixels.size(), 64u * 64 * 3);
    // The inputs are an empty buffer, a bare SOI marker, 300 letters, and SOI plus APP0 followed
    // by junk; each must fail with 1 and leave the resolution unset.
    for (const std::string &garbage : {std::string(), std::string("\xFF\xD8"), std::string(300, 'x'),
                                       std::string("\xFF\xD8\xFF\xE0") + "junk"}) {
        const DecodedJPEG decoded = DecodeJPEG(Bytes(garbage));
        EXPECT_EQ(decoded.result, 1) << garbage.size();
        EXPECT_EQ(decoded.dpiX, -1);
    }
}

TEST(JPEG2000MemoryDecoder, OurLosslessFilesRoundTripWithOpaqueAlpha) {
    struct Case {
        ImageColorModel model;
        int channels;
        int32_t colorModel;
    };
    for (const Case &c : {Case{ImageColorModel::Gray, 1, 1}, Case{ImageColorModel::RGB, 3, 2}}) {
        const std::vector<uint8_t> samples = Ramp(12, 6, c.channels);
        // A 12 x 6 raster with rows of 12 * channels bytes and no padding.
        ImageRaster raster{12, 6, samples.data(), 12 * c.channels};
        raster.model = c.model;
        ImageProperties properties;
        properties.lossyQuality = 1;
        properties.hasAlpha = true;
        ImageMemorySink sink;
        ASSERT_TRUE(ImageEncoder::ForType("public.jpeg-2000")->Encode(raster, properties, sink));
        std::vector<uint8_t> pixels;
        int32_t model = 0, components = 0;
        // The profile vector starts non-empty so the test can show that the decoder empties it for
        // a file that carries no profile.
        std::vector<uint8_t> profile{1};
        ASSERT_EQ(DecodeJPEG2000FromData(sink.Bytes(), &pixels, 0, 0, &model, &components, &profile), 0);
        EXPECT_EQ(model, c.colorModel);
        EXPECT_EQ(components, c.channels + 1);
        EXPECT_TRUE(profile.empty());
        // One alpha sample is added per pixel: 72 pixels give 144 bytes for gray and 288 for RGB.
        ASSERT_EQ(pixels.size(), samples.size() / c.channels * (c.channels + 1));
        for (size_t i = 0, n = 12 * 6; i < n; ++i) {
            for (int s = 0; s < c.channels; ++s)
                ASSERT_EQ(pixels[i * (c.channels + 1) + s], samples[i * c.channels + s]) << i;
            ASSERT_EQ(pixels[i * (c.channels + 1) + c.channels], 255) << i;
        }
    }
}

TEST(JPEG2000MemoryDecoder, ImageMagickCodestreamsAndJP2FilesDecode) {
    // A 16-bit gray codestream: samples shifted down to 8 bits.
    const std::vector<uint8_t> gray16 = Bytes(
        RunCommand("convert -size 8x4 xc:'gray(50%)' -depth 16 -define jp2:quality=0 j2k:- 2>/dev/null"));
    ASSERT_GT(gray16.size(), 2u);
    // The codestream must start with the JPEG 2000 SOC marker, 0xFF 0x4F, confirming that convert
    // produced a bare codestream rather than an error message.
    ASSERT_EQ(gray16[0], 0xFF);
    ASSERT_EQ(gray16[1], 0x4F);
    std::vector<uint8_t> pixels;
    int32_t model = 0, components = 0;
    ASSERT_EQ(DecodeJPEG2000FromData(gray16, &pixels, 0, 0, &model, &components, nullptr), 0);
    EXPECT_EQ(model, 1);
    EXPECT_EQ(components, 1);
    ASSERT_EQ(pixels.size(), 32u);
    // A 50% gray at 16 bits lies near 32768, and shifting down by 8 gives about 127 or 128.
    EXPECT_NEAR(pixels[0], 127, 1);

    // An RGBA JP2 file: four samples per pixel, the model kept when it was given.
    const std::vector<uint8_t> rgba =
        Bytes(RunCommand("convert -size 6x3 xc:'rgba(255,0,0,0.5)' -define jp2:quality=0 jp2:- 2>/dev/null"));
    // The model is preset to 3, and the decoder must leave it as given. The pixels vector from the
    // gray decode is reused, and its size check shows it was replaced.
    model = 3;
    ASSERT_EQ(DecodeJPEG2000FromData(rgba, &pixels, 0, 0, &model, &components, nullptr), 0);
    EXPECT_EQ(model, 3);
    EXPECT_EQ(components, 4);
    ASSERT_EQ(pixels.size(), 6u * 3 * 4);
    EXPECT_EQ(pixels[0], 255);
    EXPECT_EQ(pixels[1], 0);
    // Red is kept at full strength, and the half-transparent alpha decodes to about 128.
    EXPECT_NEAR(pixels[3], 128, 1);
}

TEST(JPEG2000MemoryDecoder, ShortOrDamagedDataFailsCleanly) {
    const std::vector<uint8_t> jp2 =
        Bytes(RunCommand("convert -size 16x16 gradient: -define jp2:quality=0 jp2:- 2>/dev/null"));
    ASSERT_GT(jp2.size(), 100u);
    std::vector<uint8_t> damaged = jp2;
    // Bytes from offset 90 onward are overwritten with i * 7 (wrapping to a byte), so the header
    // stays intact while the image data is corrupted.
    for (size_t i = 90; i < damaged.size(); ++i)
        damaged[i] = static_cast<uint8_t>(i * 7);
    for (const std::vector<uint8_t> &data :
         {std::vector<uint8_t>{}, std::vector<uint8_t>{0xFF}, std::vector<uint8_t>{0xFF, 0x4F, 0xFF, 0x51, 0},
          Bytes(std::string(200, 'x')), std::vector<uint8_t>(jp2.begin(), jp2.begin() + 60), damaged}) {
        // Pixels and components start at values a failed decode should not produce; the check
        // below requires pixels to stay {9}.
        std::vector<uint8_t> pixels{9};
        int32_t model = 0, components = -5;
        EXPECT_EQ(DecodeJPEG2000FromData(data, &pixels, 0, 0, &model, &components, nullptr), -1)
            << data.size();
        EXPECT_EQ(pixels, std::vector<uint8_t>{9});
    }
}
