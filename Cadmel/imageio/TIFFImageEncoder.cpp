/*
 * Writes a raster as an 8-bit, top-left, contiguous TIFF through libtiff's client callbacks, which
 * route reads, writes, seeks and size queries to the caller's sink. Encode opens libtiff with
 * error and warning handlers bound to an Output, writes the tags, then feeds the rows from ReadRow
 * to TIFFWriteScanline in order from the top. libtiff errors only set Output::failed, so the flag
 * is checked after TIFFClose. The sink is finished last.
 */
#include "imageio/ImageEncoders.h"

#include <cstdarg>
#include <memory>
#include <vector>

#include <tiffio.h>

namespace {

// The writer's handle: the caller's sink, and whether libtiff reported an error.
struct Output {
    ImageSink *sink;
    bool failed = false;
};

ImageSink &SinkOf(thandle_t handle) {
    return *static_cast<Output *>(handle)->sink;
}

tmsize_t ReadProc(thandle_t handle, void *buffer, tmsize_t size) {
    return static_cast<tmsize_t>(SinkOf(handle).Read(buffer, static_cast<size_t>(size)));
}

tmsize_t WriteProc(thandle_t handle, void *buffer, tmsize_t size) {
    // libtiff takes any count other than size as a failed write, so a sink refusal reports 0
    // bytes.
    return SinkOf(handle).Write(buffer, static_cast<size_t>(size)) ? size : 0;
}

toff_t SeekProc(thandle_t handle, toff_t offset, int whence) {
    return static_cast<toff_t>(SinkOf(handle).Seek(static_cast<int64_t>(offset), whence));
}

// Closing leaves the sink open; Encode finishes it after TIFFClose.
int CloseProc(thandle_t) {
    return 0;
}

toff_t SizeProc(thandle_t handle) {
    return static_cast<toff_t>(SinkOf(handle).Size());
}

// Returning 0 tells libtiff that the file cannot be mapped.
int MapProc(thandle_t, void **, toff_t *) {
    return 0;
}

void UnmapProc(thandle_t, void *, toff_t) {}

// Any libtiff error marks the encode as failed. Encode reads the flag after TIFFClose, which can
// still write and fail.
int RecordError(TIFF *, void *userData, const char *, const char *, va_list) {
    static_cast<Output *>(userData)->failed = true;
    return 1;
}

int IgnoreWarning(TIFF *, void *, const char *, const char *, va_list) {
    return 1;
}

struct OptionsFree {
    void operator()(TIFFOpenOptions *options) const { TIFFOpenOptionsFree(options); }
};

bool WriteFields(TIFF *tiff, const ImageRaster &raster, const ImageProperties &properties) {
    const bool alpha = raster.HasAlpha();
    bool ok = TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(raster.width)) &&
              TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(raster.height)) &&
              TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8) &&
              TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, alpha ? 4 : 3) &&
              TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB) &&
              TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
              TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) &&
              TIFFSetField(tiff, TIFFTAG_COMPRESSION, properties.tiffCompression.value_or(COMPRESSION_NONE));
    if (ok && alpha) {
        const uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
        ok = TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    if (ok && properties.HasResolution())
        ok = TIFFSetField(tiff, TIFFTAG_XRESOLUTION, static_cast<float>(properties.dpiWidth)) &&
             TIFFSetField(tiff, TIFFTAG_YRESOLUTION, static_cast<float>(properties.dpiHeight)) &&
             TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    // Passing 0 lets libtiff choose the rows per strip from the width and samples already set, so
    // this field has to come last.
    return ok && TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0));
}

class TIFFImageEncoder : public ImageEncoder {
public:
    bool Encode(const ImageRaster &raster, const ImageProperties &properties,
                ImageSink &sink) const override {
        if (!raster.IsValid())
            return false;
        Output output{&sink};
        std::unique_ptr<TIFFOpenOptions, OptionsFree> options(TIFFOpenOptionsAlloc());
        if (!options)
            return false;
        TIFFOpenOptionsSetErrorHandlerExtR(options.get(), RecordError, &output);
        TIFFOpenOptionsSetWarningHandlerExtR(options.get(), IgnoreWarning, nullptr);
        // "m": never map the file, which is being written.
        TIFF *tiff = TIFFClientOpenExt("image", "wm", &output, ReadProc, WriteProc, SeekProc, CloseProc,
                                       SizeProc, MapProc, UnmapProc, options.get());
        if (!tiff)
            return false;

        bool ok = WriteFields(tiff, raster, properties);
        // One row holds width times bytes per pixel: colour plus alpha when the raster has it.
        // That matches what ReadRow writes when withAlpha is HasAlpha().
        std::vector<uint8_t> row(static_cast<size_t>(raster.width) *
                                 static_cast<size_t>(raster.BytesPerPixel()));
        for (int32_t y = 0; ok && y < raster.height; ++y) {
            raster.ReadRow(y, raster.HasAlpha(), row.data());
            // Rows go strictly in order, as a row source requires, and the loop stops at the first
            // scanline libtiff refuses.
            ok = TIFFWriteScanline(tiff, row.data(), static_cast<uint32_t>(y), 0) == 1;
        }
        ok = ok && TIFFFlush(tiff) == 1;
        // TIFFClose runs on every path after a successful open, freeing libtiff's state even when
        // writing failed.
        TIFFClose(tiff);
        return ok && !output.failed && sink.Finish();
    }
};

} // namespace

std::unique_ptr<ImageEncoder> MakeTIFFImageEncoder() {
    return std::make_unique<TIFFImageEncoder>();
}
