#include "pixmap/XPixelMap.h"

#include "XAssert.h"

#include <cstring>

namespace {

// Every byte of a one-bit row expanded to its eight samples, as 0/1 and as 0/255, each without and with
// an alpha of 255 after every sample.
struct UnpackTables {
    uint8_t ones[256][8];
    uint8_t full[256][8];
    uint8_t onesWithAlpha[256][16];
    uint8_t fullWithAlpha[256][16];
};

const UnpackTables &BuildUnpackTables() {
    static const UnpackTables tables = [] {
        UnpackTables t{};
        for (int byte = 0; byte < 256; ++byte) {
            for (int bit = 0; bit < 8; ++bit) {
                const uint8_t one = (byte >> (7 - bit)) & 1;
                t.ones[byte][bit] = one;
                t.full[byte][bit] = one ? 255 : 0;
                t.onesWithAlpha[byte][2 * bit] = one;
                t.onesWithAlpha[byte][2 * bit + 1] = 255;
                t.fullWithAlpha[byte][2 * bit] = one ? 255 : 0;
                t.fullWithAlpha[byte][2 * bit + 1] = 255;
            }
        }
        return t;
    }();
    return tables;
}

// The default factor that spreads samples of `bits` bits over 0..255.
int DefaultScale(int bits) {
    switch (bits) {
    case 1:
        return 255;
    case 2:
        return 85;
    case 4:
        return 17;
    default:
        return 1;
    }
}

} // namespace

void XPixelMap::UnpackSamples(const uint8_t *packed, int components, int bitsPerComponent,
                              int64_t bytesPerRow, int scale) {
    const int bits = bitsPerComponent;
    XASSERT(bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16);
    XASSERT(components >= 1 && (components == m_Channels || components == m_Channels - 1));
    XASSERT(bytesPerRow >= (int64_t{m_Width} * components * bits + 7) / 8);
    const bool addAlpha = components < m_Channels;
    if (scale == 0)
        scale = DefaultScale(bits);
    uint8_t *out = m_Samples;

    if (bits == 1 && components == 1 && (scale == 1 || scale == 255)) {
        const UnpackTables &tables = BuildUnpackTables();
        const int stride = addAlpha ? 16 : 8;
        const int64_t wholeBytes = m_Width / 8;
        const int64_t tail = (m_Width % 8) * (addAlpha ? 2 : 1);
        const auto expand = [&](uint8_t byte) {
            return scale == 1 ? (addAlpha ? tables.onesWithAlpha[byte] : tables.ones[byte])
                              : (addAlpha ? tables.fullWithAlpha[byte] : tables.full[byte]);
        };
        for (int64_t y = 0; y < m_Height; ++y) {
            const uint8_t *row = packed + y * bytesPerRow;
            for (int64_t i = 0; i < wholeBytes; ++i, out += stride)
                std::memcpy(out, expand(row[i]), static_cast<size_t>(stride));
            if (tail > 0) {
                std::memcpy(out, expand(row[wholeBytes]), static_cast<size_t>(tail));
                out += tail;
            }
        }
        return;
    }

    if (bits == 8 && !addAlpha) {
        const int64_t rowBytes = int64_t{m_Width} * m_Channels;
        for (int64_t y = 0; y < m_Height; ++y, out += rowBytes)
            std::memcpy(out, packed + y * bytesPerRow, static_cast<size_t>(rowBytes));
        return;
    }

    const int mask = (1 << (bits < 8 ? bits : 8)) - 1;
    for (int64_t y = 0; y < m_Height; ++y) {
        const uint8_t *row = packed + y * bytesPerRow;
        int64_t k = 0;
        for (int64_t x = 0; x < m_Width; ++x) {
            for (int c = 0; c < components; ++c, ++k) {
                if (bits == 8) {
                    *out++ = row[k];
                } else if (bits == 16) {
                    *out++ = row[2 * k];
                } else {
                    const int64_t bit = k * bits;
                    const int value = (row[bit >> 3] >> (8 - bits - (bit & 7))) & mask;
                    *out++ = static_cast<uint8_t>(value * scale);
                }
            }
            if (addAlpha)
                *out++ = 255;
        }
    }
}
