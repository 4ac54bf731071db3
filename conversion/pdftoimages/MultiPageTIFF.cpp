/*
 * Writes pages into a multi-page TIFF with libtiff. OpenMultiPageTIFF opens the file for writing
 * with handlers that swallow libtiff's errors and warnings, so a failure shows only as a false
 * return. Each page goes through WriteRows, which sets the tags of one directory, streams rows
 * from an ImageRaster as LZW-compressed scanlines, and ends the directory so that the next call
 * starts a new page. WriteTIFFPage wraps a raw pixel buffer in a raster and closes the file after
 * the last page of the range; WriteTIFFPageRows leaves closing to the caller.
 */
#include "pdftoimages/MultiPageTIFF.h"

#include "imageio/writers/TIFFFieldValues.h"

#include <cstdarg>
#include <memory>
#include <vector>

namespace {

// Returning 1 marks the message as handled, so libtiff prints nothing.
int IgnoreMessage(TIFF *, void *, const char *, const char *, va_list) {
    return 1;
}

struct OptionsFree {
    void operator()(TIFFOpenOptions *options) const { TIFFOpenOptionsFree(options); }
};

bool WriteRows(TIFF *tiff, const ImageRaster &raster, bool extraSample, double resolutionX,
               double resolutionY, int64_t pageIndex, int64_t pagesInRange) {
    const int samples = raster.BytesPerPixel();
    // The tags must be set before the first scanline; the && chain stops at the first field
    // libtiff refuses.
    bool ok = TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(raster.width)) &&
              TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(raster.height)) &&
              TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8) &&
              TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples) &&
              TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
              TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, TIFFPhotometricOf(raster.model)) &&
              TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) &&
              TIFFSetField(tiff, TIFFTAG_XRESOLUTION, static_cast<float>(resolutionX)) &&
              TIFFSetField(tiff, TIFFTAG_YRESOLUTION, static_cast<float>(resolutionY)) &&
              TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH) &&
              TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW) &&
              TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE) &&
              TIFFSetField(tiff, TIFFTAG_PAGENUMBER, static_cast<uint16_t>(pageIndex),
                           static_cast<uint16_t>(pagesInRange));
    if (ok && extraSample) {
        // Marks the last sample of each pixel as unassociated alpha.
        const uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
        ok = TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    // The strip height comes from TIFFRowsPerStrip, given the bytes per row and the image height.
    ok = ok && TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP,
                            TIFFRowsPerStrip(int64_t{raster.width} * samples, raster.height));
    // One row buffer serves every line; ReadRow fills it, and the loop stops at the first failed
    // read or write.
    std::vector<uint8_t> row(static_cast<size_t>(raster.width) * static_cast<size_t>(samples));
    for (int32_t y = 0; ok && y < raster.height; ++y)
        ok = raster.ReadRow(y, raster.HasAlpha(), row.data()) &&
             TIFFWriteScanline(tiff, row.data(), static_cast<uint32_t>(y), 0) == 1;
    // TIFFWriteDirectory finishes this page, so the tags of the next page go into a new directory.
    return ok && TIFFWriteDirectory(tiff) == 1;
}

} // namespace

TIFF *OpenMultiPageTIFF(const std::filesystem::path &path, bool bigTIFF) {
    std::unique_ptr<TIFFOpenOptions, OptionsFree> options(TIFFOpenOptionsAlloc());
    if (!options)
        return nullptr;
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), IgnoreMessage, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), IgnoreMessage, nullptr);
    // libtiff's "w8" mode writes BigTIFF, whose offsets reach past the 4 GiB limit of classic
    // TIFF.
    return TIFFOpenExt(path.c_str(), bigTIFF ? "w8" : "w", options.get());
}

bool WriteTIFFPageRows(TIFF *tiff, const ImageRaster &raster, double resolutionX, double resolutionY,
                       int64_t pageIndex, int64_t pagesInRange) {
    if (!tiff || !raster.IsValid())
        return false;
    return WriteRows(tiff, raster, raster.HasAlpha(), resolutionX, resolutionY, pageIndex, pagesInRange);
}

// `model` selects the buffer layout: 0 is one gray byte a pixel, 2 is four CMYK bytes, 1 is
// premultiplied ARGB that is converted in place, and any other value is four bytes with alpha
// last, written as they are.
bool WriteTIFFPage(TIFF *tiff, int32_t width, int32_t height, uint8_t *pixels, int32_t model,
                   double resolutionX, double resolutionY, int64_t pageIndex, int64_t pagesInRange,
                   bool keepAlpha) {
    if (!tiff || !pixels || width <= 0 || height <= 0)
        return false;
    // Four bytes a pixel by default; gray sets its own stride below.
    ImageRaster raster{width, height, pixels, int64_t{width} * 4};
    bool extraSample = false;
    if (model == 0) {
        raster.model = ImageColorModel::Gray;
        raster.bytesPerRow = width;
    } else if (model == 2) {
        raster.model = ImageColorModel::CMYK;
    } else if (model == 1) {
        // Premultiplied A, R, G, B to packed R, G, B (or R, G, B, A with the alpha kept).
        const int samples = keepAlpha ? 4 : 3;
        uint8_t *out = pixels;
        // Converting in place works because `out` advances 3 or 4 bytes a pixel while `p` advances
        // 4, so `out` never passes input that has not been read yet.
        for (int64_t i = 0, count = int64_t{width} * height; i < count; ++i) {
            const uint8_t *p = pixels + i * 4;
            const int a = p[0];
            // t is 255 * 256 / a, so (p * t) >> 8 is about p * 255 / a: a = 128 gives t = 510, and
            // a premultiplied 64 becomes 127. Zero alpha gives black.
            const int t = a == 0 ? 0 : 65280 / a;
            const uint8_t r = static_cast<uint8_t>((p[1] * t) >> 8),
                          g = static_cast<uint8_t>((p[2] * t) >> 8),
                          b = static_cast<uint8_t>((p[3] * t) >> 8);
            out[0] = r, out[1] = g, out[2] = b;
            if (keepAlpha)
                out[3] = static_cast<uint8_t>(a);
            out += samples;
        }
        raster.bytesPerRow = int64_t{width} * samples;
        raster.alpha = keepAlpha ? ImageAlpha::Last : ImageAlpha::None;
        extraSample = keepAlpha;
    } else {
        raster.alpha = ImageAlpha::Last;
        extraSample = true;
    }
    const bool written =
        WriteRows(tiff, raster, extraSample, resolutionX, resolutionY, pageIndex, pagesInRange);
    // The file is closed after the last page of the range, whether or not that page was written,
    // so the handle must not be used after this call.
    if (pageIndex + 1 == pagesInRange)
        TIFFClose(tiff);
    return written;
}
