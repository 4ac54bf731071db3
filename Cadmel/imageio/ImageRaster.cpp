/*
 * Checks a raster's shape and turns one of its rows into plain colour bytes, or colour followed by
 * straight alpha, for the encoders. Each row is read either from the row source or from `samples`
 * at y times bytesPerRow.
 */
#include "imageio/ImageRaster.h"

#include "pixmap/Div255.h"

#include <cstring>

bool ImageRaster::IsValid() const {
    if (width <= 0 || height <= 0 || (HasAlpha() && model == ImageColorModel::Gray))
        return false;
    // A row source skips the stride check. Otherwise each row must hold width times bytes per
    // pixel: 10 RGBA pixels need 40.
    return rows || (samples && bytesPerRow >= int64_t{width} * BytesPerPixel());
}

bool ImageRaster::ReadRow(int32_t y, bool withAlpha, uint8_t *out) const {
    const uint8_t *p = rows ? rows->Row(y) : samples + int64_t{y} * bytesPerRow;
    if (!p)
        return false;
    if (!HasAlpha()) {
        const size_t channels = static_cast<size_t>(ColorChannels());
        if (!withAlpha) {
            std::memcpy(out, p, static_cast<size_t>(width) * channels);
            return true;
        }
        for (int32_t x = 0; x < width; ++x, p += channels) {
            std::memcpy(out, p, channels);
            out[channels] = 255;
            out += channels + 1;
        }
        return true;
    }
    const int channels = ColorChannels();
    for (int32_t x = 0; x < width; ++x, p += channels + 1) {
        const int a = p[channels];
        for (int i = 0; i < channels; ++i) {
            const int c = p[i];
            // Premultiplied to straight, with rounding: c 100 and a 128 give (25500 + 64) / 128 =
            // 199. A c at or above a clamps to 255, and a zero alpha gives 0.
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
    return true;
}
