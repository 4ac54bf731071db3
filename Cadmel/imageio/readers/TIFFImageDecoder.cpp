#include "imageio/readers/ImageDecoders.h"

#include "ByteOrder.h"
#include "XException.h"
#include "image/TIFFMemoryFile.h"
#include "imageio/DecodedFileImage.h"
#include "imageio/ImageFileBudget.h"
#include "pixmap/XPixelBudgetCheck.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Directories read at most; a loop of directory offsets ends in libtiff, a long chain here.
constexpr int kMaxDirectories = 4096;

void ReadResolution(TIFF *tiff, DecodedFileImage &image) {
    float x = 0;
    float y = 0;
    uint16_t unit = RESUNIT_INCH;
    TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &x);
    TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &y);
    TIFFGetField(tiff, TIFFTAG_RESOLUTIONUNIT, &unit);
    const double scale = unit == RESUNIT_CENTIMETER ? 2.54 : unit == RESUNIT_INCH ? 1.0 : 0.0;
    if (std::isfinite(x) && std::isfinite(y) && x > 0 && y > 0 && scale > 0) {
        image.resolutionX = x * scale;
        image.resolutionY = y * scale;
    }
}

// 8- or 16-bit contiguous CMYK in strips, read as it is stored (16-bit samples keep their high byte); false
// when the directory is not such.
bool ReadCMYK(TIFF *tiff, DecodedFileImage &image) {
    uint16_t photometric = 0;
    uint16_t samples = 0;
    uint16_t bits = 0;
    uint16_t planar = PLANARCONFIG_CONTIG;
    uint16_t inkSet = INKSET_CMYK;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_INKSET, &inkSet);
    if (photometric != PHOTOMETRIC_SEPARATED || samples != 4 || (bits != 8 && bits != 16) ||
        planar != PLANARCONFIG_CONTIG || inkSet != INKSET_CMYK || TIFFIsTiled(tiff) ||
        static_cast<int64_t>(TIFFScanlineSize64(tiff)) != int64_t{image.width} * 4 * (bits / 8))
        return false;
    image.model = ImageColorModel::CMYK;
    image.Allocate();
    std::vector<uint16_t> wide(bits == 16 ? static_cast<size_t>(image.width) * 4 : 0);
    for (int32_t y = 0; y < image.height; ++y) {
        uint8_t *row = image.samples.data() + image.BytesPerRow() * y;
        if (TIFFReadScanline(tiff, bits == 16 ? static_cast<void *>(wide.data()) : row,
                             static_cast<uint32_t>(y), 0) != 1)
            XThrow(kImageFileDamaged);
        for (size_t i = 0; i < wide.size(); ++i)
            row[i] = static_cast<uint8_t>(wide[i] >> 8);
    }
    return true;
}

// Any other directory through libtiff's RGBA reader (premultiplied alpha); gray files become gray.
void ReadRGBA(TIFF *tiff, DecodedFileImage &image) {
    uint16_t photometric = 0;
    uint16_t samples = 1;
    uint16_t extraCount = 0;
    uint16_t *extra = nullptr;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_EXTRASAMPLES, &extraCount, &extra);
    const bool gray =
        (photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE) && samples == 1;
    image.model = ImageColorModel::RGB;
    image.hasAlpha = extraCount > 0;
    XPixelBudgetCheck(image.width, image.height, 4, kAllocationFailed);
    std::vector<uint32_t> words(static_cast<size_t>(image.width) * static_cast<size_t>(image.height));
    if (!TIFFReadRGBAImageOriented(tiff, static_cast<uint32_t>(image.width),
                                   static_cast<uint32_t>(image.height), words.data(), ORIENTATION_TOPLEFT, 0))
        XThrow(kImageFileDamaged);
    if (gray)
        image.model = ImageColorModel::Gray;
    image.Allocate();
    const int out = image.BytesPerPixel();
    uint8_t *target = image.samples.data();
    for (const uint32_t word : words) {
        uint8_t rgba[4];
        StoreLittleEndian32(rgba, word);
        std::memcpy(target, rgba, static_cast<size_t>(out));
        target += out;
    }
}

} // namespace

std::vector<DecodedFileImage> DecodeTIFFImages(const uint8_t *bytes, size_t length) {
    TIFFMemoryFile file{bytes, length, 0};
    const TIFFHandle tiff = OpenTIFFInMemory(file);
    if (!tiff)
        XThrow(kImageFileDamaged);
    std::vector<DecodedFileImage> images;
    // All pages together stay within the budget of one raster.
    ImageFileBudget budget;
    do {
        DecodedFileImage image;
        uint32_t width = 0;
        uint32_t height = 0;
        uint16_t bits = 8;
        if (!TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width) ||
            !TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height) || width == 0 || height == 0)
            XThrow(kImageFileDamaged);
        budget.Add(XPixelBudgetCheck(width, height, 4, kAllocationFailed));
        image.width = static_cast<int32_t>(width);
        image.height = static_cast<int32_t>(height);
        TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_BITSPERSAMPLE, &bits);
        image.bitsPerComponent = bits;
        ReadResolution(tiff.get(), image);
        if (!ReadCMYK(tiff.get(), image))
            ReadRGBA(tiff.get(), image);
        images.push_back(std::move(image));
    } while (images.size() < kMaxDirectories && TIFFReadDirectory(tiff.get()));
    return images;
}
