#include "ImageRaster.h"

#include "pixmap/Div255.h"

bool ImageRaster::IsValid() const {
    return width > 0 && height > 0 && samples && bytesPerRow >= int64_t{width} * BytesPerPixel();
}

void ImageRaster::ReadRow(int32_t y, bool withAlpha, uint8_t *out) const {
    const uint8_t *p = samples + int64_t{y} * bytesPerRow;
    if (!HasAlpha()) {
        for (int32_t x = 0; x < width; ++x, p += 3, out += 3)
            out[0] = p[0], out[1] = p[1], out[2] = p[2];
        return;
    }
    for (int32_t x = 0; x < width; ++x, p += 4) {
        const int a = p[3];
        for (int i = 0; i < 3; ++i) {
            const int c = p[i];
            if (withAlpha && alpha == ImageAlpha::PremultipliedLast)
                *out++ = static_cast<uint8_t>(a == 0 ? 0 : c >= a ? 255 : (c * 255 + a / 2) / a);
            else if (!withAlpha && alpha == ImageAlpha::Last)
                *out++ = static_cast<uint8_t>(Div255(c * a));
            else
                *out++ = static_cast<uint8_t>(c);
        }
        if (withAlpha)
            *out++ = static_cast<uint8_t>(a);
    }
}
