#include "imaging/ARGBImage.h"

#include "XException.h"
#include "color/XICCProfileRegistry.h"
#include "pixmap/XPixelBudgetCheck.h"

#include <lcms2.h>

#include <algorithm>

namespace {

constexpr int32_t kCairoMaxSide = 32767;

// A cached transform of the registry between its bundled profiles; throws kAllocationFailed when lcms
// cannot make it.
cmsHTRANSFORM Transform(XICCProfileRegistry &registry, cmsHPROFILE from, cmsUInt32Number fromFormat,
                        cmsHPROFILE to, cmsUInt32Number toFormat) {
    cmsHTRANSFORM transform = from && to ? registry.GetTransform(from, fromFormat, to, toFormat) : nullptr;
    if (!transform)
        XThrow(kAllocationFailed);
    return transform;
}

uint32_t Pack(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    return a << 24 | r << 16 | g << 8 | b;
}

} // namespace

void ARGBImage::Allocate(int32_t newWidth, int32_t newHeight) {
    if (newWidth <= 0 || newHeight <= 0 || newWidth > kCairoMaxSide || newHeight > kCairoMaxSide)
        XThrow(kAllocationFailed);
    XPixelBudgetCheck(newWidth, newHeight, 4, kAllocationFailed);
    width = newWidth;
    height = newHeight;
    pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
}

ARGBImage ARGBImageFromFileImage(const DecodedFileImage &image) {
    ARGBImage out;
    out.Allocate(image.width, image.height);
    const size_t count = out.pixels.size();
    const uint8_t *s = image.samples.data();
    switch (image.model) {
    case ImageColorModel::Gray:
        for (size_t i = 0; i < count; ++i)
            out.pixels[i] = Pack(255, s[i], s[i], s[i]);
        break;
    case ImageColorModel::CMYK: {
        auto registry = XICCProfileRegistry::GetInstance();
        cmsHTRANSFORM transform =
            Transform(*registry, registry->GetCMYKProfile(), image.hasAlpha ? TYPE_CMYKA_8 : TYPE_CMYK_8,
                      registry->GetSRGBProfile(), TYPE_RGB_8);
        std::vector<uint8_t> row(static_cast<size_t>(image.width) * 3);
        for (int32_t y = 0; y < image.height; ++y) {
            const uint8_t *samples = s + image.BytesPerRow() * y;
            cmsDoTransform(transform, samples, row.data(), static_cast<cmsUInt32Number>(image.width));
            uint32_t *target = out.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(image.width);
            for (int32_t x = 0; x < image.width; ++x) {
                // Premultiplied ink is the colour over white: taking the white away premultiplies it.
                const int a = image.hasAlpha ? samples[5 * x + 4] : 255;
                const auto premultiplied = [a](int c) {
                    return static_cast<uint32_t>(std::max(0, c - (255 - a)));
                };
                target[x] = Pack(static_cast<uint32_t>(a), premultiplied(row[3 * x]),
                                 premultiplied(row[3 * x + 1]), premultiplied(row[3 * x + 2]));
            }
        }
        break;
    }
    default:
        if (image.hasAlpha)
            for (size_t i = 0; i < count; ++i, s += 4)
                out.pixels[i] = Pack(s[3], s[0], s[1], s[2]);
        else
            for (size_t i = 0; i < count; ++i, s += 3)
                out.pixels[i] = Pack(255, s[0], s[1], s[2]);
        break;
    }
    return out;
}

DecodedFileImage FileImageFromARGBImage(const ARGBImage &canvas, ImageColorModel model, bool keepAlpha) {
    DecodedFileImage image;
    image.width = canvas.width;
    image.height = canvas.height;
    image.model = model;
    image.hasAlpha = keepAlpha && model == ImageColorModel::RGB;
    image.Allocate();
    const size_t count = canvas.pixels.size();
    uint8_t *t = image.samples.data();
    if (image.hasAlpha) {
        for (size_t i = 0; i < count; ++i, t += 4) {
            const uint32_t p = canvas.pixels[i];
            t[0] = static_cast<uint8_t>(p >> 16);
            t[1] = static_cast<uint8_t>(p >> 8);
            t[2] = static_cast<uint8_t>(p);
            t[3] = static_cast<uint8_t>(p >> 24);
        }
        return image;
    }
    // Composited over white: premultiplied colour plus the white that shows through.
    std::vector<uint8_t> rgb(model == ImageColorModel::RGB ? 0 : count * 3);
    uint8_t *flat = model == ImageColorModel::RGB ? t : rgb.data();
    for (size_t i = 0; i < count; ++i, flat += 3) {
        const uint32_t p = canvas.pixels[i];
        const uint32_t white = 255 - (p >> 24);
        flat[0] = static_cast<uint8_t>(((p >> 16) & 0xFF) + white);
        flat[1] = static_cast<uint8_t>(((p >> 8) & 0xFF) + white);
        flat[2] = static_cast<uint8_t>((p & 0xFF) + white);
    }
    if (model != ImageColorModel::RGB) {
        auto registry = XICCProfileRegistry::GetInstance();
        const bool gray = model == ImageColorModel::Gray;
        cmsHTRANSFORM transform = Transform(*registry, registry->GetSRGBProfile(), TYPE_RGB_8,
                                            gray ? registry->GetGrayProfile() : registry->GetCMYKProfile(),
                                            gray ? TYPE_GRAY_8 : TYPE_CMYK_8);
        for (int32_t y = 0; y < image.height; ++y)
            cmsDoTransform(transform, rgb.data() + static_cast<size_t>(y) * canvas.width * 3,
                           t + image.BytesPerRow() * y, static_cast<cmsUInt32Number>(canvas.width));
    }
    return image;
}
