#include "image/TIFFMemoryFile.h"

#include "pixmap/XPixelBudgetCheck.h"

#include <cstdarg>
#include <cstring>

namespace {

TIFFMemoryFile &FileOf(thandle_t handle) {
    return *static_cast<TIFFMemoryFile *>(handle);
}

// Whole reads only: a read that would pass the end reads nothing.
tmsize_t ReadProc(thandle_t handle, void *buffer, tmsize_t size) {
    TIFFMemoryFile &file = FileOf(handle);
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
    TIFFMemoryFile &file = FileOf(handle);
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
    TIFFMemoryFile &file = FileOf(handle);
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

} // namespace

void TIFFCloser::operator()(TIFF *tiff) const {
    TIFFClose(tiff);
}

TIFFHandle OpenTIFFInMemory(TIFFMemoryFile &file) {
    std::unique_ptr<TIFFOpenOptions, OptionsDeleter> options(TIFFOpenOptionsAlloc());
    if (!options)
        return nullptr;
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), SilentHandler, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), SilentHandler, nullptr);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), kPixelBudgetMaxBytes);
    return TIFFHandle(TIFFClientOpenExt("Cadmel-tiff", "r", &file, ReadProc, WriteProc, SeekProc, CloseProc,
                                        SizeProc, MapProc, UnmapProc, options.get()));
}
