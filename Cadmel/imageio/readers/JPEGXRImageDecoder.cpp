#include "imageio/readers/ImageDecoders.h"

#include "XException.h"
#include "image/DecodeJPEGXRToPixelMap.h"
#include "imageio/DecodedFileImage.h"
#include "pixmap/XPixelMap.h"

namespace {

// Whether any pixel of the map (alpha last) is not opaque.
bool HasTransparency(const XPixelMap &map) {
    const int64_t channels = map.m_Channels;
    const int64_t count = int64_t{map.m_Width} * map.m_Height * channels;
    for (int64_t i = channels - 1; i < count; i += channels)
        if (map.m_Samples[i] != 255)
            return true;
    return false;
}

} // namespace

DecodedFileImage DecodeJPEGXRImage(const uint8_t *bytes, size_t length) {
    const XPixelMapPtr map(DecodeJPEGXRToPixelMap(bytes, static_cast<int64_t>(length)));
    if (!map)
        XThrow(kImageFileDamaged);
    // The loader gives every map an alpha sample; only one that shows through is kept.
    return FileImageFromPixelMap(*map, HasTransparency(*map));
}
