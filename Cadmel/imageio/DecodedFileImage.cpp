#include "imageio/DecodedFileImage.h"

#include "XException.h"
#include "color/XDeviceColorSpaces.h"
#include "pixmap/Div255.h"
#include "pixmap/XPixelBudgetCheck.h"
#include "pixmap/XPixelMap.h"

ImageRaster DecodedFileImage::Raster() const {
    ImageRaster raster;
    raster.width = width;
    raster.height = height;
    raster.samples = samples.data();
    raster.bytesPerRow = BytesPerRow();
    raster.alpha =
        hasAlpha && model != ImageColorModel::Gray ? ImageAlpha::PremultipliedLast : ImageAlpha::None;
    raster.model = model;
    return raster;
}

void DecodedFileImage::Allocate() {
    if (model == ImageColorModel::Gray)
        hasAlpha = false;
    const int64_t bytes = XPixelBudgetCheck(width, height, BytesPerPixel(), kAllocationFailed);
    if (width <= 0 || height <= 0)
        XThrow(kAllocationFailed);
    samples.assign(static_cast<size_t>(bytes), 0);
}

void DecodedFileImage::PremultiplyAlpha() {
    if (!hasAlpha || model == ImageColorModel::Gray)
        return;
    const int channels = BytesPerPixel();
    for (size_t i = 0; i + static_cast<size_t>(channels) <= samples.size();
         i += static_cast<size_t>(channels)) {
        const int alpha = samples[i + static_cast<size_t>(channels) - 1];
        for (size_t c = 0; c + 1 < static_cast<size_t>(channels); ++c)
            samples[i + c] = static_cast<uint8_t>(Mul255<int>(samples[i + c], alpha));
    }
}

DecodedFileImage FileImageFromPixelMap(const XPixelMap &map, bool keepAlpha) {
    DecodedFileImage image;
    image.width = map.m_Width;
    image.height = map.m_Height;
    image.resolutionX = map.m_XResolution;
    image.resolutionY = map.m_YResolution;
    // Palette maps are tagged BGR but hold their samples in palette order, red first.
    const bool palette = map.m_ColorSpace == GetDeviceBGR();
    const bool gray = map.m_ColorSpace == GetDeviceGray();
    if (map.m_ColorSpace == GetDeviceCMYK())
        image.model = ImageColorModel::CMYK;
    else if (gray && !keepAlpha)
        image.model = ImageColorModel::Gray;
    else if (gray || palette || map.m_ColorSpace == GetDeviceRGB())
        image.model = ImageColorModel::RGB;
    else
        XThrow(kImageFileDamaged);
    image.hasAlpha = keepAlpha && image.model == ImageColorModel::RGB;
    image.Allocate();
    const int in = map.m_Channels;
    const int out = image.BytesPerPixel();
    const int colors = in - 1;
    const size_t pixels = static_cast<size_t>(image.width) * static_cast<size_t>(image.height);
    const uint8_t *source = map.m_Samples;
    uint8_t *target = image.samples.data();
    for (size_t i = 0; i < pixels; ++i, source += in, target += out) {
        if (gray && image.model == ImageColorModel::RGB) {
            target[0] = target[1] = target[2] = source[0];
        } else {
            for (int c = 0; c < colors && c < out; ++c)
                target[c] = source[c];
        }
        if (image.hasAlpha)
            target[3] = source[colors];
    }
    return image;
}
