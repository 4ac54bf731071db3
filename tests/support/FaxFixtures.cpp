#include "FaxFixtures.h"

#include "FileBytes.h"
#include "ScratchFolder.h"

#include <stdexcept>
#include <tiffio.h>
#include <vector>

namespace {

// Writes the rows as a Group 4 TIFF file at `path`.
void WriteGroup4TIFF(const std::string &path, std::string_view rows, uint32_t width, uint32_t height,
                     float dpi) {
    const size_t stride = (width + 7) / 8;
    if (rows.size() < stride * height)
        throw std::invalid_argument("fax rows too short");
    TIFF *tiff = TIFFOpen(path.c_str(), "w");
    if (!tiff)
        throw std::runtime_error("cannot write fax TIFF");
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    // Set bits are black, as the coder writes them.
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tiff, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, height);
    if (dpi > 0) {
        TIFFSetField(tiff, TIFFTAG_XRESOLUTION, dpi);
        TIFFSetField(tiff, TIFFTAG_YRESOLUTION, dpi);
        TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    }
    std::vector<uint8_t> row(stride);
    for (uint32_t y = 0; y < height; ++y) {
        row.assign(rows.begin() + static_cast<std::ptrdiff_t>(y * stride),
                   rows.begin() + static_cast<std::ptrdiff_t>((y + 1) * stride));
        if (TIFFWriteScanline(tiff, row.data(), y, 0) < 0) {
            TIFFClose(tiff);
            throw std::runtime_error("cannot code fax row");
        }
    }
    TIFFClose(tiff);
}

} // namespace

std::string Group4FaxTIFF(std::string_view rows, uint32_t width, uint32_t height, float dpi) {
    ScratchFolder folder;
    const std::string path = folder.File("fax.tif");
    WriteGroup4TIFF(path, rows, width, height, dpi);
    return ReadFileBytes(path);
}

std::string Group4FaxData(std::string_view rows, uint32_t width, uint32_t height) {
    ScratchFolder folder;
    const std::string path = folder.File("fax.tif");
    WriteGroup4TIFF(path, rows, width, height, 0);
    TIFF *tiff = TIFFOpen(path.c_str(), "r");
    if (!tiff)
        throw std::runtime_error("cannot read fax TIFF");
    const tmsize_t size = static_cast<tmsize_t>(TIFFRawStripSize(tiff, 0));
    std::string data(static_cast<size_t>(size > 0 ? size : 0), '\0');
    const tmsize_t read = size > 0 ? TIFFReadRawStrip(tiff, 0, data.data(), size) : -1;
    TIFFClose(tiff);
    if (read != size)
        throw std::runtime_error("cannot read fax data");
    return data;
}
