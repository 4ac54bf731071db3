/*
 * Builds image files from decoded WebP buffers and decodes WebP bytes, chiefly into the
 * uncompressed TIFF the image readers take. SaveDecodedImage first checks the buffer's colour mode
 * against the format with FormatFits. It then builds the whole file in memory with one of the
 * builders or WithRows, writes it in one go and prints the outcome to standard error.
 * DecodeWebPToTiffFile reads the features, checks the pixel budget, decodes as RGB or
 * premultiplied RGBA, sends the result down the TIFF path and frees the output buffer. The
 * caller's config keeps the input features afterwards.
 */
#include "webp/WebPConversion.h"

#include "ByteOrder.h"
#include "imageio/ImageEncoder.h"
#include "imageio/ImageMemorySink.h"
#include "kit/WriteDataFile.h"
#include "pixmap/XPixelBudgetCheck.h"

#include <cstring>
#include <memory>
#include <string>

namespace {

// The fixed part of the file: an 8-byte header, a 2-byte entry count at 8, up to 15 twelve-byte
// entries from 10 and a 4-byte next offset. After them come the sample-size array at 194 and the
// rational at 202; the rows start at 210.
constexpr size_t kTIFFHeaderSize = 210;

// One directory entry: tag, type, count and a value or offset.
uint8_t *PutEntry(uint8_t *p, uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
    p = StoreLittleEndian16(p, tag);
    p = StoreLittleEndian16(p, type);
    p = StoreLittleEndian32(p, count);
    // A single 16-bit value fills the first half of the 4-byte field, followed by two zero bytes.
    // Any other value is written as 32 bits, so each entry takes 12 bytes and the returned pointer
    // is the next entry's start.
    if (type == 3 && count == 1) {
        p = StoreLittleEndian16(p, static_cast<uint16_t>(value));
        return StoreLittleEndian16(p, 0);
    }
    return StoreLittleEndian32(p, value);
}

// The rows of an RGB or RGBA buffer, `channels` bytes a pixel, after `header`.
std::vector<uint8_t> WithRows(std::string header, const WebPRGBABuffer &rgba, int width, int height,
                              int channels) {
    std::vector<uint8_t> bytes(header.begin(), header.end());
    // Only width × channels bytes of each row are copied, which drops the stride padding: width 5
    // at 3 channels copies 15 bytes from each row, whatever the stride.
    const size_t rowBytes = static_cast<size_t>(width) * static_cast<size_t>(channels);
    for (int y = 0; y < height; ++y) {
        const uint8_t *row = rgba.rgba + static_cast<size_t>(y) * static_cast<size_t>(rgba.stride);
        bytes.insert(bytes.end(), row, row + rowBytes);
    }
    return bytes;
}

bool HasAlpha(const WebPDecBuffer &buffer) {
    // WebPIsAlphaMode counts premultiplied rgbA too, so PAM, AlphaPGM and the 32-bit BMP take that
    // mode as well.
    return WebPIsAlphaMode(buffer.colorspace) != 0;
}

bool IsRGBMode(WEBP_CSP_MODE mode) {
    // These are the only modes the RGB builders read from u.RGBA; other orders, such as BGRA, do
    // not count as RGB here.
    return mode == MODE_RGB || mode == MODE_RGBA || mode == MODE_rgbA;
}

// Whether the buffer's mode holds what the format writes.
bool FormatFits(WebPOutputFormat format, const WebPDecBuffer &buffer) {
    const bool rgb = IsRGBMode(buffer.colorspace);
    switch (format) {
    case WebPOutputFormat::PAM:
        // PAM is always written at 4 bytes a pixel and PPM at 3, so each needs the matching mode;
        // MODE_RGB fits PPM but not PAM.
        return rgb && HasAlpha(buffer);
    case WebPOutputFormat::PPM:
        return rgb && !HasAlpha(buffer);
    case WebPOutputFormat::PGM:
    case WebPOutputFormat::YUV:
        // Both formats read the Y, U and V planes of u.YUVA.
        return buffer.colorspace == MODE_YUV || buffer.colorspace == MODE_YUVA;
    case WebPOutputFormat::AlphaPGM:
        return HasAlpha(buffer);
    default:
        // PNG, BMP and TIFF pick 3 or 4 bytes a pixel from the mode by themselves.
        return rgb;
    }
}

std::string PNMHeader(const char *magic, int width, int height) {
    // For magic P6 at 5 by 3 this gives P6, a newline, "5 3", a newline, "255" and a newline, so
    // the samples are 8-bit.
    return std::string(magic) + "\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
}

// An RGB or RGBA buffer through the PNG encoder.
bool MakePNG(const WebPDecBuffer &buffer, std::vector<uint8_t> &bytes) {
    ImageRaster raster;
    raster.width = buffer.width;
    raster.height = buffer.height;
    raster.samples = buffer.u.RGBA.rgba;
    raster.bytesPerRow = buffer.u.RGBA.stride;
    // Premultiplied rgbA and straight RGBA map to the two kinds of alpha-last; MODE_RGB has no
    // alpha.
    raster.alpha = buffer.colorspace == MODE_rgbA   ? ImageAlpha::PremultipliedLast
                   : buffer.colorspace == MODE_RGBA ? ImageAlpha::Last
                                                    : ImageAlpha::None;
    ImageProperties properties;
    properties.hasAlpha = raster.HasAlpha();
    const std::unique_ptr<ImageEncoder> encoder = ImageEncoder::ForType("public.png");
    ImageMemorySink sink;
    // If the encoder is missing or encoding fails, `bytes` is left untouched.
    if (!encoder || !encoder->Encode(raster, properties, sink))
        return false;
    bytes = std::move(sink.Bytes());
    return true;
}

// A top-down BMP of 24 or 32 bits, 2400 pixels per metre, rows padded to four bytes.
std::vector<uint8_t> MakeBMP(const WebPDecBuffer &buffer) {
    const int channels = HasAlpha(buffer) ? 4 : 3;
    // Each row is padded to a multiple of four bytes: width 5 at 3 channels gives 15 + 3 = 18,
    // masked down to 16.
    const uint32_t rowBytes = (static_cast<uint32_t>(buffer.width) * channels + 3) & ~3u;
    const uint32_t dataBytes = rowBytes * static_cast<uint32_t>(buffer.height);
    // The zero fill leaves unset header fields and the row padding at zero; the pixels start after
    // the 54 header bytes.
    std::vector<uint8_t> bytes(54 + static_cast<size_t>(dataBytes), 0);
    uint8_t *p = bytes.data();
    p[0] = 'B';
    p[1] = 'M';
    StoreLittleEndian32(p + 2, 54 + dataBytes);
    StoreLittleEndian32(p + 10, 54);
    StoreLittleEndian32(p + 14, 40);
    StoreLittleEndian32(p + 18, static_cast<uint32_t>(buffer.width));
    // A negative height stores the rows top-down, so buffer row y becomes file row y.
    StoreLittleEndian32(p + 22, static_cast<uint32_t>(-buffer.height));
    StoreLittleEndian16(p + 26, 1);
    StoreLittleEndian16(p + 28, static_cast<uint16_t>(channels * 8));
    StoreLittleEndian32(p + 34, dataBytes);
    StoreLittleEndian32(p + 38, 2400);
    StoreLittleEndian32(p + 42, 2400);
    for (int y = 0; y < buffer.height; ++y) {
        const uint8_t *in =
            buffer.u.RGBA.rgba + static_cast<size_t>(y) * static_cast<size_t>(buffer.u.RGBA.stride);
        uint8_t *out = p + 54 + static_cast<size_t>(y) * rowBytes;
        for (int x = 0; x < buffer.width; ++x, in += channels, out += channels) {
            // The first and third bytes swap because BMP keeps blue first.
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
            if (channels == 4)
                out[3] = in[3];
        }
    }
    return bytes;
}

void AppendPlane(std::vector<uint8_t> &bytes, const uint8_t *plane, int stride, int width, int height,
                 int paddedWidth) {
    // Each row copies `width` bytes, `stride` apart, and adds zeros up to `paddedWidth`. Every
    // caller passes a paddedWidth of at least width, so the padding count never wraps.
    for (int y = 0; y < height; ++y) {
        const uint8_t *row = plane + static_cast<size_t>(y) * static_cast<size_t>(stride);
        bytes.insert(bytes.end(), row, row + width);
        bytes.insert(bytes.end(), static_cast<size_t>(paddedWidth - width), 0);
    }
}

// The Y rows, then the U and V rows side by side, as one gray image (Y rows padded to the two chroma rows'
// width).
std::vector<uint8_t> MakeYUVPGM(const WebPDecBuffer &buffer) {
    const WebPYUVABuffer &yuv = buffer.u.YUVA;
    // The chroma planes are half size, rounded up. Width 5 and height 3 give 3 × 2 chroma, making
    // a 6 by 5 gray image: each Y row gets one zero byte, and each of the last two rows holds a U
    // row followed by a V row.
    const int uvWidth = (buffer.width + 1) / 2;
    const int uvHeight = (buffer.height + 1) / 2;
    const std::string header = PNMHeader("P5", 2 * uvWidth, buffer.height + uvHeight);
    std::vector<uint8_t> bytes(header.begin(), header.end());
    AppendPlane(bytes, yuv.y, yuv.y_stride, buffer.width, buffer.height, 2 * uvWidth);
    for (int y = 0; y < uvHeight; ++y) {
        // Chroma goes one row at a time so that the U and V rows of the same index share one
        // output row.
        AppendPlane(bytes, yuv.u + static_cast<size_t>(y) * static_cast<size_t>(yuv.u_stride), yuv.u_stride,
                    uvWidth, 1, uvWidth);
        AppendPlane(bytes, yuv.v + static_cast<size_t>(y) * static_cast<size_t>(yuv.v_stride), yuv.v_stride,
                    uvWidth, 1, uvWidth);
    }
    return bytes;
}

// The Y, U and V planes one after another.
std::vector<uint8_t> MakeRawYUV(const WebPDecBuffer &buffer) {
    const WebPYUVABuffer &yuv = buffer.u.YUVA;
    const int uvWidth = (buffer.width + 1) / 2;
    const int uvHeight = (buffer.height + 1) / 2;
    std::vector<uint8_t> bytes;
    // There is no padding: 5 by 3 gives 15 Y bytes, then 6 U bytes and 6 V bytes.
    AppendPlane(bytes, yuv.y, yuv.y_stride, buffer.width, buffer.height, buffer.width);
    AppendPlane(bytes, yuv.u, yuv.u_stride, uvWidth, uvHeight, uvWidth);
    AppendPlane(bytes, yuv.v, yuv.v_stride, uvWidth, uvHeight, uvWidth);
    return bytes;
}

// The alpha plane of an RGBA or YUVA buffer as a gray image.
std::vector<uint8_t> MakeAlphaPGM(const WebPDecBuffer &buffer) {
    const std::string header = PNMHeader("P5", buffer.width, buffer.height);
    std::vector<uint8_t> bytes(header.begin(), header.end());
    // Modes other than RGB read the separate alpha plane of u.YUVA.
    if (!IsRGBMode(buffer.colorspace)) {
        AppendPlane(bytes, buffer.u.YUVA.a, buffer.u.YUVA.a_stride, buffer.width, buffer.height,
                    buffer.width);
        return bytes;
    }
    for (int y = 0; y < buffer.height; ++y) {
        const uint8_t *row =
            buffer.u.RGBA.rgba + static_cast<size_t>(y) * static_cast<size_t>(buffer.u.RGBA.stride);
        for (int x = 0; x < buffer.width; ++x)
            bytes.push_back(row[4 * x + 3]);
    }
    return bytes;
}

} // namespace

std::vector<uint8_t> MakeUncompressedTIFF(const WebPDecBuffer &buffer) {
    // Alpha is used only for the two RGBA modes; any other buffer is read at 3 bytes a pixel.
    const bool alpha = buffer.colorspace == MODE_rgbA || buffer.colorspace == MODE_RGBA;
    const uint32_t samples = alpha ? 4 : 3;
    const uint32_t width = static_cast<uint32_t>(buffer.width);
    const uint32_t height = static_cast<uint32_t>(buffer.height);
    std::vector<uint8_t> bytes(kTIFFHeaderSize, 0);
    uint8_t *p = bytes.data();
    std::memcpy(p, "II*\0\x08\0\0\0", 8);
    // 14 or 15 entries follow from offset 10, the last one only with alpha; this count must match
    // the PutEntry calls below.
    p = StoreLittleEndian16(p + 8, static_cast<uint16_t>(alpha ? 15 : 14));
    p = PutEntry(p, 256, 3, 1, width);
    p = PutEntry(p, 257, 3, 1, height);
    // A count of 3 or 4 does not fit the value field, so the field holds offset 194, where the 8s
    // are written below.
    p = PutEntry(p, 258, 3, samples, 194);
    p = PutEntry(p, 259, 3, 1, 1);
    p = PutEntry(p, 262, 3, 1, 2);
    p = PutEntry(p, 273, 4, 1, kTIFFHeaderSize);
    p = PutEntry(p, 274, 3, 1, 1);
    p = PutEntry(p, 277, 3, 1, samples);
    p = PutEntry(p, 278, 3, 1, height);
    p = PutEntry(p, 279, 4, 1, width * height * samples);
    // Both entries point to the same rational at 202.
    p = PutEntry(p, 282, 5, 1, 202);
    p = PutEntry(p, 283, 5, 1, 202);
    p = PutEntry(p, 284, 3, 1, 1);
    p = PutEntry(p, 296, 3, 1, 2);
    if (alpha)
        p = PutEntry(p, 338, 3, 1, 1);
    // The next offset is zero. It sits at 190 with alpha (10 + 15 × 12) and at 178 without.
    StoreLittleEndian32(p, 0);
    if (!alpha)
        std::memcpy(bytes.data() + 182, "\x01\0\0\0\x01\0\0\0\0\0\0\0", 12);
    for (int i = 0; i < 4; ++i)
        StoreLittleEndian16(bytes.data() + 194 + 2 * i, 8);
    // 72 and then 1 fill bytes 202 to 209, ending exactly at kTIFFHeaderSize.
    StoreLittleEndian32(StoreLittleEndian32(bytes.data() + 202, 72), 1);
    // The rows begin at kTIFFHeaderSize, the strip offset written above, and their length matches
    // the byte count width × height × samples.
    const std::vector<uint8_t> rows =
        WithRows({}, buffer.u.RGBA, buffer.width, buffer.height, static_cast<int>(samples));
    bytes.insert(bytes.end(), rows.begin(), rows.end());
    return bytes;
}

bool SaveDecodedImage(const WebPDecBuffer &buffer, WebPOutputFormat format,
                      const std::filesystem::path &path) {
    // A mismatch returns before anything is built or written, and prints nothing.
    if (!FormatFits(format, buffer))
        return false;
    std::vector<uint8_t> bytes;
    switch (format) {
    case WebPOutputFormat::PNG:
        if (!MakePNG(buffer, bytes))
            return false;
        break;
    case WebPOutputFormat::PAM:
        bytes = WithRows("P7\nWIDTH " + std::to_string(buffer.width) + "\nHEIGHT " +
                             std::to_string(buffer.height) +
                             "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n",
                         buffer.u.RGBA, buffer.width, buffer.height, 4);
        break;
    case WebPOutputFormat::PPM:
        bytes = WithRows(PNMHeader("P6", buffer.width, buffer.height), buffer.u.RGBA, buffer.width,
                         buffer.height, 3);
        break;
    case WebPOutputFormat::PGM:
        bytes = MakeYUVPGM(buffer);
        break;
    case WebPOutputFormat::BMP:
        bytes = MakeBMP(buffer);
        break;
    case WebPOutputFormat::TIFF:
        bytes = MakeUncompressedTIFF(buffer);
        break;
    case WebPOutputFormat::YUV:
        bytes = MakeRawYUV(buffer);
        break;
    case WebPOutputFormat::AlphaPGM:
        bytes = MakeAlphaPGM(buffer);
        break;
    }
    // The file is written only once the whole image is in memory.
    const bool saved = WriteDataFile(path, bytes);
    if (saved)
        std::fprintf(stderr, path == "-" ? "Saved to stdout\n" : "Saved file %s\n", path.c_str());
    else
        std::fprintf(stderr, path == "-" ? "Error writing to stdout !!\n" : "Error writing file %s !!\n",
                     path.c_str());
    return saved;
}

int DecodeWebPToTiffFile(const uint8_t *bytes, size_t length, WebPDecoderConfig &config,
                         const std::filesystem::path &tiffPath) {
    // This fills config.input, which the caller still has after return.
    if (WebPGetFeatures(bytes, length, &config.input) != VP8_STATUS_OK)
        return kWebPFeaturesUnreadable;
    // This is only a warning; the decode below is still tried.
    if (config.input.has_animation)
        std::fprintf(stderr, "Error! Decoding of an animated WebP file is not supported.\n"
                             "       Use webpmux to extract the individual frames or\n"
                             "       vwebp to view this image.\n");
    // The decoder holds the whole picture: beyond the pixel budget nothing is decoded.
    try {
        XPixelBudgetCheck(config.input.width, config.input.height, 4, -1);
    } catch (...) {
        // An image over the budget returns 0 with no TIFF file, just as a failed decode does.
        return 0;
    }
    // Premultiplied RGBA with alpha, plain RGB without it: MakeUncompressedTIFF writes these as 4
    // and 3 samples.
    config.output.colorspace = config.input.has_alpha ? MODE_rgbA : MODE_RGB;
    if (WebPDecode(bytes, length, &config) == VP8_STATUS_OK)
        SaveDecodedImage(config.output, WebPOutputFormat::TIFF, tiffPath);
    // The buffer is freed whether the decode worked or not, so config.output holds no pixels after
    // return.
    WebPFreeDecBuffer(&config.output);
    return 0;
}

int DecodeWebPToBuffer(const uint8_t *bytes, size_t length, WebPDecoderConfig &config) {
    if (WebPGetFeatures(bytes, length, &config.input) != VP8_STATUS_OK)
        return kWebPFeaturesUnreadable;
    // The pixels stay in config.output as straight RGBA; they are not freed here.
    config.output.colorspace = MODE_RGBA;
    WebPDecode(bytes, length, &config);
    return 0;
}

int GetWebPImageSize(const uint8_t *bytes, size_t length, int &width, int &height) {
    WebPDecoderConfig config;
    // WebPInitDecoderConfig fails when the libwebp that is linked does not match the headers'
    // decoder version.
    if (!WebPInitDecoderConfig(&config))
        return kWebPDecoderConfigFailed;
    if (WebPGetFeatures(bytes, length, &config.input) != VP8_STATUS_OK)
        return kWebPFeaturesUnreadable;
    // Only the bitstream header is read; no pixels are decoded.
    width = config.input.width;
    height = config.input.height;
    return 0;
}
