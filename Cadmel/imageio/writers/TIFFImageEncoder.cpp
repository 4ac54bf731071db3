#include "imageio/writers/ImageEncoders.h"

#include "imageio/writers/TIFFFieldValues.h"

#include <cstdarg>
#include <cstring>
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
    return SinkOf(handle).Write(buffer, static_cast<size_t>(size)) ? size : 0;
}

toff_t SeekProc(thandle_t handle, toff_t offset, int whence) {
    return static_cast<toff_t>(SinkOf(handle).Seek(static_cast<int64_t>(offset), whence));
}

int CloseProc(thandle_t) {
    return 0;
}

toff_t SizeProc(thandle_t handle) {
    return static_cast<toff_t>(SinkOf(handle).Size());
}

int MapProc(thandle_t, void **, toff_t *) {
    return 0;
}

void UnmapProc(thandle_t, void *, toff_t) {}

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

bool WriteFields(TIFF *tiff, const ImageRaster &raster, const ImageProperties &properties, bool fax) {
    const bool alpha = raster.HasAlpha() && !fax;
    const int samples = fax ? 1 : raster.BytesPerPixel();
    const uint16_t orientation =
        static_cast<uint16_t>(properties.HasOrientation() ? properties.orientation : ORIENTATION_TOPLEFT);
    const uint16_t compression =
        fax ? uint16_t{COMPRESSION_CCITTFAX4} : properties.tiffCompression.value_or(COMPRESSION_NONE);
    bool ok = TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(raster.width)) &&
              TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(raster.height)) &&
              TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, fax ? 1 : 8) &&
              TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples) &&
              TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC,
                           fax ? uint16_t{PHOTOMETRIC_MINISWHITE} : TIFFPhotometricOf(raster.model)) &&
              TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
              TIFFSetField(tiff, TIFFTAG_ORIENTATION, orientation) &&
              TIFFSetField(tiff, TIFFTAG_COMPRESSION, compression);
    if (ok && alpha) {
        const uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
        ok = TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    if (ok && raster.model == ImageColorModel::CMYK && !fax)
        ok = TIFFSetField(tiff, TIFFTAG_INKSET, INKSET_CMYK);
    if (ok && properties.HasResolution())
        ok = TIFFSetField(tiff, TIFFTAG_XRESOLUTION, static_cast<float>(properties.dpiWidth)) &&
             TIFFSetField(tiff, TIFFTAG_YRESOLUTION, static_cast<float>(properties.dpiHeight)) &&
             TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    const int64_t rowBytes = fax ? (int64_t{raster.width} + 7) / 8 : int64_t{raster.width} * samples;
    return ok && TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFRowsPerStrip(rowBytes, raster.height));
}

// Packs a gray or RGB row into bits, 1 for the pixels darker than middle gray.
void ThresholdRow(const uint8_t *row, int32_t width, int channels, uint8_t *bits) {
    std::memset(bits, 0, static_cast<size_t>((width + 7) / 8));
    for (int32_t x = 0; x < width; ++x, row += channels) {
        const int gray = channels == 1 ? row[0] : (row[0] * 299 + row[1] * 587 + row[2] * 114) / 1000;
        if (gray < 128)
            bits[x / 8] = static_cast<uint8_t>(bits[x / 8] | (0x80 >> (x % 8)));
    }
}

class TIFFImageEncoder : public ImageEncoder {
public:
    explicit TIFFImageEncoder(bool fax) : m_Fax(fax) {}

    bool Accepts(ImageColorModel model) const override { return !m_Fax || model != ImageColorModel::CMYK; }

private:
    bool Write(const ImageRaster &raster, const ImageProperties &properties, ImageSink &sink) const override {
        Output output{&sink};
        std::unique_ptr<TIFFOpenOptions, OptionsFree> options(TIFFOpenOptionsAlloc());
        if (!options)
            return false;
        TIFFOpenOptionsSetErrorHandlerExtR(options.get(), RecordError, &output);
        TIFFOpenOptionsSetWarningHandlerExtR(options.get(), IgnoreWarning, nullptr);
        // "m": never map the file, which is being written; "8": BigTIFF when the samples may pass 4 GB.
        const int64_t bytes = int64_t{raster.width} * raster.height * raster.BytesPerPixel();
        const char *mode = bytes > (int64_t{1} << 31) * 3 / 2 ? "wm8" : "wm";
        TIFF *tiff = TIFFClientOpenExt("image", mode, &output, ReadProc, WriteProc, SeekProc, CloseProc,
                                       SizeProc, MapProc, UnmapProc, options.get());
        if (!tiff)
            return false;

        bool ok = WriteFields(tiff, raster, properties, m_Fax);
        std::vector<uint8_t> row(static_cast<size_t>(raster.width) *
                                 static_cast<size_t>(raster.BytesPerPixel()));
        std::vector<uint8_t> bits(m_Fax ? static_cast<size_t>(raster.width + 7) / 8 : 0);
        for (int32_t y = 0; ok && y < raster.height; ++y) {
            ok = raster.ReadRow(y, raster.HasAlpha() && !m_Fax, row.data());
            if (ok && m_Fax)
                ThresholdRow(row.data(), raster.width, raster.ColorChannels(), bits.data());
            ok = ok &&
                 TIFFWriteScanline(tiff, m_Fax ? bits.data() : row.data(), static_cast<uint32_t>(y), 0) == 1;
        }
        ok = ok && TIFFFlush(tiff) == 1;
        TIFFClose(tiff);
        return ok && !output.failed && sink.Finish();
    }

private:
    bool m_Fax;
};

} // namespace

std::unique_ptr<ImageEncoder> MakeTIFFImageEncoder() {
    return std::make_unique<TIFFImageEncoder>(false);
}

std::unique_ptr<ImageEncoder> MakeFaxImageEncoder() {
    return std::make_unique<TIFFImageEncoder>(true);
}
