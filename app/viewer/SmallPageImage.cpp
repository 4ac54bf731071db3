/*
 * Renders a PDF page into a small thumbnail sized by SmallPageImageSize: the page, rendered at a
 * resolution that fits that size, is drawn over a white swatch on a soft gray shadow. The shadow
 * is made by filling a float alpha plane with the swatch offset one pixel right and down, blurring
 * it with a separable Gaussian and turning it into premultiplied gray pixels.
 */
#include "viewer/SmallPageImage.h"

#include <QPainter>

#include <poppler-qt6.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr double kShadowGray = 0.3;
constexpr double kShadowAlpha = 0.8;
constexpr int kShadowBlurRadius = 10;

// Blurs an alpha plane of width w in place with a Gaussian of the given standard deviation.
void GaussianBlur(std::vector<float> &plane, int w, int h, double sigma) {
    // The kernel spans 3 sigma each side: for sigma 5 that is 15, giving 31 weights normalised to
    // sum 1. A horizontal pass goes into `pass` and a vertical pass writes back into `plane`;
    // samples beyond the plane's edges are skipped, so they count as zero.
    const int reach = int(std::ceil(3 * sigma));
    std::vector<float> kernel(size_t(2 * reach + 1));
    float sum = 0;
    for (int i = -reach; i <= reach; ++i)
        sum += kernel[size_t(i + reach)] = float(std::exp(-(i * i) / (2 * sigma * sigma)));
    for (float &weight : kernel)
        weight /= sum;
    std::vector<float> pass(plane.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float value = 0;
            for (int i = -reach; i <= reach; ++i)
                if (x + i >= 0 && x + i < w)
                    value += kernel[size_t(i + reach)] * plane[size_t(y * w + x + i)];
            pass[size_t(y * w + x)] = value;
        }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float value = 0;
            for (int i = -reach; i <= reach; ++i)
                if (y + i >= 0 && y + i < h)
                    value += kernel[size_t(i + reach)] * pass[size_t((y + i) * w + x)];
            plane[size_t(y * w + x)] = value;
        }
}

// The shadow the swatch casts one pixel right and one down, blurred, in the shadow's gray.
QImage SwatchShadow(QSize size, const QRect &swatch) {
    // With a blur radius of 10 (sigma 5) the pad is 15. The plane is larger than the image by the
    // pad on every side, so the blur has room around the swatch, and only the inner area is copied
    // out.
    const int pad = int(std::ceil(3 * kShadowBlurRadius / 2.0));
    const int w = size.width() + 2 * pad, h = size.height() + 2 * pad;
    std::vector<float> plane(size_t(w) * size_t(h), 0.0f);
    const QRect cast = swatch.translated(1 + pad, 1 + pad);
    for (int y = cast.top(); y <= cast.bottom(); ++y)
        for (int x = cast.left(); x <= cast.right(); ++x)
            plane[size_t(y * w + x)] = 1;
    GaussianBlur(plane, w, h, kShadowBlurRadius / 2.0);
    QImage shadow(size, QImage::Format_ARGB32_Premultiplied);
    const int gray = int(std::lround(255 * kShadowGray));
    for (int y = 0; y < size.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(shadow.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            // The alpha is 255 × 0.8 times the blurred coverage, clamped to 0–255; the gray is 255
            // × kShadowGray rounded. qPremultiply gives the pixels the form
            // Format_ARGB32_Premultiplied expects.
            const int alpha = int(std::lround(255 * kShadowAlpha * plane[size_t((y + pad) * w + x + pad)]));
            row[x] = qPremultiply(qRgba(gray, gray, gray, std::clamp(alpha, 0, 255)));
        }
    }
    return shadow;
}

} // namespace

// Example: an A4 page of 595 × 842 points has aspect 0.707, so it is 45 × 0.707 + 2 ≈ 33.8, that
// is 34 wide, and 47 high. A square page gives 47 × 47.
QSize SmallPageImageSize(QSizeF page) {
    const double aspect = page.width() / page.height();
    if (aspect > 1)
        return {47, int(std::lround(45 / aspect + 2))};
    return {int(std::lround(45 * aspect + 2)), 47};
}

QImage SmallPageImage(const Poppler::Page &page) {
    const QSizeF points = page.pageSizeF();
    // The negated comparisons also reject NaN sizes and keep the later divisions by width and
    // height away from zero.
    if (!(points.width() > 0) || !(points.height() > 0))
        return {};
    const QSize size = SmallPageImageSize(points);
    // Points are 1/72 inch, so 72 × pixels / points gives the dpi that renders the page exactly at
    // the small size; for A4 at 34 pixels wide that is about 4.1 dpi.
    const double dpiX = 72.0 * size.width() / points.width(), dpiY = 72.0 * size.height() / points.height();
    const QImage picture = page.renderToImage(dpiX, dpiY);
    if (picture.isNull())
        return {};
    const QRect swatch(1, 1, size.width() - 2, size.height() - 2);
    QImage image = SwatchShadow(size, swatch);
    QPainter painter(&image);
    painter.fillRect(swatch, Qt::white);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The rendered page is scaled smoothly into the whole image rectangle.
    painter.drawImage(QRect(QPoint(0, 0), size), picture);
    return image;
}
