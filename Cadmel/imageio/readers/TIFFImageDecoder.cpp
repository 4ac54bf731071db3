#include "imageio/readers/ImageDecoders.h"

#include "ByteOrder.h"
#include "XException.h"
#include "image/TIFFMemoryFile.h"
#include "imageio/DecodedFileImage.h"
#include "imageio/ImageFileBudget.h"
#include "pixmap/Div255.h"
#include "pixmap/XPixelBudgetCheck.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace {

// Directories read at most; a loop of directory offsets ends in libtiff, a long chain here.
constexpr size_t kMaxDirectories = 4096;
// The most bytes of 32-bit pixels libtiff's RGBA reader fills at once.
constexpr int64_t kBandBytes = int64_t{16} << 20;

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
bool ReadCMYK(TIFF *tiff, DecodedFileImage &image, ImageFileBudget &budget) {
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
    budget.Add(XPixelBudgetCheck(image.width, image.height, 4, kAllocationFailed));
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

// 8-bit contiguous gray, RGB or RGB with one alpha sample in strips, stored top row first: read a row at a
// time straight into the image, as libtiff's RGBA reader would give it (alpha premultiplied, white-is-zero
// gray inverted); false when the directory is not such.
bool ReadRows(TIFF *tiff, DecodedFileImage &image, ImageFileBudget &budget) {
    uint16_t photometric = 0;
    uint16_t samples = 1;
    uint16_t bits = 1;
    uint16_t planar = PLANARCONFIG_CONTIG;
    uint16_t orientation = ORIENTATION_TOPLEFT;
    uint16_t compression = COMPRESSION_NONE;
    uint16_t extraCount = 0;
    uint16_t *extra = nullptr;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &orientation);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_EXTRASAMPLES, &extraCount, &extra);
    const bool gray = (photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE) &&
                      samples == 1 && extraCount == 0;
    const bool rgb = photometric == PHOTOMETRIC_RGB &&
                     ((samples == 3 && extraCount == 0) || (samples == 4 && extraCount == 1 && extra));
    if ((!gray && !rgb) || bits != 8 || planar != PLANARCONFIG_CONTIG || TIFFIsTiled(tiff) ||
        orientation != ORIENTATION_TOPLEFT || compression == COMPRESSION_OJPEG ||
        static_cast<int64_t>(TIFFScanlineSize64(tiff)) != int64_t{image.width} * samples)
        return false;
    image.model = gray ? ImageColorModel::Gray : ImageColorModel::RGB;
    image.hasAlpha = samples == 4;
    budget.Add(XPixelBudgetCheck(image.width, image.height, image.BytesPerPixel(), kAllocationFailed));
    image.Allocate();
    const bool straightAlpha = image.hasAlpha && extra[0] == EXTRASAMPLE_UNASSALPHA;
    for (int32_t y = 0; y < image.height; ++y) {
        uint8_t *row = image.samples.data() + image.BytesPerRow() * y;
        if (TIFFReadScanline(tiff, row, static_cast<uint32_t>(y), 0) != 1)
            XThrow(kImageFileDamaged);
        if (photometric == PHOTOMETRIC_MINISWHITE)
            for (int32_t x = 0; x < image.width; ++x)
                row[x] = static_cast<uint8_t>(255 - row[x]);
        for (int32_t x = 0; straightAlpha && x < image.width; ++x)
            for (int c = 0; c < 3; ++c)
                row[4 * x + c] = static_cast<uint8_t>(Mul255<int>(row[4 * x + c], row[4 * x + 3]));
    }
    return true;
}

struct RGBAImageEnd {
    void operator()(TIFFRGBAImage *image) const { TIFFRGBAImageEnd(image); }
};

// Any other directory through libtiff's RGBA reader (premultiplied alpha), a band of rows at a time; gray
// files become gray.
void ReadRGBA(TIFF *tiff, DecodedFileImage &image, ImageFileBudget &budget) {
    uint16_t photometric = 0;
    uint16_t samples = 1;
    uint16_t extraCount = 0;
    uint16_t *extra = nullptr;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_EXTRASAMPLES, &extraCount, &extra);
    const bool gray =
        (photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE) && samples == 1;
    image.model = gray ? ImageColorModel::Gray : ImageColorModel::RGB;
    image.hasAlpha = extraCount > 0;
    char message[1024] = {};
    TIFFRGBAImage reader{};
    if (!TIFFRGBAImageOK(tiff, message) || !TIFFRGBAImageBegin(&reader, tiff, 0, message))
        XThrow(kImageFileDamaged);
    const std::unique_ptr<TIFFRGBAImage, RGBAImageEnd> end(&reader);
    reader.req_orientation = ORIENTATION_TOPLEFT;
    // Bands hold whole strips or tiles where they fit in kBandBytes, one strip or tile row otherwise.
    uint32_t unit = 1;
    if (!TIFFGetField(tiff, TIFFIsTiled(tiff) ? TIFFTAG_TILELENGTH : TIFFTAG_ROWSPERSTRIP, &unit) ||
        unit == 0)
        unit = 1;
    const int64_t height = image.height;
    int64_t band = std::max<int64_t>(kBandBytes / (int64_t{image.width} * 4), 1);
    band = std::min(band < unit ? int64_t{unit} : band / unit * unit, height);
    budget.Add(XPixelBudgetCheck(image.width, image.height, image.BytesPerPixel(), kAllocationFailed));
    const int64_t bandBytes = XPixelBudgetCheck(image.width, band, 4, kAllocationFailed);
    budget.Add(bandBytes);
    image.Allocate();
    std::vector<uint32_t> words(static_cast<size_t>(bandBytes / 4));
    // Files stored bottom row first come out of each band upside down, the band in its mirrored place.
    const uint16_t stored = reader.orientation;
    const bool bottomUp = stored == ORIENTATION_BOTLEFT || stored == ORIENTATION_BOTRIGHT ||
                          stored == ORIENTATION_LEFTBOT || stored == ORIENTATION_RIGHTBOT;
    const int out = image.BytesPerPixel();
    for (int64_t first = 0; first < height; first += band) {
        const int64_t rows = std::min(band, height - first);
        reader.row_offset = static_cast<int>(first);
        if (!TIFFRGBAImageGet(&reader, words.data(), static_cast<uint32_t>(image.width),
                              static_cast<uint32_t>(rows)))
            XThrow(kImageFileDamaged);
        uint8_t *target =
            image.samples.data() + image.BytesPerRow() * (bottomUp ? height - first - rows : first);
        for (size_t i = 0; i < static_cast<size_t>(rows * image.width); ++i) {
            uint8_t rgba[4];
            StoreLittleEndian32(rgba, words[i]);
            std::memcpy(target, rgba, static_cast<size_t>(out));
            target += out;
        }
    }
    words = {};
    budget.Release(bandBytes);
}

} // namespace

void DecodeTIFFImages(const uint8_t *bytes, size_t length, DecodedImageHandOver &out) {
    TIFFMemoryFile file{bytes, length, 0};
    const TIFFHandle tiff = OpenTIFFInMemory(file);
    if (!tiff)
        XThrow(kImageFileDamaged);
    bool more = true;
    while (more) {
        DecodedFileImage image;
        uint32_t width = 0;
        uint32_t height = 0;
        uint16_t bits = 8;
        if (!TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width) ||
            !TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height) || width == 0 || height == 0)
            XThrow(kImageFileDamaged);
        // The roads check the bytes of their own model; no model has less than a byte a pixel.
        XPixelBudgetCheck(width, height, 1, kAllocationFailed);
        image.width = static_cast<int32_t>(width);
        image.height = static_cast<int32_t>(height);
        TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_BITSPERSAMPLE, &bits);
        image.bitsPerComponent = bits;
        ReadResolution(tiff.get(), image);
        if (!ReadCMYK(tiff.get(), image, out.Budget()) && !ReadRows(tiff.get(), image, out.Budget()))
            ReadRGBA(tiff.get(), image, out.Budget());
        // The next directory is read before this image is handed on: one that cannot be read ends the file.
        more = out.Count() + 1 < kMaxDirectories && out.Count() + 1 < out.Limits().maxImages &&
               TIFFReadDirectory(tiff.get());
        out.Hand(std::move(image), more);
        more = more && out.Wants();
    }
}
