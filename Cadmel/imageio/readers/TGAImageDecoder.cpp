#include "imageio/readers/ImageDecoders.h"

#include "ByteOrder.h"
#include "XException.h"
#include "imageio/DecodedFileImage.h"
#include "pixmap/Div255.h"
#include "pixmap/XPixelBudgetCheck.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

constexpr size_t kHeaderSize = 18;
constexpr size_t kFooterSize = 26;
constexpr size_t kExtensionSize = 495;
constexpr size_t kAttributesTypeOffset = 494;
constexpr uint8_t kRightToLeft = 0x10;
constexpr uint8_t kTopToBottom = 0x20;
constexpr uint8_t kInterleaving = 0xC0;
// Packet headers of run-length data: a run repeats one value, otherwise raw values follow.
constexpr uint8_t kRunPacket = 0x80;
constexpr int kMaximumPacket = 128;

// How the alpha of the stored values is to be taken.
enum class AlphaUse { None, Straight, Premultiplied };

// A stored value (pixel or colour map entry) with a straight or premultiplied alpha.
struct Color {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    uint8_t a = 255;
};

// The attributes type of a TGA 2.0 extension area: 0 to 2 say the attribute bits are no alpha, 3 straight
// and 4 premultiplied alpha. Files without a usable extension area keep straight alpha.
AlphaUse AlphaUseOfExtension(const uint8_t *bytes, size_t length) {
    if (length < kHeaderSize + kFooterSize ||
        std::memcmp(bytes + length - 18, "TRUEVISION-XFILE.\0", 18) != 0)
        return AlphaUse::Straight;
    const size_t footer = length - kFooterSize;
    const uint32_t offset = ReadLittleEndian32(bytes + footer);
    if (offset < kHeaderSize || offset > footer || footer - offset < kExtensionSize ||
        ReadLittleEndian16(bytes + offset) < kExtensionSize)
        return AlphaUse::Straight;
    switch (bytes[offset + kAttributesTypeOffset]) {
    case 0:
    case 1:
    case 2:
        return AlphaUse::None;
    case 4:
        return AlphaUse::Premultiplied;
    default:
        return AlphaUse::Straight;
    }
}

uint8_t FiveBits(uint32_t value) {
    return static_cast<uint8_t>((value & 0x1F) << 3 | (value & 0x1F) >> 2);
}

// A stored value of `bits` bits: gray (8), gray and alpha (16, gray), 15- or 16-bit colour with its
// attribute bit as alpha, BGR or BGRA.
Color ReadColor(const uint8_t *p, int bits, bool gray) {
    if (gray)
        return bits == 8 ? Color{p[0], p[0], p[0], 255} : Color{p[0], p[0], p[0], p[1]};
    switch (bits) {
    case 15:
    case 16: {
        const uint32_t value = ReadLittleEndian16(p);
        return {FiveBits(value >> 10), FiveBits(value >> 5), FiveBits(value),
                static_cast<uint8_t>(value & 0x8000 ? 255 : 0)};
    }
    case 24:
        return {p[2], p[1], p[0], 255};
    default:
        return {p[2], p[1], p[0], p[3]};
    }
}

bool IsColorDepth(int bits) {
    return bits == 15 || bits == 16 || bits == 24 || bits == 32;
}

// Run-length packets expanded into `count` stored values of `size` bytes; packets may run across rows, and
// one that runs past the last value is cut there.
std::vector<uint8_t> ExpandPackets(const uint8_t *data, size_t length, int64_t count, size_t size) {
    // A packet of one value gives at most 128 of them: refuse data too short to fill the image before
    // allocating for it.
    if (static_cast<int64_t>(length / (1 + size)) * kMaximumPacket < count)
        XThrow(kImageFileDamaged);
    std::vector<uint8_t> values(static_cast<size_t>(count) * size);
    size_t at = 0;
    size_t out = 0;
    while (out < values.size()) {
        if (at >= length)
            XThrow(kImageFileDamaged);
        const uint8_t header = data[at++];
        const size_t repeat = static_cast<size_t>((header & 0x7F) + 1);
        const size_t fill = std::min(repeat * size, values.size() - out);
        if (header & kRunPacket) {
            if (length - at < size)
                XThrow(kImageFileDamaged);
            for (size_t i = 0; i < fill; ++i)
                values[out + i] = data[at + i % size];
            at += size;
        } else {
            if ((length - at) / size < repeat)
                XThrow(kImageFileDamaged);
            std::memcpy(values.data() + out, data + at, fill);
            at += repeat * size;
        }
        out += fill;
    }
    return values;
}

} // namespace

DecodedFileImage DecodeTGAImage(const uint8_t *bytes, size_t length) {
    if (length < kHeaderSize)
        XThrow(kImageFileDamaged);
    const size_t idLength = bytes[0];
    const uint8_t mapType = bytes[1];
    const uint8_t imageType = bytes[2];
    const uint16_t mapFirst = ReadLittleEndian16(bytes + 3);
    const uint16_t mapLength = ReadLittleEndian16(bytes + 5);
    const int mapBits = bytes[7];
    const int32_t width = ReadLittleEndian16(bytes + 12);
    const int32_t height = ReadLittleEndian16(bytes + 14);
    const int bits = bytes[16];
    const uint8_t descriptor = bytes[17];
    const bool mapped = imageType == 1 || imageType == 9;
    const bool gray = imageType == 3 || imageType == 11;
    const bool trueColor = imageType == 2 || imageType == 10;
    const bool runLength = imageType >= 9;
    if ((!mapped && !gray && !trueColor) || mapType > 1 || (descriptor & kInterleaving) != 0 || width == 0 ||
        height == 0)
        XThrow(kImageFileDamaged);
    if ((mapped && (mapType != 1 || bits != 8)) || (mapType == 1 && !IsColorDepth(mapBits)) ||
        (gray && bits != 8 && bits != 16) || (trueColor && !IsColorDepth(bits)))
        XThrow(kImageFileDamaged);
    XPixelBudgetCheck(width, height, 4, kAllocationFailed);

    // Values with room for alpha carry it when the descriptor counts attribute bits.
    const int valueBits = mapped ? mapBits : bits;
    const bool storedAlpha = (descriptor & 0x0F) != 0 && (valueBits == 16 || valueBits == 32);
    const AlphaUse alpha = storedAlpha ? AlphaUseOfExtension(bytes, length) : AlphaUse::None;

    size_t at = kHeaderSize + idLength;
    const size_t mapEntrySize = static_cast<size_t>(mapBits + 7) / 8;
    const size_t mapSize = mapType == 1 ? size_t{mapLength} * mapEntrySize : 0;
    if (at > length || length - at < mapSize)
        XThrow(kImageFileDamaged);
    // The 8-bit indices address entries from the map's first index on.
    std::array<Color, 256> palette{};
    std::array<bool, 256> inPalette{};
    if (mapped) {
        for (uint32_t index = mapFirst; index < 256 && index - mapFirst < mapLength; ++index) {
            palette[index] = ReadColor(bytes + at + (index - mapFirst) * mapEntrySize, mapBits, false);
            inPalette[index] = true;
        }
    }
    at += mapSize;

    const size_t valueSize = static_cast<size_t>(bits + 7) / 8;
    const int64_t count = int64_t{width} * height;
    std::vector<uint8_t> expanded;
    const uint8_t *values = bytes + at;
    if (runLength) {
        expanded = ExpandPackets(bytes + at, length - at, count, valueSize);
        values = expanded.data();
    } else if (static_cast<int64_t>((length - at) / valueSize) < count) {
        XThrow(kImageFileDamaged);
    }

    DecodedFileImage image;
    image.width = width;
    image.height = height;
    image.model = gray && alpha == AlphaUse::None ? ImageColorModel::Gray : ImageColorModel::RGB;
    image.hasAlpha = alpha != AlphaUse::None;
    image.bitsPerComponent = valueBits == 15 || valueBits == 16 ? (gray ? 8 : 5) : 8;
    image.Allocate();
    const int outBytes = image.BytesPerPixel();
    for (int32_t y = 0; y < height; ++y) {
        const int64_t fileRow = descriptor & kTopToBottom ? y : height - 1 - y;
        uint8_t *out = image.samples.data() + image.BytesPerRow() * y;
        for (int32_t x = 0; x < width; ++x, out += outBytes) {
            const int64_t fileColumn = descriptor & kRightToLeft ? width - 1 - x : x;
            const uint8_t *value = values + static_cast<size_t>(fileRow * width + fileColumn) * valueSize;
            Color color;
            if (mapped) {
                if (!inPalette[*value])
                    XThrow(kImageFileDamaged);
                color = palette[*value];
            } else {
                color = ReadColor(value, bits, gray);
            }
            if (image.model == ImageColorModel::Gray) {
                out[0] = color.r;
                continue;
            }
            const uint8_t channels[3] = {color.r, color.g, color.b};
            for (int c = 0; c < 3; ++c)
                out[c] = alpha == AlphaUse::Straight ? static_cast<uint8_t>(Mul255<int>(channels[c], color.a))
                         : alpha == AlphaUse::Premultiplied ? std::min(channels[c], color.a)
                                                            : channels[c];
            if (image.hasAlpha)
                out[3] = color.a;
        }
    }
    return image;
}
