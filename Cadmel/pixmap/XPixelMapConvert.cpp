#include "pixmap/XPixelMap.h"

#include "XAssert.h"
#include "color/XColorSpace.h"
#include "pixmap/Div255.h"

#include <algorithm>
#include <cstring>

namespace {

using Kind = int32_t;

// Runs `convert` (source pixel, destination pixel) over `count` pixels of the given sizes.
template <typename Convert>
void EachPixel(const uint8_t *s, int sourceChannels, uint8_t *d, int destinationChannels, int64_t count,
               Convert convert) {
    for (; count > 0; --count, s += sourceChannels, d += destinationChannels)
        convert(s, d);
}

uint8_t Byte(int v) {
    return static_cast<uint8_t>(v);
}

// A pixel of red, green, blue and alpha samples, red at `Red` and blue at 2 - Red (0 for RGB, 2 for BGR),
// into gray and alpha.
template <int Red> void RGBPixelToGray(const uint8_t *p, uint8_t *q) {
    q[0] = Byte((77 * p[Red] + 150 * p[1] + 28 * p[2 - Red] + 255) >> 8);
    q[1] = p[3];
}

// Likewise into CMYK and alpha, with full black generation.
template <int Red> void RGBPixelToCMYK(const uint8_t *p, uint8_t *q) {
    const int c = 255 - p[Red];
    const int m = 255 - p[1];
    const int y = 255 - p[2 - Red];
    const int k = std::min({c, m, y});
    q[0] = Byte(c - k);
    q[1] = Byte(m - k);
    q[2] = Byte(y - k);
    q[3] = Byte(k);
    q[4] = p[3];
}

} // namespace

void XPixelMap::ConvertPixelMap(const XPixelMap &source, XPixelMap &destination) {
    XColorSpace *ss = source.m_ColorSpace;
    XColorSpace *ds = destination.m_ColorSpace;
    XASSERT(ss && ds);
    XASSERT(source.m_Width == destination.m_Width && source.m_Height == destination.m_Height);
    XASSERT(source.m_Channels == ss->m_NComponents + 1 && destination.m_Channels == ds->m_NComponents + 1);

    if (source.m_LinkedMap)
        source.m_LinkedMap->Retain();
    if (destination.m_LinkedMap)
        destination.m_LinkedMap->Release();
    destination.m_LinkedMap = source.m_LinkedMap;
    destination.m_Interpolate = source.m_Interpolate;

    const uint8_t *s = source.m_Samples;
    uint8_t *d = destination.m_Samples;
    const int64_t n = source.PixelCount();
    const int sc = source.m_Channels;
    const int dc = destination.m_Channels;
    const Kind from = ss->m_Kind;
    const Kind to = ds->m_Kind;

    if (from == XColorSpace::kKindDeviceGray) {
        if (to == XColorSpace::kKindDeviceRGB || to == XColorSpace::kKindDeviceBGR)
            EachPixel(s, sc, d, dc, n, [](const uint8_t *p, uint8_t *q) {
                q[0] = q[1] = q[2] = p[0];
                q[3] = p[1];
            });
        else if (to == XColorSpace::kKindDeviceCMYK)
            EachPixel(s, sc, d, dc, n, [](const uint8_t *p, uint8_t *q) {
                q[0] = q[1] = q[2] = 0;
                q[3] = Byte(255 - p[0]);
                q[4] = p[1];
            });
    } else if (from == XColorSpace::kKindDeviceRGB) {
        if (to == XColorSpace::kKindDeviceGray)
            EachPixel(s, sc, d, dc, n, RGBPixelToGray<0>);
        else if (to == XColorSpace::kKindDeviceBGR)
            EachPixel(s, sc, d, dc, n, [](const uint8_t *p, uint8_t *q) {
                const uint8_t r = p[0];
                q[0] = p[2];
                q[1] = p[1];
                q[2] = r;
                q[3] = p[3];
            });
        else if (to == XColorSpace::kKindDeviceCMYK)
            EachPixel(s, sc, d, dc, n, RGBPixelToCMYK<0>);
        else if (to == XColorSpace::kKindDeviceRGB)
            std::memmove(d, s, static_cast<size_t>(source.SampleCount()));
    } else if (from == XColorSpace::kKindDeviceBGR) {
        if (to == XColorSpace::kKindDeviceGray)
            EachPixel(s, sc, d, dc, n, RGBPixelToGray<2>);
        else if (to == XColorSpace::kKindDeviceRGB)
            std::memmove(d, s, static_cast<size_t>(source.SampleCount()));
        else if (to == XColorSpace::kKindDeviceCMYK)
            EachPixel(s, sc, d, dc, n, RGBPixelToCMYK<2>);
    } else if (from == XColorSpace::kKindDeviceCMYK) {
        if (to == XColorSpace::kKindDeviceGray)
            EachPixel(s, sc, d, dc, n, [](const uint8_t *p, uint8_t *q) {
                const int v = Mul255(int{p[0]}, 77) + Mul255(int{p[1]}, 150) + Mul255(int{p[2]}, 28) + p[3];
                q[0] = Byte(v < 255 ? 255 - v : 0);
                q[1] = p[4];
            });
        else if (to == XColorSpace::kKindDeviceBGR)
            EachPixel(s, sc, d, dc, n, [](const uint8_t *p, uint8_t *q) {
                q[0] = Byte(255 - std::min(255, p[2] + p[3]));
                q[1] = Byte(255 - std::min(255, p[1] + p[3]));
                q[2] = Byte(255 - std::min(255, p[0] + p[3]));
                q[3] = p[4];
            });
        else if (to == XColorSpace::kKindDeviceRGB)
            ss->ConvertPixels(s, ds, d, n);
    }
}
