#include "XDrawAffine.h"

#include "XAssert.h"
#include "geometry/XRect.h"
#include "pixmap/Div255.h"
#include "pixmap/XPixelMap.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Tolerance of the snapping of the image matrix.
constexpr double kPaintGridFitTolerance = 0.001;
// Fixed-point steps are kept within 32 bits and start positions well inside 64 bits, so that stepping
// across any destination cannot overflow.
constexpr double kMaxStep = 2147483647.0;
constexpr double kMaxStart = 1152921504606846976.0;

int Mul(int a, int b) {
    return Mul255(a, b);
}

// The area to paint and the inverse mapping from device pixels to image pixels in 16.16 fixed point.
struct PaintSetup {
    XPixelMap *dst;
    XPixelMap *shape;
    const XPixelMap *img;
    XIntRect area;
    int64_t u, v;   // at the centre of the area's top-left pixel
    int64_t fa, fb; // per pixel along a row
    int64_t fc, fd; // per row
};

int64_t FixedStep(double k) {
    const float single = static_cast<float>(std::clamp(k, -kMaxStep, kMaxStep));
    return static_cast<int64_t>(std::clamp(double(single) * 65536, -kMaxStep, kMaxStep));
}

int64_t FixedStart(double v) {
    return static_cast<int64_t>(std::clamp(v, -kMaxStart, kMaxStart));
}

bool HasArea(const XIntRect &r) {
    return !r.IsInfinite() && r.x2 > r.x1 && r.y2 > r.y1;
}

bool SetUp(XPixelMap *dst, const XIntRect &scissor, XPixelMap *shape, const XPixelMap *img, const XMatrix &m,
           PaintSetup &s) {
    const double det = m.a * m.d - m.b * m.c;
    if (!m.IsFinite() || !std::isfinite(det) || !(std::fabs(det) > kXMatrixEpsilon))
        return false;
    XIntRect area = XRect::ToIntRect(XRect::Transform(m, XRect{0, 0, 1, 1}));
    area = XIntRect::Intersect(XIntRect::Intersect(area, scissor), dst->GetBounds());
    if (shape)
        area = XIntRect::Intersect(area, shape->GetBounds());
    if (!HasArea(area))
        return false;
    const XMatrix n(XMatrix::Invert(m), XMatrix::Scale(img->m_Width, img->m_Height));
    s = {dst, shape, img, area, 0, 0, FixedStep(n.a), FixedStep(n.b), FixedStep(n.c), FixedStep(n.d)};
    const double x0 = area.x1;
    const double y0 = area.y1;
    s.u = FixedStart(double(s.fa) * x0 + double(s.fc) * y0 + n.e * 65536 + double((s.fa + s.fc) >> 1));
    s.v = FixedStart(double(s.fb) * x0 + double(s.fd) * y0 + n.f * 65536 + double((s.fb + s.fd) >> 1));
    return true;
}

// Steps over the area's pixels and calls `paint` (destination pixel, shape byte, u, v) for every pixel
// whose centre falls inside the image; the shape pointer points at a scratch byte without a shape map.
template <class Paint> void PaintRows(const PaintSetup &s, Paint paint) {
    const int32_t channels = s.dst->m_Channels;
    const int64_t w = s.img->m_Width;
    const int64_t h = s.img->m_Height;
    const int32_t count = s.area.x2 - s.area.x1;
    uint8_t scratch = 0;
    const int shapeStep = s.shape ? 1 : 0;
    int64_t rowU = s.u;
    int64_t rowV = s.v;
    for (int32_t y = s.area.y1; y < s.area.y2; ++y, rowU += s.fc, rowV += s.fd) {
        uint8_t *d = s.dst->PixelAt(s.area.x1, y);
        uint8_t *sh = s.shape ? s.shape->PixelAt(s.area.x1, y) : &scratch;
        int64_t u = rowU;
        int64_t v = rowV;
        for (int32_t x = 0; x < count; ++x, d += channels, sh += shapeStep, u += s.fa, v += s.fb) {
            if (u >= 0 && v >= 0 && (u >> 16) < w && (v >> 16) < h)
                paint(d, sh, u, v);
        }
    }
}

// Nearest sampling: the image pixel under (u, v).
template <int C> struct Nearest {
    const XPixelMap *img;
    const uint8_t *operator()(int64_t u, int64_t v, uint8_t *) const {
        return img->m_Samples + ((v >> 16) * img->m_Width + (u >> 16)) * C;
    }
};

// Bilinear sampling of the four pixels right of and below (u, v), blended by the 16-bit fractions.
template <int C> struct Bilinear {
    const XPixelMap *img;
    const uint8_t *operator()(int64_t u, int64_t v, uint8_t *out) const {
        const int64_t w = img->m_Width;
        const int64_t h = img->m_Height;
        const int64_t x0 = std::clamp<int64_t>(u >> 16, 0, w - 1);
        const int64_t x1 = std::clamp<int64_t>((u >> 16) + 1, 0, w - 1);
        const int64_t y0 = std::clamp<int64_t>(v >> 16, 0, h - 1);
        const int64_t y1 = std::clamp<int64_t>((v >> 16) + 1, 0, h - 1);
        const int fx = static_cast<int>(u & 0xFFFF);
        const int fy = static_cast<int>(v & 0xFFFF);
        const uint8_t *p00 = img->m_Samples + (y0 * w + x0) * C;
        const uint8_t *p10 = img->m_Samples + (y0 * w + x1) * C;
        const uint8_t *p01 = img->m_Samples + (y1 * w + x0) * C;
        const uint8_t *p11 = img->m_Samples + (y1 * w + x1) * C;
        for (int k = 0; k < C; ++k) {
            const int top = p00[k] + ((fx * (p10[k] - p00[k])) >> 16);
            const int bottom = p01[k] + ((fx * (p11[k] - p01[k])) >> 16);
            out[k] = static_cast<uint8_t>(top + (((bottom - top) * fy) >> 16));
        }
        return out;
    }
};

// An image of C channels onto a destination of C channels, opaque.
template <int C, class Sample> void PaintOpaque(const PaintSetup &s, Sample sample) {
    PaintRows(s, [&](uint8_t *d, uint8_t *sh, int64_t u, int64_t v) {
        uint8_t buffer[C];
        const uint8_t *p = sample(u, v, buffer);
        const int rest = 255 - p[C - 1];
        for (int k = 0; k < C; ++k)
            d[k] = static_cast<uint8_t>(p[k] + Mul(d[k], rest));
        *sh = static_cast<uint8_t>(p[C - 1] + Mul(*sh, rest));
    });
}

// An image of C channels onto a destination of C channels at constant alpha 1 to 254.
template <int C, class Sample> void PaintWithAlpha(const PaintSetup &s, Sample sample, int alpha) {
    PaintRows(s, [&](uint8_t *d, uint8_t *sh, int64_t u, int64_t v) {
        uint8_t buffer[C];
        const uint8_t *p = sample(u, v, buffer);
        const int a = Mul(alpha, p[C - 1]);
        for (int k = 0; k < C - 1; ++k)
            d[k] = static_cast<uint8_t>(Mul(alpha, p[k]) + Mul(d[k], 255 - a));
        d[C - 1] = static_cast<uint8_t>(a + Mul(d[C - 1], 255 - a));
        *sh = static_cast<uint8_t>(a + Mul(*sh, 255 - a));
    });
}

// A gray-and-alpha image onto a four-channel destination.
template <class Sample> void PaintGrayToRGBA(const PaintSetup &s, Sample sample, int alpha) {
    PaintRows(s, [&](uint8_t *d, uint8_t *sh, int64_t u, int64_t v) {
        uint8_t buffer[2];
        const uint8_t *p = sample(u, v, buffer);
        const int a = alpha >= 255 ? p[1] : Mul(alpha, p[1]);
        const int g = alpha >= 255 ? p[0] : Mul(alpha, p[0]);
        for (int k = 0; k < 3; ++k)
            d[k] = static_cast<uint8_t>(g + Mul(d[k], 255 - a));
        d[3] = static_cast<uint8_t>(a + Mul(d[3], 255 - a));
        *sh = static_cast<uint8_t>(a + Mul(*sh, 255 - a));
    });
}

// `color` (C - 1 components and an alpha) filled through a one-channel mask onto C channels. Both the
// mask value and the colour's alpha are brought to 0..256, so that an opaque colour through a full mask
// gives the colour exactly.
template <int C, class Sample>
void PaintColorThroughMask(const PaintSetup &s, Sample sample, const uint8_t *color) {
    const int colorAlpha = color[C - 1] + (color[C - 1] >> 7);
    PaintRows(s, [&](uint8_t *d, uint8_t *sh, int64_t u, int64_t v) {
        uint8_t buffer[1];
        const int m = *sample(u, v, buffer);
        const int k = (colorAlpha * (m + (m >> 7))) >> 8;
        for (int i = 0; i < C - 1; ++i)
            d[i] = static_cast<uint8_t>(d[i] + ((k * (color[i] - d[i])) >> 8));
        d[C - 1] = static_cast<uint8_t>(d[C - 1] + ((k * (255 - d[C - 1])) >> 8));
        *sh = static_cast<uint8_t>(*sh + ((k * (255 - *sh)) >> 8));
    });
}

template <int C> void PaintAffineNearest(const PaintSetup &s, int alpha) {
    if (alpha >= 255)
        PaintOpaque<C>(s, Nearest<C>{s.img});
    else
        PaintWithAlpha<C>(s, Nearest<C>{s.img}, alpha);
}

template <int C> void PaintAffineBilinear(const PaintSetup &s, int alpha) {
    if (alpha >= 255)
        PaintOpaque<C>(s, Bilinear<C>{s.img});
    else
        PaintWithAlpha<C>(s, Bilinear<C>{s.img}, alpha);
}

void PaintAffineBilinearGrayToRGBA(const PaintSetup &s, int alpha) {
    PaintGrayToRGBA(s, Bilinear<2>{s.img}, alpha);
}

template <int C> void PaintAffineBilinearColor(const PaintSetup &s, const uint8_t *color) {
    PaintColorThroughMask<C>(s, Bilinear<1>{s.img}, color);
}

template <int C> void PaintSameChannels(const PaintSetup &s, bool bilinear, const uint8_t *color, int alpha) {
    if (color && bilinear)
        PaintAffineBilinearColor<C>(s, color);
    else if (color)
        PaintColorThroughMask<C>(s, Nearest<1>{s.img}, color);
    else if (bilinear)
        PaintAffineBilinear<C>(s, alpha);
    else
        PaintAffineNearest<C>(s, alpha);
}

// Bilinear for enlarged or turned images, nearest otherwise and for images without interpolation that
// grow more than twice.
bool UsesBilinear(const XMatrix &m, const XPixelMap &img) {
    const double sx = std::sqrt(m.a * m.a + m.b * m.b);
    const double sy = std::sqrt(m.c * m.c + m.d * m.d);
    const double w = img.m_Width;
    const double h = img.m_Height;
    const bool axisAligned = (std::fabs(m.b) < kXMatrixEpsilon && std::fabs(m.c) < kXMatrixEpsilon) ||
                             (std::fabs(m.a) < kXMatrixEpsilon && std::fabs(m.d) < kXMatrixEpsilon);
    bool bilinear = !axisAligned || sx > w || sy > h;
    if (!img.m_Interpolate && (sx > 2 * w || sy > 2 * h))
        bilinear = false;
    return bilinear;
}

} // namespace

void PaintImage(XPixelMap *dst, const XIntRect &scissor, XPixelMap *shape, const XPixelMap *img,
                const XMatrix &ctm, const uint8_t *color, int alpha) {
    const int dc = dst->GetChannels();
    const int ic = img->GetChannels();
    const bool grayToRGBA = dc == 4 && ic == 2;
    if (grayToRGBA)
        XASSERT(!color);
    XASSERT(color ? ic == 1 : dc == ic || grayToRGBA);
    if (shape)
        XASSERT(shape->GetChannels() == 1);
    if (!color && alpha <= 0)
        return;
    if (img->m_Width < 1 || img->m_Height < 1 || !img->m_Samples || !dst->m_Samples)
        return;
    XMatrix m = ctm;
    XMatrix::GridFit(m, kPaintGridFitTolerance);
    const bool bilinear = UsesBilinear(m, *img);
    PaintSetup s;
    if (!SetUp(dst, scissor, shape, img, m, s))
        return;
    alpha = std::min(alpha, 255);
    if (grayToRGBA) {
        if (bilinear)
            PaintAffineBilinearGrayToRGBA(s, alpha);
        else
            PaintGrayToRGBA(s, Nearest<2>{img}, alpha);
        return;
    }
    switch (dc) {
    case 1:
        return PaintSameChannels<1>(s, bilinear, color, alpha);
    case 2:
        return PaintSameChannels<2>(s, bilinear, color, alpha);
    case 3:
        return PaintSameChannels<3>(s, bilinear, color, alpha);
    case 4:
        return PaintSameChannels<4>(s, bilinear, color, alpha);
    case 5:
        return PaintSameChannels<5>(s, bilinear, color, alpha);
    default:
        XASSERT(dc >= 1 && dc <= 5);
    }
}

void XPaintImage(XPixelMap *dst, const XIntRect &scissor, XPixelMap *shape, const XPixelMap *img,
                 const XMatrix &ctm, int alpha) {
    XASSERT(dst->GetChannels() == img->GetChannels() || (dst->GetChannels() == 4 && img->GetChannels() == 2));
    PaintImage(dst, scissor, shape, img, ctm, nullptr, alpha);
}

void XPaintImageWithColor(XPixelMap *dst, const XIntRect &scissor, XPixelMap *shape, const XPixelMap *img,
                          const XMatrix &ctm, const uint8_t *color) {
    XASSERT(img->GetChannels() == 1);
    PaintImage(dst, scissor, shape, img, ctm, color, 255);
}
