#include "image/DecodeTIFFToPixelMap.h"

#include "ByteOrder.h"
#include "XException.h"
#include "color/XDeviceColorSpaces.h"
#include "image/TIFFMemoryFile.h"
#include "pixmap/XPixelBudgetCheck.h"
#include "pixmap/XPixelMap.h"
#include "pixmap/XPixelRowReducer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include <tiffio.h>

namespace {

// Bytes of RGBA words one band of rows read at a time may take.
constexpr int64_t kBandBytes = int64_t{16} << 20;

// A reading through libtiff's RGBA interface, ended on every way out.
struct RGBAReading {
    TIFFRGBAImage image{};
    bool begun = false;
    ~RGBAReading() {
        if (begun)
            TIFFRGBAImageEnd(&image);
    }
};

// Rows read at a time: whole strips or tiles when some fit in kBandBytes (libtiff decodes a strip from
// its start for every band that begins inside it), otherwise a multiple of 16 rows (whole chroma blocks).
int64_t BandRows(TIFF *tiff, uint32_t width, uint32_t height) {
    const int64_t fitting = std::max<int64_t>(16, kBandBytes / (4 * int64_t{width}) / 16 * 16);
    uint32_t unit = 0;
    if (TIFFIsTiled(tiff))
        TIFFGetField(tiff, TIFFTAG_TILELENGTH, &unit);
    else
        TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &unit);
    const int64_t rows = unit > 0 && unit <= fitting ? fitting / unit * unit : fitting;
    return std::min<int64_t>(rows, height);
}

// Flips the map as libtiff turns the file's orientation into the top-left one.
void TurnUpright(XPixelMap &map, uint16_t orientation) {
    const bool vertical = orientation == ORIENTATION_BOTLEFT || orientation == ORIENTATION_BOTRIGHT ||
                          orientation == ORIENTATION_LEFTBOT || orientation == ORIENTATION_RIGHTBOT;
    const bool horizontal = orientation == ORIENTATION_TOPRIGHT || orientation == ORIENTATION_BOTRIGHT ||
                            orientation == ORIENTATION_RIGHTTOP || orientation == ORIENTATION_RIGHTBOT;
    const int64_t rowBytes = int64_t{map.m_Width} * map.m_Channels;
    if (vertical) {
        for (int64_t top = 0, bottom = map.m_Height - 1; top < bottom; ++top, --bottom)
            std::swap_ranges(map.m_Samples + top * rowBytes, map.m_Samples + (top + 1) * rowBytes,
                             map.m_Samples + bottom * rowBytes);
    }
    if (horizontal) {
        for (int64_t y = 0; y < map.m_Height; ++y) {
            uint32_t *row = reinterpret_cast<uint32_t *>(map.m_Samples + y * rowBytes);
            std::reverse(row, row + map.m_Width);
        }
    }
}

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
        !TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height) || width == 0 || height == 0)
        return nullptr;
    XPixelBudgetCheck(width, height, 1, kAllocationFailed);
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

    char message[1024];
    if (!TIFFRGBAImageOK(tiff.get(), message))
        return nullptr;
    RGBAReading reading;
    if (!TIFFRGBAImageBegin(&reading.image, tiff.get(), 1, message))
        return nullptr;
    reading.begun = true;
    // Rows in the order the file stores them; the reduced map is turned upright afterwards.
    const uint16_t orientation = reading.image.orientation;
    reading.image.req_orientation = orientation;

    std::unique_ptr<XPixelRowReducer> reducer;
    std::vector<uint32_t> band;
    const int64_t rows = BandRows(tiff.get(), width, height);
    try {
        const int32_t factor = XPixelRowReducer::FactorFor(width, height, maxPixels);
        reducer = std::make_unique<XPixelRowReducer>(GetDeviceRGB(), static_cast<int32_t>(width),
                                                     static_cast<int32_t>(height), factor, kAllocationFailed);
        band.resize(static_cast<size_t>(int64_t{width} * rows));
    } catch (const std::bad_alloc &) {
        XThrow(kAllocationFailed);
    }
    for (int64_t row = 0; row < height; row += rows) {
        const auto count = static_cast<uint32_t>(std::min<int64_t>(rows, height - row));
        reading.image.row_offset = static_cast<int>(row);
        reading.image.col_offset = 0;
        if (!TIFFRGBAImageGet(&reading.image, band.data(), width, count))
            return nullptr;
        for (uint32_t r = 0; r < count; ++r) {
            uint32_t *words = band.data() + int64_t{r} * width;
            // libtiff packs R, G, B, A into bits 0-7, 8-15, 16-23, 24-31 of each word: byte order R, G, B, A
            // in memory only on little-endian machines.
            if constexpr (std::endian::native == std::endian::big) {
                for (uint32_t x = 0; x < width; ++x)
                    StoreLittleEndian32(reinterpret_cast<uint8_t *>(words + x), words[x]);
            }
            reducer->AddRow(reinterpret_cast<const uint8_t *>(words));
        }
    }
    XPixelMapPtr map(reducer->Finish(UsableResolution(xResolution), UsableResolution(yResolution)));
    TurnUpright(*map, orientation);
    return map.release();
}
