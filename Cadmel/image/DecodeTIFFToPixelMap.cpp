#include "image/DecodeTIFFToPixelMap.h"

#include "XException.h"
#include "color/XDeviceColorSpaces.h"
#include "pixmap/XPixelBudgetCheck.h"
#include "pixmap/XPixelMap.h"
#include "ByteOrder.h"

#include <bit>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <memory>

#include <tiffio.h>

namespace {

// The file as libtiff sees it: the caller's bytes and a read position.
struct MemoryFile {
    const uint8_t *data;
    uint64_t length;
    uint64_t position;
};

MemoryFile &FileOf(thandle_t handle) {
    return *static_cast<MemoryFile *>(handle);
}

// Whole reads only: a read that would pass the end reads nothing.
tmsize_t ReadProc(thandle_t handle, void *buffer, tmsize_t size) {
    MemoryFile &file = FileOf(handle);
    if (size < 0 || static_cast<uint64_t>(size) > file.length - file.position)
        return 0;
    std::memcpy(buffer, file.data + file.position, static_cast<size_t>(size));
    file.position += static_cast<uint64_t>(size);
    return size;
}

tmsize_t WriteProc(thandle_t, void *, tmsize_t) {
    return -1;
}

toff_t SeekProc(thandle_t handle, toff_t offset, int whence) {
    MemoryFile &file = FileOf(handle);
    const toff_t refused = static_cast<toff_t>(-1);
    uint64_t target = 0;
    switch (whence) {
    case SEEK_SET:
        if (offset > file.length)
            return refused;
        target = offset;
        break;
    case SEEK_CUR:
        // Backward moves arrive as offsets that wrap the sum.
        target = file.position + offset;
        if (target >= file.length)
            return refused;
        break;
    case SEEK_END:
        // A negative offset arrives as its unsigned form; it may not reach before the start.
        if (offset == 0) {
            target = file.length;
        } else {
            const uint64_t back = ~offset + 1;
            if ((offset >> 63) == 0 || back > file.length)
                return refused;
            target = file.length - back;
        }
        break;
    default:
        return refused;
    }
    file.position = target;
    return target;
}

int CloseProc(thandle_t) {
    return 0;
}

toff_t SizeProc(thandle_t handle) {
    return FileOf(handle).length;
}

int MapProc(thandle_t handle, void **base, toff_t *size) {
    MemoryFile &file = FileOf(handle);
    *base = const_cast<uint8_t *>(file.data);
    *size = file.length;
    return 1;
}

void UnmapProc(thandle_t, void *, toff_t) {}

// Errors and warnings of this handle are swallowed here and never reach libtiff's process-wide handlers.
int SilentHandler(TIFF *, void *, const char *, const char *, va_list) {
    return 1;
}

struct OptionsDeleter {
    void operator()(TIFFOpenOptions *options) const { TIFFOpenOptionsFree(options); }
};

struct TIFFCloser {
    void operator()(TIFF *tiff) const { TIFFClose(tiff); }
};

// A usable resolution in dots per inch, or 96.
double UsableResolution(float value) {
    return std::isfinite(value) && value > 0 ? value : 96.0;
}

} // namespace

XPixelMap *DecodeTIFFToPixelMap(const uint8_t *bytes, int64_t length, int64_t maxPixels) {
    if (!bytes || length <= 0)
        return nullptr;
    MemoryFile file{bytes, static_cast<uint64_t>(length), 0};
    std::unique_ptr<TIFFOpenOptions, OptionsDeleter> options(TIFFOpenOptionsAlloc());
    if (!options)
        return nullptr;
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), SilentHandler, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), SilentHandler, nullptr);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), kPixelBudgetMaxBytes);
    std::unique_ptr<TIFF, TIFFCloser> tiff(TIFFClientOpenExt("Cadmel-tiff", "r", &file, ReadProc, WriteProc,
                                                             SeekProc, CloseProc, SizeProc, MapProc,
                                                             UnmapProc, options.get()));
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
