/*
 * Encodes a raster as an 8-bit PNG through libpng and writes it straight to the image sink. Write
 * creates libpng's structures and the buffers, and WritePNG makes all the libpng calls behind a
 * setjmp. libpng errors, failed sink writes and rows that cannot be read all longjmp back there
 * and turn into false. Write destroys the structures on every path and finishes the sink only
 * after a complete write.
 */
#include "imageio/writers/ImageEncoders.h"

#include "imageio/writers/ExifOrientation.h"

#include <cmath>
#include <vector>

#include <png.h>

namespace {

[[noreturn]] void ErrorExit(png_structp png, png_const_charp) {
    // Returns to the setjmp in WritePNG; libpng's message is dropped.
    png_longjmp(png, 1);
}

void IgnoreWarning(png_structp, png_const_charp) {}

// The sink comes back from the io pointer set in WritePNG; a failed write becomes a libpng error.
void WriteData(png_structp png, png_bytep data, png_size_t length) {
    if (!static_cast<ImageSink *>(png_get_io_ptr(png))->Write(data, length))
        png_error(png, "write failed");
}

void FlushData(png_structp) {}

// Example: 72 dpi / 0.0254 is about 2834.6, which rounds to 2835; values at or above 2^31 - 1 are
// capped there.
png_uint_32 PixelsPerMeter(double dpi) {
    const double value = std::round(dpi / 0.0254);
    return value >= 2147483647.0 ? 2147483647u : static_cast<png_uint_32>(value);
}

// Runs the writer; no object with a destructor lives in this frame, so the error jump is safe.
bool WritePNG(png_structp png, png_infop info, const ImageRaster &raster, const ImageProperties &properties,
              ImageSink &sink, uint8_t *row, std::vector<uint8_t> &exif) {
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_write_fn(png, &sink, WriteData, FlushData);
    // properties.hasAlpha adds an alpha channel even when the raster has none, and ReadRow is then
    // asked for rows with alpha.
    const bool alpha = raster.HasAlpha() || properties.hasAlpha;
    const bool gray = raster.model == ImageColorModel::Gray;
    const int colorType = gray ? (alpha ? PNG_COLOR_TYPE_GRAY_ALPHA : PNG_COLOR_TYPE_GRAY)
                               : (alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB);
    png_set_IHDR(png, info, static_cast<png_uint_32>(raster.width), static_cast<png_uint_32>(raster.height),
                 8, colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (properties.HasResolution())
        png_set_pHYs(png, info, PixelsPerMeter(properties.dpiWidth), PixelsPerMeter(properties.dpiHeight),
                     PNG_RESOLUTION_METER);
    // The raw orientation block goes in without the Exif identifier that the JPEG writer puts
    // before it.
    if (!exif.empty())
        png_set_eXIf_1(png, info, static_cast<png_uint_32>(exif.size()), exif.data());
    // The fastest zlib level and no row filtering, which give up file size for speed.
    if (properties.fastPNG) {
        png_set_compression_level(png, 1);
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    }
    // The header chunks have to go out before any row.
    png_write_info(png, info);
    for (int32_t y = 0; y < raster.height; ++y) {
        if (!raster.ReadRow(y, alpha, row))
            png_error(png, "row missing");
        png_write_row(png, row);
    }
    png_write_end(png, info);
    return true;
}

class PNGImageEncoder : public ImageEncoder {
    // libpng writes (and, unless told otherwise, reads) no longer side.
    int32_t MaximumSide() const override { return PNG_USER_WIDTH_MAX; }

    bool Write(const ImageRaster &raster, const ImageProperties &properties, ImageSink &sink) const override {
        std::vector<uint8_t> exif;
        if (properties.HasOrientation())
            exif = MakeExifOrientation(properties.orientation);
        const bool alpha = raster.HasAlpha() || properties.hasAlpha;
        std::vector<uint8_t> row(static_cast<size_t>(raster.width) *
                                 static_cast<size_t>(raster.ColorChannels() + (alpha ? 1 : 0)));
        // Error and warning handlers replace libpng's defaults, so nothing is printed.
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, ErrorExit, IgnoreWarning);
        if (!png)
            return false;
        png_infop info = png_create_info_struct(png);
        // Without an info struct, WritePNG is skipped, and png_destroy_write_struct still frees
        // what was created.
        const bool written = info && WritePNG(png, info, raster, properties, sink, row.data(), exif);
        png_destroy_write_struct(&png, &info);
        return written && sink.Finish();
    }
};

} // namespace

std::unique_ptr<ImageEncoder> MakePNGImageEncoder() {
    return std::make_unique<PNGImageEncoder>();
}
