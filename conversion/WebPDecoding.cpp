#include "WebPConversion.h"

#include "ByteOrder.h"
#include "WriteDataFile.h"
#include "pixmap/XPixelBudgetCheck.h"

#include <cstring>
#include <string>

namespace {

constexpr size_t kTIFFHeaderSize = 210;

// One directory entry: tag, type, count and a value or offset.
uint8_t *PutEntry(uint8_t *p, uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
    p = StoreLittleEndian16(p, tag);
    p = StoreLittleEndian16(p, type);
    p = StoreLittleEndian32(p, count);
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
    const size_t rowBytes = static_cast<size_t>(width) * static_cast<size_t>(channels);
    for (int y = 0; y < height; ++y) {
        const uint8_t *row = rgba.rgba + static_cast<size_t>(y) * static_cast<size_t>(rgba.stride);
        bytes.insert(bytes.end(), row, row + rowBytes);
    }
    return bytes;
}

} // namespace

std::vector<uint8_t> MakeUncompressedTIFF(const WebPDecBuffer &buffer) {
    const bool alpha = buffer.colorspace == MODE_rgbA || buffer.colorspace == MODE_RGBA;
    const uint32_t samples = alpha ? 4 : 3;
    const uint32_t width = static_cast<uint32_t>(buffer.width);
    const uint32_t height = static_cast<uint32_t>(buffer.height);
    std::vector<uint8_t> bytes(kTIFFHeaderSize, 0);
    uint8_t *p = bytes.data();
    std::memcpy(p, "II*\0\x08\0\0\0", 8);
    p = StoreLittleEndian16(p + 8, static_cast<uint16_t>(alpha ? 15 : 14));
    p = PutEntry(p, 256, 3, 1, width);
    p = PutEntry(p, 257, 3, 1, height);
    p = PutEntry(p, 258, 3, samples, 194);
    p = PutEntry(p, 259, 3, 1, 1);
    p = PutEntry(p, 262, 3, 1, 2);
    p = PutEntry(p, 273, 4, 1, kTIFFHeaderSize);
    p = PutEntry(p, 274, 3, 1, 1);
    p = PutEntry(p, 277, 3, 1, samples);
    p = PutEntry(p, 278, 3, 1, height);
    p = PutEntry(p, 279, 4, 1, width * height * samples);
    p = PutEntry(p, 282, 5, 1, 202);
    p = PutEntry(p, 283, 5, 1, 202);
    p = PutEntry(p, 284, 3, 1, 1);
    p = PutEntry(p, 296, 3, 1, 2);
    if (alpha)
        p = PutEntry(p, 338, 3, 1, 1);
    StoreLittleEndian32(p, 0);
    if (!alpha)
        std::memcpy(bytes.data() + 182, "\x01\0\0\0\x01\0\0\0\0\0\0\0", 12);
    for (int i = 0; i < 4; ++i)
        StoreLittleEndian16(bytes.data() + 194 + 2 * i, 8);
    StoreLittleEndian32(StoreLittleEndian32(bytes.data() + 202, 72), 1);
    const std::vector<uint8_t> rows =
        WithRows({}, buffer.u.RGBA, buffer.width, buffer.height, static_cast<int>(samples));
    bytes.insert(bytes.end(), rows.begin(), rows.end());
    return bytes;
}

bool SaveDecodedImage(const WebPDecBuffer &buffer, WebPOutputFormat format,
                      const std::filesystem::path &path) {
    std::vector<uint8_t> bytes;
    const bool alpha = buffer.colorspace == MODE_rgbA || buffer.colorspace == MODE_RGBA;
    switch (format) {
    case WebPOutputFormat::TIFF:
        bytes = MakeUncompressedTIFF(buffer);
        break;
    case WebPOutputFormat::PAM:
        if (!alpha)
            return false;
        bytes = WithRows("P7\nWIDTH " + std::to_string(buffer.width) + "\nHEIGHT " +
                             std::to_string(buffer.height) +
                             "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n",
                         buffer.u.RGBA, buffer.width, buffer.height, 4);
        break;
    case WebPOutputFormat::PPM:
        if (alpha)
            return false;
        bytes =
            WithRows("P6\n" + std::to_string(buffer.width) + " " + std::to_string(buffer.height) + "\n255\n",
                     buffer.u.RGBA, buffer.width, buffer.height, 3);
        break;
    default:
        return false;
    }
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
    if (WebPGetFeatures(bytes, length, &config.input) != VP8_STATUS_OK)
        return kWebPFeaturesUnreadable;
    if (config.input.has_animation)
        std::fprintf(stderr, "Error! Decoding of an animated WebP file is not supported.\n"
                             "       Use webpmux to extract the individual frames or\n"
                             "       vwebp to view this image.\n");
    // The decoder holds the whole picture: beyond the pixel budget nothing is decoded.
    try {
        XPixelBudgetCheck(config.input.width, config.input.height, 4, -1);
    } catch (...) {
        return 0;
    }
    config.output.colorspace = config.input.has_alpha ? MODE_rgbA : MODE_RGB;
    if (WebPDecode(bytes, length, &config) == VP8_STATUS_OK)
        SaveDecodedImage(config.output, WebPOutputFormat::TIFF, tiffPath);
    WebPFreeDecBuffer(&config.output);
    return 0;
}

int DecodeWebPToBuffer(const uint8_t *bytes, size_t length, WebPDecoderConfig &config) {
    if (WebPGetFeatures(bytes, length, &config.input) != VP8_STATUS_OK)
        return kWebPFeaturesUnreadable;
    config.output.colorspace = MODE_RGBA;
    WebPDecode(bytes, length, &config);
    return 0;
}

int GetWebPImageSize(const uint8_t *bytes, size_t length, int &width, int &height) {
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config))
        return kWebPDecoderConfigFailed;
    if (WebPGetFeatures(bytes, length, &config.input) != VP8_STATUS_OK)
        return kWebPFeaturesUnreadable;
    width = config.input.width;
    height = config.input.height;
    return 0;
}
