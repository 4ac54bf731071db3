#include "image/DecodeTIFFToPixelMap.h"

#include "ByteOrder.h"
#include "XException.h"
#include "color/XDeviceColorSpaces.h"
#include "image/TIFFMemoryFile.h"
#include "pixmap/XPixelBudgetCheck.h"
#include "pixmap/XPixelMap.h"

#include <bit>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <memory>

#include <tiffio.h>

namespace {

// A usable resolution in dots per inch, or 96.
double UsableResolution(float value) {
    return std::isfinite(value) && value > 0 ? value : 96.0;
}

} // namespace

XPixelMap *DecodeTIFFToPixelMap(const uint8_t *bytes, int64_t length, int64_t maxPixels) {
    if (!bytes || length <= 0)
        return nullptr;
    TIFFMemoryFile file{bytes, static_cast<uint64_t>(length), 0};
    const TIFFHandle tiff = OpenTIFFInMemory(file);
    if (!tiff)
        return nullptr;

    uint32_t width = 0;
    uint32_t height = 0;
    if (!TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width) ||
        !TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height) || width == 0 || height == 0 ||
        int64_t{width} * height > maxPixels)
        return nullptr;
    // Without resolution tags, or with a unit that is not absolute, the image keeps 96 dpi.
    float xResolution = 96;
    float yResolution = 96;
    uint16_t unit = RESUNIT_INCH;
    TIFFGetField(tiff.get(), TIFFTAG_XRESOLUTION, &xResolution);
    TIFFGetField(tiff.get(), TIFFTAG_YRESOLUTION, &yResolution);
    TIFFGetField(tiff.get(), TIFFTAG_RESOLUTIONUNIT, &unit);
    if (unit == RESUNIT_CENTIMETER) {
        xResolution *= 2.54f;
        yResolution *= 2.54f;
    } else if (unit != RESUNIT_INCH) {
        xResolution = 96;
        yResolution = 96;
    }

    XPixelMapPtr map;
    try {
        XPixelBudgetCheck(width, height, 4, kAllocationFailed);
        map.reset(new XPixelMap(GetDeviceRGB(), static_cast<int32_t>(width), static_cast<int32_t>(height),
                                nullptr));
    } catch (const XException &) {
        return nullptr;
    }
    auto *words = reinterpret_cast<uint32_t *>(map->m_Samples);
    if (!TIFFReadRGBAImageOriented(tiff.get(), width, height, words, ORIENTATION_TOPLEFT, 1))
        return nullptr;
    // libtiff packs R, G, B, A into bits 0-7, 8-15, 16-23, 24-31 of each word: byte order R, G, B, A in
    // memory only on little-endian machines.
    if constexpr (std::endian::native == std::endian::big) {
        const int64_t pixels = int64_t{width} * height;
        for (int64_t i = 0; i < pixels; ++i)
            StoreLittleEndian32(map->m_Samples + 4 * i, words[i]);
    }
    map->m_XResolution = UsableResolution(xResolution);
    map->m_YResolution = UsableResolution(yResolution);
    return map.release();
}
