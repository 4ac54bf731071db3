#include "image/DecodeXPSImage.h"

#include "XException.h"
#include "image/DecodeJPEGToPixelMap.h"
#include "image/DecodeJPEGXRToPixelMap.h"
#include "image/DecodeTIFFToPixelMap.h"
#include "image/XPNGDecoder.h"
#include "image/XXPSImage.h"
#include "pixmap/XPixelMap.h"

#include <cstring>
#include <memory>

namespace {

constexpr uint8_t kPNGSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

XPixelMap *DecodePixels(const uint8_t *bytes, int64_t length, int64_t maxPixels) {
    if (!bytes || length < 8)
        XThrow(kImageTooShort);
    if (bytes[0] == 0xFF && bytes[1] == 0xD8)
        return DecodeJPEGToPixelMap(bytes, length, maxPixels);
    if (std::memcmp(bytes, kPNGSignature, 8) == 0)
        return XPNGDecoder().DecodeToPixelMap(bytes, length, maxPixels);
    if (bytes[0] == 'I' && bytes[1] == 'I' && bytes[2] == 0xBC)
        return DecodeJPEGXRToPixelMap(bytes, length, maxPixels);
    if ((bytes[0] == 'I' && bytes[1] == 'I') || (bytes[0] == 'M' && bytes[1] == 'M'))
        return DecodeTIFFToPixelMap(bytes, length, maxPixels);
    XThrow(kImageUnknownFormat);
}

} // namespace

XXPSImage *DecodeXPSImage(const uint8_t *bytes, int64_t length, int64_t maxPixels) {
    XPixelMapPtr map(DecodePixels(bytes, length, maxPixels));
    auto image = std::make_unique<XXPSImage>();
    if (map) {
        image->m_Width = map->m_Width;
        image->m_Height = map->m_Height;
        image->m_XResolution = map->m_XResolution;
        image->m_YResolution = map->m_YResolution;
        image->SetColorSpace(map->m_ColorSpace);
        image->m_Pixmap = map.release();
    }
    return image.release();
}
