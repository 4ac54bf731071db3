#include "pixmap/XPixelMap.h"

#include "XAssert.h"
#include "XException.h"
#include "XThrowError.h"
#include "color/XColorSpace.h"
#include "pixmap/Div255.h"
#include "pixmap/XPixelBudgetCheck.h"
#include "pixmap/XSampleMemory.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace {

struct FreeDeleter {
    void operator()(uint8_t *bytes) const { std::free(bytes); }
};
using OwnedSamples = std::unique_ptr<uint8_t, FreeDeleter>;

int32_t Saturate(int64_t v) {
    return static_cast<int32_t>(
        std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// A float truncated towards zero into the 32-bit range; NaN gives 0.
int64_t Truncate(float v) {
    if (std::isnan(v))
        return 0;
    return static_cast<int64_t>(std::clamp(v, -2147483648.0f, 2147483520.0f));
}

// Zeroed samples for width x height pixels of `channels` bytes, after the row-width and budget checks.
OwnedSamples AllocateSamples(int32_t width, int32_t height, int32_t channels) {
    if (2147483647 / channels < int64_t{width} + channels - 1)
        ThrowError(kPixelMapTooWide, "\noverly wide image");
    const int64_t bytes = XPixelBudgetCheck(width, height, channels, kAllocationFailed);
    OwnedSamples samples(XAllocateSampleBytes(static_cast<size_t>(bytes), true));
    if (!samples)
        XThrow(kAllocationFailed);
    return samples;
}

// A rectangle with no pixels inside.
bool HasNoArea(const XIntRect &r) {
    return r.x2 <= r.x1 || r.y2 <= r.y1;
}

} // namespace

XPixelMap::XPixelMap(XColorSpace *colorSpace, int32_t width, int32_t height, uint8_t *samples) {
    Init(colorSpace, width, height, samples);
}

XPixelMap::XPixelMap(XColorSpace *colorSpace, const XIntRect &bbox, uint8_t *samples) {
    InitWithBBox(colorSpace, bbox, samples);
}

XPixelMap::XPixelMap(const XPixelMap &other)
    : m_X(other.m_X), m_Y(other.m_Y), m_Width(other.m_Width), m_Height(other.m_Height),
      m_Channels(other.m_Channels), m_Interpolate(other.m_Interpolate), m_XResolution(other.m_XResolution),
      m_YResolution(other.m_YResolution) {
    OwnedSamples samples;
    if (other.m_OwnsSamples && other.m_Samples) {
        samples = AllocateSamples(m_Width, m_Height, m_Channels);
        std::memcpy(samples.get(), other.m_Samples, static_cast<size_t>(SampleCount()));
    }
    if (other.m_LinkedMap)
        m_LinkedMap = new XPixelMap(*other.m_LinkedMap);
    m_ColorSpace = other.m_ColorSpace;
    if (m_ColorSpace)
        m_ColorSpace->Retain();
    m_OwnsSamples = samples ? 1 : 0;
    m_Samples = samples.release();
}

XPixelMap::~XPixelMap() {
    if (m_LinkedMap)
        m_LinkedMap->Release();
    if (m_ColorSpace)
        m_ColorSpace->Release();
    if (m_OwnsSamples)
        std::free(m_Samples);
}

void XPixelMap::Init(XColorSpace *colorSpace, int32_t width, int32_t height, uint8_t *samples) {
    if (width < 0 || height < 0)
        XThrow(kPixelMapNegativeSize);
    const int32_t channels = colorSpace ? colorSpace->m_NComponents + 1 : 1;
    OwnedSamples owned;
    if (!samples)
        owned = AllocateSamples(width, height, channels);
    m_LinkedMap = nullptr;
    m_X = 0;
    m_Y = 0;
    m_Width = width;
    m_Height = height;
    m_Channels = channels;
    m_Interpolate = 1;
    m_XResolution = 96;
    m_YResolution = 96;
    m_RefCount = 1;
    if (colorSpace)
        colorSpace->Retain();
    m_ColorSpace = colorSpace;
    m_OwnsSamples = samples ? 0 : 1;
    m_Samples = samples ? samples : owned.release();
}

void XPixelMap::InitWithBBox(XColorSpace *colorSpace, const XIntRect &bbox, uint8_t *samples) {
    const int64_t width = int64_t{bbox.x2} - bbox.x1;
    const int64_t height = int64_t{bbox.y2} - bbox.y1;
    if (width > std::numeric_limits<int32_t>::max() || height > std::numeric_limits<int32_t>::max())
        XThrow(kPixelMapNegativeSize);
    Init(colorSpace, static_cast<int32_t>(width), static_cast<int32_t>(height), samples);
    m_X = bbox.x1;
    m_Y = bbox.y1;
}

XPixelMap *XPixelMap::CreateWithBBox(XColorSpace *colorSpace, const XIntRect &bbox, uint8_t *samples) {
    try {
        return new XPixelMap(colorSpace, bbox, samples);
    } catch (const XException &error) {
        std::printf("Error Code : %d", error.code);
        return nullptr;
    }
}

XPixelMap *XPixelMap::CreateFromGlyphBitmap(int32_t left, int32_t top, const FT_Bitmap &bitmap) {
    const int64_t width = bitmap.width;
    const int64_t rows = bitmap.rows;
    auto map = std::make_unique<XPixelMap>(nullptr, Saturate(width), Saturate(rows), nullptr);
    map->m_X = left;
    map->m_Y = Saturate(int64_t{top} - rows);
    if (!bitmap.buffer)
        return map.release();
    const int64_t pitch = bitmap.pitch;
    const int64_t rowBytes = pitch < 0 ? -pitch : pitch;
    for (int64_t i = 0; i < rows; ++i) {
        // Row i of the map is the bitmap's row (rows - 1 - i) counted from the top; a negative pitch
        // stores the top row last.
        const int64_t fromTop = rows - 1 - i;
        const uint8_t *source = bitmap.buffer + (pitch < 0 ? rows - 1 - fromTop : fromTop) * rowBytes;
        uint8_t *out = map->m_Samples + i * width;
        if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO) {
            const int64_t count = std::min(width, rowBytes * 8);
            for (int64_t x = 0; x < count; ++x)
                out[x] = (source[x >> 3] >> (7 - (x & 7))) & 1 ? 255 : 0;
        } else {
            std::memcpy(out, source, static_cast<size_t>(std::min(width, rowBytes)));
        }
    }
    return map.release();
}

void XPixelMap::Release() {
    if (m_RefCount-- == 1)
        delete this;
}

void XPixelMap::SetColorSpace(XColorSpace *colorSpace) {
    XASSERT(colorSpace && colorSpace->m_NComponents + 1 == m_Channels);
    colorSpace->Retain();
    if (m_ColorSpace)
        m_ColorSpace->Release();
    m_ColorSpace = colorSpace;
}

void XPixelMap::SetSamples(uint8_t *samples) {
    if (m_OwnsSamples)
        std::free(m_Samples);
    m_Samples = samples;
    m_OwnsSamples = 0;
}

XIntRect XPixelMap::GetBounds() const {
    return {m_X, m_Y, Saturate(int64_t{m_X} + m_Width), Saturate(int64_t{m_Y} + m_Height)};
}

int64_t XPixelMap::GetMemorySize() const {
    return SampleCount() + static_cast<int64_t>(sizeof(XPixelMap));
}

void XPixelMap::Clear() {
    std::memset(m_Samples, 0, static_cast<size_t>(SampleCount()));
}

void XPixelMap::ClearWithValue(int value) {
    XIntRect all = GetBounds();
    ClearRectWithValue(value, all);
}

void XPixelMap::ClearRectWithValue(int value, XIntRect &rect) {
    rect = XIntRect::Intersect(rect, GetBounds());
    if (HasNoArea(rect))
        return;
    const int64_t width = int64_t{rect.x2} - rect.x1;
    const int32_t colors = m_Channels - 1;
    const auto sample = static_cast<uint8_t>(value);
    for (int64_t y = rect.y1; y < rect.y2; ++y) {
        uint8_t *p = m_Samples + ((y - m_Y) * m_Width + (rect.x1 - m_X)) * m_Channels;
        if (value == 255) {
            std::memset(p, 255, static_cast<size_t>(width * m_Channels));
            continue;
        }
        for (int64_t x = 0; x < width; ++x, p += m_Channels) {
            std::memset(p, sample, static_cast<size_t>(colors));
            p[colors] = 255;
        }
    }
}

void XPixelMap::CopyRect(XPixelMap &destination, XIntRect &rect) const {
    rect = XIntRect::Intersect(XIntRect::Intersect(rect, destination.GetBounds()), GetBounds());
    if (HasNoArea(rect))
        return;
    const int64_t width = int64_t{rect.x2} - rect.x1;
    const int32_t sourceColors = m_Channels - 1;
    const int32_t destinationColors = destination.m_Channels - 1;
    for (int64_t y = rect.y1; y < rect.y2; ++y) {
        const uint8_t *s = m_Samples + ((y - m_Y) * m_Width + (rect.x1 - m_X)) * m_Channels;
        uint8_t *d = destination.m_Samples +
                     ((y - destination.m_Y) * destination.m_Width + (rect.x1 - destination.m_X)) *
                         destination.m_Channels;
        if (m_Channels == destination.m_Channels) {
            std::memcpy(d, s, static_cast<size_t>(width * m_Channels));
            continue;
        }
        for (int64_t x = 0; x < width; ++x, s += m_Channels, d += destination.m_Channels) {
            int sum = 0;
            for (int32_t c = 0; c < sourceColors; ++c)
                sum += s[c];
            const auto color =
                static_cast<uint8_t>(sourceColors > 0 ? (sum + sourceColors / 2) / sourceColors : 0);
            std::memset(d, color, static_cast<size_t>(destinationColors));
            d[destinationColors] = s[sourceColors];
        }
    }
}

void XPixelMap::Premultiply() {
    if (m_Channels == 1)
        return;
    const int32_t colors = m_Channels - 1;
    uint8_t *p = m_Samples;
    for (int64_t i = PixelCount(); i > 0; --i, p += m_Channels) {
        const int alpha = p[colors];
        for (int32_t c = 0; c < colors; ++c)
            p[c] = static_cast<uint8_t>(Mul255<int>(p[c], alpha));
    }
}

void XPixelMap::PremultiplyWithAlpha(int alpha) {
    const int scale = std::clamp(alpha, 0, 255);
    const int32_t colors = m_Channels - 1;
    uint8_t *p = m_Samples;
    for (int64_t i = PixelCount(); i > 0; --i, p += m_Channels) {
        const int newAlpha = Mul255<int>(p[colors], scale);
        for (int32_t c = 0; c < colors; ++c)
            p[c] = static_cast<uint8_t>(Mul255<int>(p[c], newAlpha));
        p[colors] = static_cast<uint8_t>(newAlpha);
    }
}

void XPixelMap::Unpremultiply() {
    if (m_Channels == 1)
        return;
    const int32_t colors = m_Channels - 1;
    uint8_t *p = m_Samples;
    for (int64_t i = PixelCount(); i > 0; --i, p += m_Channels) {
        const int alpha = p[colors];
        const int factor = alpha ? 65280 / alpha : 0;
        for (int32_t c = 0; c < colors; ++c)
            p[c] = static_cast<uint8_t>(std::min(255, (p[c] * factor) >> 8));
    }
}

void XPixelMap::InvertColors() {
    XIntRect all = GetBounds();
    InvertColorsInRect(all);
}

void XPixelMap::InvertAlpha() {
    uint8_t *p = m_Samples + m_Channels - 1;
    for (int64_t i = PixelCount(); i > 0; --i, p += m_Channels)
        *p = static_cast<uint8_t>(255 - *p);
}

void XPixelMap::InvertColorsInRect(const XIntRect &rect) {
    const int64_t x1 = std::clamp<int64_t>(int64_t{rect.x1} - m_X, 0, m_Width);
    const int64_t x2 = std::clamp<int64_t>(int64_t{rect.x2} - m_X, 0, m_Width);
    const int64_t y1 = std::clamp<int64_t>(int64_t{rect.y1} - m_Y, 0, m_Height);
    const int64_t y2 = std::clamp<int64_t>(int64_t{rect.y2} - m_Y, 0, m_Height);
    const int32_t colors = m_Channels - 1;
    for (int64_t y = y1; y < y2; ++y) {
        uint8_t *p = m_Samples + (y * m_Width + x1) * m_Channels;
        for (int64_t x = x1; x < x2; ++x, p += m_Channels)
            for (int32_t c = 0; c < colors; ++c)
                p[c] = static_cast<uint8_t>(255 - p[c]);
    }
}

void XPixelMap::ApplyGamma(float gamma) {
    uint8_t table[256];
    for (int i = 0; i < 256; ++i) {
        const float v = std::pow(static_cast<float>(i) / 255.0f, gamma) * 255.0f;
        table[i] = static_cast<uint8_t>(std::clamp<int64_t>(Truncate(v), 0, 255));
    }
    const int32_t colors = m_Channels - 1;
    uint8_t *p = m_Samples;
    for (int64_t i = PixelCount(); i > 0; --i, p += m_Channels)
        for (int32_t c = 0; c < colors; ++c)
            p[c] = table[p[c]];
}

XPixelMap *XPixelMap::AlphaFromGray(int luminosity) const {
    XASSERT(m_Channels == 2);
    auto map = std::make_unique<XPixelMap>(nullptr, GetBounds(), nullptr);
    const uint8_t *s = m_Samples + (luminosity ? 0 : 1);
    uint8_t *d = map->m_Samples;
    for (int64_t i = PixelCount(); i > 0; --i, s += 2)
        *d++ = *s;
    return map.release();
}

void XPixelMap::Subsample(int run, int n) {
    if (!run || n <= 0)
        return;
    // Blocks larger than the map hold the same pixels as the smallest block covering it.
    int shift = 0;
    while (shift < n && (int64_t{1} << shift) < std::max(m_Width, m_Height))
        ++shift;
    const int64_t size = int64_t{1} << shift;
    const int32_t newWidth = static_cast<int32_t>((m_Width + size - 1) >> shift);
    const int32_t newHeight = static_cast<int32_t>((m_Height + size - 1) >> shift);
    OwnedSamples target = AllocateSamples(newWidth, newHeight, m_Channels);
    uint8_t *out = target.get();
    for (int64_t by = 0; by < newHeight; ++by) {
        const int64_t rows = std::min(size, m_Height - by * size);
        for (int64_t bx = 0; bx < newWidth; ++bx) {
            const int64_t columns = std::min(size, m_Width - bx * size);
            for (int32_t c = 0; c < m_Channels; ++c) {
                int64_t sum = 0;
                for (int64_t y = 0; y < rows; ++y) {
                    const uint8_t *p = m_Samples + ((by * size + y) * m_Width + bx * size) * m_Channels + c;
                    for (int64_t x = 0; x < columns; ++x, p += m_Channels)
                        sum += *p;
                }
                const bool full = rows == size && columns == size;
                *out++ = static_cast<uint8_t>(full ? sum >> (2 * shift) : sum / (rows * columns));
            }
        }
    }
    if (m_OwnsSamples)
        std::free(m_Samples);
    m_Samples = target.release();
    m_OwnsSamples = 1;
    m_Width = newWidth;
    m_Height = newHeight;
}

void XPixelMap::DecodeRange(const float *decode) {
    const int32_t colors = m_Channels - 1;
    std::vector<int64_t> low(static_cast<size_t>(colors));
    std::vector<int64_t> high(static_cast<size_t>(colors));
    bool identity = true;
    for (int32_t c = 0; c < colors; ++c) {
        low[c] = Truncate(decode[2 * c] * 255.0f);
        high[c] = Truncate(decode[2 * c + 1] * 255.0f);
        identity = identity && low[c] == 0 && high[c] == 255;
    }
    if (identity)
        return;
    uint8_t *p = m_Samples;
    for (int64_t i = PixelCount(); i > 0; --i, p += m_Channels)
        for (int32_t c = 0; c < colors; ++c)
            p[c] = static_cast<uint8_t>(
                std::clamp<int64_t>(Mul255<int64_t>(p[c], high[c] - low[c]) + low[c], 0, 255));
}

void XPixelMap::DecodeRangeScaled(const float *decode, int maximum) {
    if (maximum <= 0)
        return;
    const int32_t colors = m_Channels - 1;
    std::vector<int64_t> low(static_cast<size_t>(colors));
    std::vector<int64_t> slope(static_cast<size_t>(colors));
    bool identity = true;
    for (int32_t c = 0; c < colors; ++c) {
        low[c] = Truncate(decode[2 * c] * 256.0f);
        const int64_t high = Truncate(decode[2 * c + 1] * 256.0f);
        slope[c] = (high - low[c]) / maximum;
        identity = identity && low[c] == 0 && high == int64_t{256} * maximum;
    }
    if (identity)
        return;
    uint8_t *p = m_Samples;
    for (int64_t i = PixelCount(); i > 0; --i, p += m_Channels) {
        for (int32_t c = 0; c < colors; ++c) {
            const int64_t value = slope[c] * p[c] + low[c];
            p[c] = static_cast<uint8_t>(value < 256 ? 0 : value >= 65280 ? 255 : value >> 8);
        }
    }
}
