/*
 * Encodes synthetic rasters through ImageEncoder::ForType into JPEG, JPEG 2000, PNG, BMP, TIFF and
 * GIF. It then reads the bytes back with libjpeg, OpenJPEG, libpng, giflib or ImageMagick helpers.
 * Pattern and Noise make opaque RGBA input, Encode and EncodeRGBA wrap it in an ImageRaster and a
 * memory sink, and DecodeJPEG and DecodeJP2 turn the output back into samples. The tests compare
 * decoded samples with the input, file sizes across quality settings, bytes written to a file
 * against bytes written to memory, and failure on empty or negative sizes.
 */
#include "imageio/ImageEncoder.h"
#include "imageio/ImageFileSink.h"
#include "imageio/ImageMemorySink.h"

#include "FileBytes.h"
#include "ScratchFile.h"
#include "ShellCommand.h"

#include "ImageMagickReport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

#include <gif_lib.h>
#include <jpeglib.h>
#include <openjpeg.h>
#include <png.h>

namespace {

// Opaque RGBA pixels of a smooth pattern.
std::vector<uint8_t> Pattern(int width, int height) {
    // The size_t cast comes before the multiplication, so large sides do not overflow int.
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t *p = rgba.data() + (static_cast<size_t>(y) * width + x) * 4;
            // Red ramps from 0 at the left to 255 at the last column: for width 64, x = 63 gives
            // 63*255/63 = 255. The max(1, …) keeps a one-pixel-wide image from dividing by zero.
            p[0] = static_cast<uint8_t>(x * 255 / std::max(1, width - 1));
            p[1] = static_cast<uint8_t>(y * 255 / std::max(1, height - 1));
            p[2] = 100;
            p[3] = 255;
        }
    return rgba;
}

// Opaque RGBA pixels of noise, which lossless coding cannot shrink much.
std::vector<uint8_t> Noise(int width, int height) {
    // Prefilled with 255 so the alpha bytes, which the loop skips, stay opaque.
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4, 255);
    uint32_t state = 12345;
    for (size_t i = 0; i < rgba.size(); ++i)
        if (i % 4 != 3) {
            // Linear congruential step that wraps modulo 2^32 in uint32_t, with a fixed seed so
            // every run sees the same noise. Only the top byte is kept, because the low bits of
            // such a generator repeat with short periods.
            state = state * 1103515245 + 12345;
            rgba[i] = static_cast<uint8_t>(state >> 24);
        }
    return rgba;
}

// RGB samples of a JPEG; empty when it cannot be decoded.
std::vector<uint8_t> DecodeJPEG(const std::vector<uint8_t> &bytes, int &width, int &height) {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr error;
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, bytes.data(), bytes.size());
    std::vector<uint8_t> rgb;
    if (jpeg_read_header(&cinfo, TRUE) == JPEG_HEADER_OK) {
        // Asks libjpeg for RGB output whatever colour space is stored, so each row holds exactly
        // width*3 samples.
        cinfo.out_color_space = JCS_RGB;
        jpeg_start_decompress(&cinfo);
        width = static_cast<int>(cinfo.output_width);
        height = static_cast<int>(cinfo.output_height);
        rgb.resize(static_cast<size_t>(width) * height * 3);
        while (cinfo.output_scanline < cinfo.output_height) {
            // Points libjpeg at the row of the buffer for the current output scanline, so rows are
            // read one at a time in order.
            JSAMPROW row = rgb.data() + static_cast<size_t>(cinfo.output_scanline) * width * 3;
            jpeg_read_scanlines(&cinfo, &row, 1);
        }
        jpeg_finish_decompress(&cinfo);
    }
    // Runs whether or not the header was read, so the decompressor is always released.
    jpeg_destroy_decompress(&cinfo);
    return rgb;
}

// Cursor over a byte vector, handed to the OpenJPEG stream callbacks as user data.
struct Reader {
    const std::vector<uint8_t> *bytes;
    size_t position;
};

OPJ_SIZE_T ReadBytes(void *buffer, OPJ_SIZE_T length, void *data) {
    auto &reader = *static_cast<Reader *>(data);
    const size_t left = reader.bytes->size() - reader.position;
    if (left == 0)
        return static_cast<OPJ_SIZE_T>(-1);
    const size_t n = std::min<size_t>(length, left);
    std::memcpy(buffer, reader.bytes->data() + reader.position, n);
    reader.position += n;
    return n;
}

OPJ_OFF_T SkipBytes(OPJ_OFF_T count, void *data) {
    auto &reader = *static_cast<Reader *>(data);
    // Moves the cursor forward by count, stopping at the end of the data.
    reader.position =
        std::min(reader.bytes->size(), static_cast<size_t>(static_cast<OPJ_OFF_T>(reader.position) + count));
    return count;
}

OPJ_BOOL SeekBytes(OPJ_OFF_T position, void *data) {
    auto &reader = *static_cast<Reader *>(data);
    // Seeking to exactly the end is allowed; a negative position or one past the end fails.
    if (position < 0 || static_cast<size_t>(position) > reader.bytes->size())
        return OPJ_FALSE;
    reader.position = static_cast<size_t>(position);
    return OPJ_TRUE;
}

// Interleaved samples of a JP2 file and its component count; empty when it cannot be decoded.
std::vector<int> DecodeJP2(const std::vector<uint8_t> &bytes, int &width, int &height, int &components) {
    std::vector<int> samples;
    Reader reader{&bytes, 0};
    // An input stream with OpenJPEG's default chunk size.
    opj_stream_t *stream = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE);
    // The Reader lives on this stack frame for the whole decode; no free function is given because
    // nothing is heap-owned.
    opj_stream_set_user_data(stream, &reader, nullptr);
    opj_stream_set_user_data_length(stream, bytes.size());
    opj_stream_set_read_function(stream, ReadBytes);
    opj_stream_set_skip_function(stream, SkipBytes);
    opj_stream_set_seek_function(stream, SeekBytes);
    // Expects the JP2 box container rather than a bare codestream.
    opj_codec_t *codec = opj_create_decompress(OPJ_CODEC_JP2);
    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    opj_image_t *image = nullptr;
    // Each stage runs only if the previous one succeeded. opj_read_header can set image even when
    // a later stage fails, which is why image is destroyed separately below.
    if (opj_setup_decoder(codec, &parameters) && opj_read_header(stream, codec, &image) &&
        opj_decode(codec, stream, image) && opj_end_decompress(codec, stream)) {
        // Size is taken from the first component, and every component is indexed with the same
        // width*height.
        width = static_cast<int>(image->comps[0].w);
        height = static_cast<int>(image->comps[0].h);
        components = static_cast<int>(image->numcomps);
        // Turns OpenJPEG's planar components into interleaved pixels: sample i of component c
        // lands at i*components + c, matching the RGB input order.
        for (int i = 0; i < width * height; ++i)
            for (int c = 0; c < components; ++c)
                samples.push_back(image->comps[c].data[i]);
    }
    if (image)
        opj_image_destroy(image);
    opj_destroy_codec(codec);
    opj_stream_destroy(stream);
    return samples;
}

// Encodes `width` x `height` pixels of RGBA (alpha None: RGB) samples through the encoder of `type` into
// memory; false, with `out` empty, when the encoder fails.
bool Encode(const char *type, const std::vector<uint8_t> &samples, int width, int height, ImageAlpha alpha,
            double quality, std::vector<uint8_t> &out) {
    out.clear();
    // The stride is 3 bytes per pixel without alpha and 4 with it, computed in int64_t.
    const ImageRaster raster{width, height, samples.data(),
                             int64_t{width} * (alpha == ImageAlpha::None ? 3 : 4), alpha};
    ImageProperties properties;
    properties.lossyQuality = quality;
    ImageMemorySink sink;
    // On failure out stays empty, because it was cleared above.
    if (!ImageEncoder::ForType(type)->Encode(raster, properties, sink))
        return false;
    out = std::move(sink.Bytes());
    return true;
}

// Encodes four-byte pixels with alpha in the last byte of each.
bool EncodeRGBA(const char *type, const std::vector<uint8_t> &rgba, int width, int height, double quality,
                std::vector<uint8_t> &out) {
    return Encode(type, rgba, width, height, ImageAlpha::Last, quality, out);
}

// The colour samples of RGBA pixels.
std::vector<uint8_t> RGBOf(const std::vector<uint8_t> &rgba) {
    // Drops every fourth byte, the alpha, leaving packed RGB.
    std::vector<uint8_t> rgb;
    for (size_t i = 0; i < rgba.size(); ++i)
        if (i % 4 != 3)
            rgb.push_back(rgba[i]);
    return rgb;
}

// The largest per-channel gap between RGBA pixel i (at i*4) and RGB pixel i (at i*3). The pixel
// count comes from rgb, so an empty rgb gives 0.
int MaxDifference(const std::vector<uint8_t> &rgba, const std::vector<uint8_t> &rgb) {
    int worst = 0;
    for (size_t i = 0; i < rgb.size() / 3; ++i)
        for (int c = 0; c < 3; ++c)
            worst = std::max(worst, std::abs(rgba[i * 4 + c] - rgb[i * 3 + c]));
    return worst;
}

} // namespace

// Quality 0.95 versus 0.1 must change the file size. The decoded pixels must stay within 16 of the
// smooth input on every channel.
TEST(ImageEncoders, JPEGDecodesToNearlyTheSamePixelsAndQualitySetsItsSize) {
    const std::vector<uint8_t> rgba = Pattern(64, 48);
    std::vector<uint8_t> high, low;
    ASSERT_TRUE(EncodeRGBA("public.jpeg", rgba, 64, 48, 0.95, high));
    ASSERT_TRUE(EncodeRGBA("public.jpeg", rgba, 64, 48, 0.1, low));
    EXPECT_LT(low.size(), high.size());
    ASSERT_GE(high.size(), 4u);
    // A JPEG stream begins with the FF D8 start-of-image marker.
    EXPECT_EQ(high[0], 0xFF);
    EXPECT_EQ(high[1], 0xD8);
    int width = 0, height = 0;
    const std::vector<uint8_t> rgb = DecodeJPEG(high, width, height);
    ASSERT_EQ(width, 64);
    ASSERT_EQ(height, 48);
    EXPECT_LE(MaxDifference(rgba, rgb), 16);
}

// Noise keeps the lossless file large, so quality 0.3 must shrink it. Quality 1.0 must give back
// every sample exactly.
TEST(ImageEncoders, JPEG2000IsAJP2FileAndLosslessAtFullQuality) {
    const std::vector<uint8_t> rgb = RGBOf(Noise(33, 17));
    std::vector<uint8_t> lossless, lossy;
    ASSERT_TRUE(Encode("public.jpeg-2000", rgb, 33, 17, ImageAlpha::None, 1.0, lossless));
    ASSERT_TRUE(Encode("public.jpeg-2000", rgb, 33, 17, ImageAlpha::None, 0.3, lossy));
    // The 12-byte JP2 signature box that opens every JP2 file.
    static const uint8_t kSignature[12] = {0, 0, 0, 12, 'j', 'P', ' ', ' ', '\r', '\n', 0x87, '\n'};
    ASSERT_GE(lossless.size(), sizeof kSignature);
    EXPECT_EQ(std::memcmp(lossless.data(), kSignature, sizeof kSignature), 0);
    EXPECT_LT(lossy.size(), lossless.size());
    int width = 0, height = 0, components = 0;
    const std::vector<int> samples = DecodeJP2(lossless, width, height, components);
    ASSERT_EQ(width, 33);
    ASSERT_EQ(height, 17);
    ASSERT_EQ(components, 3);
    // Both sides are interleaved RGB in pixel order, so sample i compares directly.
    for (size_t i = 0; i < samples.size(); ++i)
        ASSERT_EQ(samples[i], rgb[i]) << "sample " << i;
}

// PNG is lossless, so decoding as 8-bit RGBA must reproduce the input bytes exactly.
TEST(ImageEncoders, PNGKeepsEveryByte) {
    std::vector<uint8_t> rgba = Pattern(20, 10);
    std::vector<uint8_t> encoded;
    ASSERT_TRUE(EncodeRGBA("public.png", rgba, 20, 10, 1, encoded));
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_memory(&image, encoded.data(), encoded.size()));
    // libpng's simplified API converts to RGBA on read, so PNG_IMAGE_SIZE gives width*height*4.
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> decoded(PNG_IMAGE_SIZE(image));
    // A row stride of 0 lets libpng derive the stride from the width and format.
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, decoded.data(), 0, nullptr));
    EXPECT_EQ(image.width, 20u);
    EXPECT_EQ(image.height, 10u);
    EXPECT_EQ(decoded, rgba);
}

// Each of five formats must encode a 1×1 pixel. A zero or negative side must fail and leave out
// empty, since Encode clears it first.
TEST(ImageEncoders, SinglePixelsEncodeAndEmptySizesDoNot) {
    const std::vector<uint8_t> pixel = {10, 20, 30, 255};
    std::vector<uint8_t> out;
    for (const char *type :
         {"public.jpeg", "public.jpeg-2000", "public.png", "com.microsoft.bmp", "public.tiff"}) {
        EXPECT_TRUE(EncodeRGBA(type, pixel, 1, 1, 0.8, out)) << type;
        EXPECT_FALSE(out.empty()) << type;
        for (auto [w, h] : {std::pair{0, 1}, std::pair{1, 0}, std::pair{-3, 4}}) {
            EXPECT_FALSE(EncodeRGBA(type, pixel, w, h, 0.8, out)) << type;
            EXPECT_TRUE(out.empty()) << type;
        }
    }
}

TEST(ImageEncoders, JPEGTooWideForTheFormatFailsQuietly) {
    // JPEG sides end at 65500 pixels.
    const int width = 70000;
    // One row of opaque white pixels, too wide for JPEG.
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * 4, 255);
    std::vector<uint8_t> out;
    // Both streams are captured so the test can check the encoder fails without printing anything.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(EncodeRGBA("public.jpeg", rgba, width, 1, 0.8, out));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(out.empty());
}

// An explicit compression ratio overrides quality. Ratio 40 must give a smaller file than quality
// 0.5, and ratio 2 a larger one. Turning off the colour transform must change the bytes but still
// decode to three components of the same sample count.
TEST(ImageEncoders, JPEG2000TakesTheGivenRatioAndColourTransform) {
    const std::vector<uint8_t> rgb = RGBOf(Noise(64, 64));
    const ImageRaster raster{64, 64, rgb.data(), 64 * 3, ImageAlpha::None};
    const std::unique_ptr<ImageEncoder> encoder = ImageEncoder::ForType("public.jpeg-2000");
    // The file made with `change` applied to quality-0.5 properties.
    auto encode = [&](auto change) {
        ImageProperties properties;
        properties.lossyQuality = 0.5;
        change(properties);
        ImageMemorySink sink;
        // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions
        // returning void and this lambda returns the bytes.
        EXPECT_TRUE(encoder->Encode(raster, properties, sink));
        return sink.Bytes();
    };
    const std::vector<uint8_t> byQuality = encode([](ImageProperties &) {});
    const std::vector<uint8_t> ratio2 = encode([](ImageProperties &p) { p.jpeg2000Ratio = 2; });
    const std::vector<uint8_t> ratio40 = encode([](ImageProperties &p) { p.jpeg2000Ratio = 40; });
    const std::vector<uint8_t> plain = encode([](ImageProperties &p) { p.jpeg2000ColorTransform = false; });
    EXPECT_LT(ratio40.size(), byQuality.size());
    EXPECT_LT(byQuality.size(), ratio2.size());
    EXPECT_NE(plain, byQuality);
    int width = 0, height = 0, components = 0;
    EXPECT_EQ(DecodeJP2(plain, width, height, components).size(), rgb.size());
    EXPECT_EQ(components, 3);
}

TEST(ImageEncoders, EveryFormatWritesTheSameBytesToAFileAsIntoMemory) {
    // Noise keeps every format's output above the 100-byte floor checked below.
    const std::vector<uint8_t> rgba = Noise(23, 11);
    const ImageRaster raster{23, 11, rgba.data(), 23 * 4, ImageAlpha::Last};
    ImageProperties properties;
    properties.dpiWidth = 150;
    properties.dpiHeight = 75;
    properties.tiffCompression = 5;
    for (const char *type :
         {"public.jpeg", "public.jpeg-2000", "public.png", "com.microsoft.bmp", "public.tiff"}) {
        const std::unique_ptr<ImageEncoder> encoder = ImageEncoder::ForType(type);
        ImageMemorySink memory;
        ASSERT_TRUE(encoder->Encode(raster, properties, memory)) << type;
        const ScratchFile path;
        // The scratch path is created or truncated, so each format starts from an empty file.
        const int fd = ::open(path.Path().c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ImageFileSink sink(fd);
        EXPECT_TRUE(encoder->Encode(raster, properties, sink)) << type;
        ::close(fd);
        EXPECT_EQ(ReadFileBytes(path.Path()), std::string(memory.Bytes().begin(), memory.Bytes().end()))
            << type;
        EXPECT_GT(memory.Bytes().size(), 100u) << type;
    }
}

namespace {

// Reads a GIF held in memory with giflib.
int ReadFromBytes(GifFileType *gif, GifByteType *out, int length) {
    // UserData holds the vector and a read offset. Each call copies at most the bytes left, so the
    // final read can be short.
    auto *bytes = static_cast<std::pair<const std::vector<uint8_t> *, size_t> *>(gif->UserData);
    const size_t count = std::min(static_cast<size_t>(length), bytes->first->size() - bytes->second);
    std::memcpy(out, bytes->first->data() + bytes->second, count);
    bytes->second += count;
    return static_cast<int>(count);
}

} // namespace

// Using all 256 grays fills a 256-entry palette, so the encoder must give up one gray for
// transparency. Gray 200 appears only once (rows 1 and 2 hold 100 at x = 200), so it is expected
// as the transparent index. Its single pixel should move to a neighbouring gray.
TEST(ImageEncoders, GrayGIFUsingEveryGrayKeepsATransparentEntryThatNoPixelUses) {
    // Every gray once a column; gray 200 appears only in the first row, so it is the rarest.
    const int width = 256, height = 3;
    std::vector<uint8_t> gray(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            gray[static_cast<size_t>(y * width + x)] = static_cast<uint8_t>(y > 0 && x == 200 ? 100 : x);
    // One byte per pixel, so the stride equals the width. hasAlpha asks for a transparent entry
    // even though the raster has no alpha.
    ImageRaster raster{width, height, gray.data(), width};
    raster.model = ImageColorModel::Gray;
    ImageProperties properties;
    properties.hasAlpha = true;
    ImageMemorySink sink;
    ASSERT_TRUE(ImageEncoder::ForType("com.compuserve.gif")->Encode(raster, properties, sink));

    std::pair<const std::vector<uint8_t> *, size_t> source{&sink.Bytes(), 0};
    int error = 0;
    GifFileType *gif = DGifOpen(&source, ReadFromBytes, &error);
    ASSERT_NE(gif, nullptr);
    // Reads every image and extension into memory, so SavedImages and the extension blocks are
    // available below.
    ASSERT_EQ(DGifSlurp(gif), GIF_OK);
    ASSERT_EQ(gif->ImageCount, 1);
    GraphicsControlBlock block{};
    // The graphics control block of the first image holds the transparent palette index.
    ASSERT_EQ(DGifSavedExtensionToGCB(gif, 0, &block), GIF_OK);
    EXPECT_EQ(block.TransparentColor, 200);
    const ColorMapObject *map = gif->SColorMap;
    const GifByteType *indices = gif->SavedImages[0].RasterBits;
    int shifted = 0;
    for (size_t i = 0; i < gray.size(); ++i) {
        // No pixel may point at the transparent entry, so the image stays fully opaque.
        ASSERT_NE(indices[i], block.TransparentColor) << i;
        const GifColorType color = map->Colors[indices[i]];
        EXPECT_EQ(color.Red, color.Blue);
        EXPECT_LE(std::abs(color.Red - gray[i]), 1) << i;
        shifted += color.Red != gray[i] ? 1 : 0;
    }
    // Exactly one pixel, the lone gray 200, is moved off its own value.
    EXPECT_EQ(shifted, 1);
    DGifCloseFile(gif, &error);

    // ImageMagick sees an alpha channel, and an opaque image.
    const ScratchFile file("gray.gif");
    WriteFileBytes(file.Path(), std::string(sink.Bytes().begin(), sink.Bytes().end()));
    EXPECT_EQ(MagickAlphaChannel(file.Path()) + " " + MagickOpaque(file.Path()), "True true");
}
