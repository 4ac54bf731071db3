/*
 * Tests DecodeImageFile and DecodeImageFileEach on files from several sources: ImageMagick's
 * convert and exiv2 run through the shell, byte builders for TGA, SGI and Apple icon files, the
 * program's own encoders, and jxrlib. Most cases decode to a vector of DecodedFileImage and
 * compare size, colour model, alpha, bits and resolution. They also compare chosen pixels read
 * through PixelAt, with colour expected premultiplied by alpha. Failures are checked by the
 * XException code. Oversized headers, limits and cut files check that the decoder keeps within its
 * byte budget and fails with one of a few codes.
 */
#include "imageio/ImageDecoder.h"
#include "FileBytes.h"
#include "HostileFiles.h"
#include "ImageFixtures.h"
#include "SGIFileBuilder.h"
#include "ScratchFolder.h"
#include "ShellCommand.h"
#include "TGAFileBuilder.h"
#include "XException.h"
#include "image/DecodeXPSImage.h"
#include "imageio/ImageEncoder.h"
#include "imageio/ImageMemorySink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace {

// A 40 x 30 picture made by ImageMagick: red left half, blue right half, or with `alpha` a red left half
// and a transparent right half.
Bytes MakeWithImageMagick(const ScratchFolder &folder, const std::string &output, bool alpha,
                          const std::string &options = "") {
    // The output is "writer:name". The name after the colon is made inside the folder, and the
    // prefix up to and including the colon goes back in front of the full path, so convert picks
    // its writer from it. "png48:c.png" is written as 'png48:<folder>/c.png'. With no colon, find
    // gives npos, npos + 1 is 0, and the whole string becomes the name with an empty prefix.
    const std::string base = alpha ? "xc:none" : "xc:blue";
    const std::string path = folder.File(output.substr(output.find(':') + 1));
    const std::string command = "convert -size 40x30 " + base + " -fill red -draw 'rectangle 0,0 19,29' " +
                                options + (alpha ? "" : " -alpha off") + " '" +
                                output.substr(0, output.find(':') + 1) + path + "' 2>&1";
    // A failed command is reported together with its text, but the function still goes on to read
    // the file.
    EXPECT_EQ(RunCommandWithStatus(command).exitCode, 0) << command;
    const std::string bytes = ReadFileBytes(path);
    return Bytes(bytes.begin(), bytes.end());
}

// The colour samples of pixel (x, y) as 0xRRGGBB (RGB and gray) or its alpha.
std::array<int, 4> PixelAt(const DecodedFileImage &image, int x, int y) {
    // The byte offset of the pixel is all the rows above it plus x pixels along; every sample is
    // read as one byte.
    const uint8_t *p = image.samples.data() + image.BytesPerRow() * y + image.BytesPerPixel() * x;
    switch (image.model) {
    case ImageColorModel::Gray:
        // Gray repeats its single sample in all three colour places and reports the pixel as
        // opaque.
        return {p[0], p[0], p[0], 255};
    case ImageColorModel::CMYK:
        // The four inks are returned as stored; an alpha byte after them is not read here.
        return {p[0], p[1], p[2], p[3]};
    default:
        // For RGB the fourth byte is alpha only when the image has alpha; otherwise the pixel
        // counts as opaque.
        return {p[0], p[1], p[2], image.hasAlpha ? p[3] : 255};
    }
}

void ExpectNear(const std::array<int, 4> &actual, const std::array<int, 4> &expected, int tolerance) {
    // Each of the four samples may differ by at most tolerance, so a tolerance of 255 accepts any
    // value.
    for (size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << "sample " << i;
}

// Expects the decoding of `file` to fail with `code`.
void ExpectFailure(const Bytes &file, int code) {
    // The decode must throw an XException with the given code. Returning normally fails the test,
    // and any other exception leaves it.
    try {
        DecodeImageFile(file.data(), file.size());
        ADD_FAILURE() << "decoded";
    } catch (const XException &error) {
        EXPECT_EQ(error.code, code);
    }
}

using Pixel = std::array<int, 4>;
constexpr Pixel kRed = {255, 0, 0, 255};
constexpr Pixel kGreen = {0, 255, 0, 255};
constexpr Pixel kBlue = {0, 0, 255, 255};
constexpr Pixel kWhite = {255, 255, 255, 255};
// Fully transparent, with its colour premultiplied to zero.
constexpr Pixel kClear = {0, 0, 0, 0};

// A small file of our own making and what it decodes to: size, model, alpha, bits of the file and every
// pixel (premultiplied) from the top left, row by row.
struct MadeFileCase {
    const char *name;
    Bytes file;
    int width;
    int height;
    ImageColorModel model;
    bool alpha;
    int bits;
    // Holds width * height entries, with pixel (x, y) at index y * width + x, in the form PixelAt
    // returns.
    std::vector<Pixel> pixels;
};

// Every made file must give exactly one image at 72 pixels per inch both ways before its pixels
// are compared in row order.
void ExpectDecodesAsMade(const MadeFileCase &made) {
    SCOPED_TRACE(made.name);
    const std::vector<DecodedFileImage> images = DecodeImageFile(made.file.data(), made.file.size());
    ASSERT_EQ(images.size(), 1u);
    const DecodedFileImage &image = images.front();
    ASSERT_EQ(image.width, made.width);
    ASSERT_EQ(image.height, made.height);
    EXPECT_EQ(image.model, made.model);
    EXPECT_EQ(image.hasAlpha, made.alpha);
    EXPECT_EQ(image.bitsPerComponent, made.bits);
    EXPECT_DOUBLE_EQ(image.resolutionX, 72);
    EXPECT_DOUBLE_EQ(image.resolutionY, 72);
    for (int y = 0; y < made.height; ++y)
        for (int x = 0; x < made.width; ++x)
            EXPECT_EQ(PixelAt(image, x, y), made.pixels[static_cast<size_t>(y * made.width + x)])
                << "pixel " << x << ", " << y;
}

// Concatenates the parts in the order given.
Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes joined;
    for (const Bytes &part : parts)
        joined.insert(joined.end(), part.begin(), part.end());
    return joined;
}

// TGA colours are stored blue first.
const Bytes kRedBGR = {0, 0, 255};
const Bytes kGreenBGR = {0, 255, 0};
const Bytes kBlueBGR = {255, 0, 0};
const Bytes kWhiteBGR = {255, 255, 255};

// One ImageMagick output in MakeWithImageMagick's "writer:name" form. It also carries whether the
// right half is transparent, extra convert options, the model the file must decode to, and the
// largest difference allowed per sample.
struct FormatCase {
    const char *output;
    bool alpha;
    const char *options;
    ImageColorModel model;
    // The gray outputs use 255, because their red and blue become grays; this makes their pixel
    // checks accept anything.
    int tolerance;
};

TEST(ImageDecoder, OneStripGrayTIFFIsReadRowByRowAsGray) {
    // Beyond the pixel budget as 32-bit pixels, within it as gray: read a row at a time into the image.
    const ScratchFolder folder;
    WriteOneStripTIFF(folder / "gray.tif", 16400, false);
    const std::string bytes = ReadFileBytes(folder / "gray.tif");
    const auto images = DecodeImageFile(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].model, ImageColorModel::Gray);
    EXPECT_EQ(images[0].width, 16400);
    // 16400 * 16400 is 268,960,000 pixels. At four bytes a pixel that is about 1.08e9 bytes, but
    // as gray it is one byte a pixel, which is what the sample count checks.
    EXPECT_EQ(images[0].samples.size(), size_t{16400} * 16400);
    EXPECT_EQ(images[0].samples.back(), 0);
}

TEST(ImageDecoder, TIFFBeyondTheRowReaderComesInBandsInItsPlace) {
    // A palette file stored bottom row first in strips of 16 rows, wide enough to take three bands: the red
    // rows stored first show at the bottom.
    const ScratchFolder folder;
    const std::string tiff = folder.File("bottom-up.tif");
    // Ten red rows are drawn at the top, and the picture is stored as a palette with a bottom-left
    // origin in 16-row LZW strips.
    ASSERT_EQ(RunCommandWithStatus("convert -size 16000x600 xc:blue -fill red -draw 'rectangle 0,0 15999,9' "
                                   "-type Palette -orient BottomLeft -define tiff:rows-per-strip=16 "
                                   "-compress lzw '" +
                                   tiff + "' 2>&1")
                  .exitCode,
              0);
    const std::string bytes = ReadFileBytes(tiff);
    const auto images = DecodeImageFile(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
    ASSERT_EQ(images.size(), 1u);
    // On the right edge, rows 0 through 589 must be blue, including both sides of row 256. The ten
    // red rows must come back as rows 590 to 599.
    for (const int y : {0, 255, 256, 589})
        ExpectNear(PixelAt(images[0], 15999, y), {0, 0, 255, 255}, 0);
    for (const int y : {590, 599})
        ExpectNear(PixelAt(images[0], 0, y), {255, 0, 0, 255}, 0);
}

TEST(ImageDecoder, LimitsBoundTheImagesAndWhatTheReaderHoldsAtOnce) {
    const ScratchFolder folder;
    const std::string tiff = folder.File("pages.tif");
    ASSERT_EQ(RunCommandWithStatus("convert -size 8x8 xc:red xc:lime xc:blue -type TrueColor -depth 8 '" +
                                   tiff + "' 2>&1")
                  .exitCode,
              0);
    const std::string tiffBytes = ReadFileBytes(tiff);
    // An 8 x 8 PNG with alpha, shared by three icon entries of 8 * 8 * 4 = 256 bytes each.
    const std::string png = ZeroPNG(8, 8, true);
    // Three frames of a 16 x 16 screen, each kept with alpha (1 KiB); the last keeps the screen itself.
    const std::string gif = GIFOfPixelFrames(16, 16, 3);
    // Handed on one at a time, the reader holds one image (a frame beside the screen).
    const struct {
        const char *name;
        std::string file;
        // What all three images take at once: 3 * 8 * 8 * 3 = 576 bytes for the RGB TIFF pages, 3
        // * 256 = 768 for each icon file, and three 1 KiB frames for the GIF.
        int64_t bytesOfThree;
        // The most held while images are handed on one at a time. For the TIFF and icons that is
        // one image; for the GIF it is a frame and the screen, 2 KiB.
        int64_t bytesAtOnce;
    } cases[] = {
        {"GIF", gif, 3 * 1024, 2 * 1024},
        {"TIFF", tiffBytes, 3 * 8 * 8 * 3, 8 * 8 * 3},
        {"ICO", ICOOfSharedPNG(png, 3), 3 * 8 * 8 * 4, 8 * 8 * 4},
        {"icns", ICNSOfPNGs(png, 3), 3 * 8 * 8 * 4, 8 * 8 * 4},
    };
    // The `more` flags DecodeImageFileEach hands with each image, as "+" and "-"; `stopAfter` images taken.
    const auto handed = [](const std::string &file, const ImageDecodeLimits &limits, size_t stopAfter = 9) {
        // Each callback adds "+" or "-" for the more flag and returns whether to go on. It stays
        // true until stopAfter flags are taken, and the default of 9 is beyond three images.
        std::string flags;
        DecodeImageFileEach(reinterpret_cast<const uint8_t *>(file.data()), file.size(), limits,
                            [&](DecodedFileImage &&image, bool more) {
                                EXPECT_GT(image.width, 0);
                                flags += more ? "+" : "-";
                                return flags.size() < stopAfter;
                            });
        return flags;
    };
    for (const auto &c : cases) {
        const auto *data = reinterpret_cast<const uint8_t *>(c.file.data());
        // Default limits give all three images, and maxImages stops at two. A maxBytes equal to
        // the whole still takes all three, so the byte limit is inclusive.
        EXPECT_EQ(DecodeImageFile(data, c.file.size()).size(), 3u) << c.name;
        EXPECT_EQ(DecodeImageFile(data, c.file.size(), {.maxImages = 2}).size(), 2u) << c.name;
        EXPECT_EQ(DecodeImageFile(data, c.file.size(), {.maxBytes = c.bytesOfThree}).size(), 3u) << c.name;
        // One byte under each limit must fail with kAllocationFailed. For DecodeImageFile, which
        // keeps every image, that is one under the total; for the handed path, which keeps one at
        // a time, it is one under a single image. For the TIFF these are 575 and 191 bytes.
        for (const int64_t beyond : {c.bytesOfThree - 1, c.bytesAtOnce - 1}) {
            try {
                if (beyond == c.bytesOfThree - 1)
                    DecodeImageFile(data, c.file.size(), {.maxBytes = beyond});
                else
                    handed(c.file, {.maxBytes = beyond});
                ADD_FAILURE() << c.name << " decoded beyond its limit";
            } catch (const XException &error) {
                EXPECT_EQ(error.code, kAllocationFailed) << c.name;
            }
        }
        // The more flag is true before the last image, so three images give "++-". A two-image
        // limit marks the second image as last. A callback that returns false after the first
        // image stops decoding at "+".
        EXPECT_EQ(handed(c.file, {.maxBytes = c.bytesAtOnce}), "++-") << c.name;
        EXPECT_EQ(handed(c.file, {.maxImages = 2}), "+-") << c.name;
        EXPECT_EQ(handed(c.file, {}, 1), "+") << c.name;
    }
    // The second frame asks for the screen before it back: a second screen is held until the third is drawn.
    std::string restoring = gif;
    restoring[19 + 23 + 3] = 0x0D;
    const auto *data = reinterpret_cast<const uint8_t *>(restoring.data());
    // The limit is inclusive here too: exactly 4 KiB decodes all three frames, and one byte less
    // throws.
    EXPECT_EQ(DecodeImageFile(data, restoring.size(), {.maxBytes = 4 * 1024}).size(), 3u);
    EXPECT_THROW(DecodeImageFile(data, restoring.size(), {.maxBytes = 4 * 1024 - 1}), XException);
}

} // namespace

TEST(ImageDecoder, EveryReadableFormatGivesItsPixels) {
    const FormatCase cases[] = {
        {"png:a.png", false, "", ImageColorModel::RGB, 0},
        {"png:b.png", true, "", ImageColorModel::RGB, 0},
        {"png48:c.png", false, "", ImageColorModel::RGB, 0},
        {"png64:d.png", true, "", ImageColorModel::RGB, 0},
        {"gif:e.gif", false, "", ImageColorModel::RGB, 0},
        {"gif:f.gif", true, "", ImageColorModel::RGB, 0},
        {"bmp3:g.bmp", false, "", ImageColorModel::RGB, 0},
        {"bmp:h.bmp", true, "", ImageColorModel::RGB, 0},
        {"bmp3:i.bmp", false, "-type palette", ImageColorModel::RGB, 0},
        {"tiff:j.tif", false, "-compress lzw", ImageColorModel::RGB, 0},
        {"tiff:k.tif", true, "", ImageColorModel::RGB, 0},
        {"tiff:l.tif", false, "-depth 16", ImageColorModel::RGB, 0},
        {"jpeg:m.jpg", false, "-quality 95", ImageColorModel::RGB, 12},
        {"ico:n.ico", true, "", ImageColorModel::RGB, 0},
        {"jp2:o.jp2", false, "", ImageColorModel::RGB, 12},
        {"jp2:p.jp2", true, "", ImageColorModel::RGB, 12},
        {"j2k:q.j2k", false, "-colorspace gray", ImageColorModel::Gray, 255},
        {"psd:r.psd", false, "-compress none", ImageColorModel::RGB, 0},
        {"psd:s.psd", false, "-compress rle", ImageColorModel::RGB, 0},
        {"psd:t.psd", true, "-compress rle", ImageColorModel::RGB, 0},
        {"psd:u.psd", true, "-depth 16 -compress none", ImageColorModel::RGB, 0},
        {"psb:v.psb", true, "-compress rle", ImageColorModel::RGB, 0},
        {"tga:r.tga", false, "", ImageColorModel::RGB, 0},
        {"tga:s.tga", true, "-compress RLE", ImageColorModel::RGB, 0},
        {"tga:t.tga", false, "-type palette -compress RLE", ImageColorModel::RGB, 0},
        {"tga:u.tga", false, "-depth 5", ImageColorModel::RGB, 0},
        {"tga:ua.tga", true, "-depth 5", ImageColorModel::RGB, 0},
        {"tga:v.tga", false, "-colorspace gray -compress RLE", ImageColorModel::Gray, 255},
        {"sgi:w.sgi", false, "-depth 8", ImageColorModel::RGB, 0},
        {"sgi:x.sgi", true, "-depth 8 -compress none", ImageColorModel::RGB, 0},
        {"sgi:y.sgi", false, "-depth 16", ImageColorModel::RGB, 0},
        {"sgi:z.sgi", false, "-depth 8 -colorspace gray", ImageColorModel::Gray, 255},
        {"exr:r.exr", false, "", ImageColorModel::RGB, 0},
        {"exr:s.exr", true, "-compress zip", ImageColorModel::RGB, 0},
        {"exr:t.exr", false, "-compress piz", ImageColorModel::RGB, 0},
        // Luminance with chroma at half resolution.
        {"exr:u.exr", true, "-define exr:color-type=YCA", ImageColorModel::RGB, 16},
    };
    const ScratchFolder folder;
    for (const FormatCase &format : cases) {
        SCOPED_TRACE(format.output);
        const Bytes file = MakeWithImageMagick(folder, format.output, format.alpha, format.options);
        const std::vector<DecodedFileImage> images = DecodeImageFile(file.data(), file.size());
        ASSERT_EQ(images.size(), 1u);
        const DecodedFileImage &image = images.front();
        EXPECT_EQ(image.width, 40);
        EXPECT_EQ(image.height, 30);
        EXPECT_EQ(image.model, format.model);
        EXPECT_EQ(image.hasAlpha, format.alpha);
        // (5, 15) lies in the red left half and (35, 15) in the right half, which must be blue, or
        // all zero when made with alpha. Lossy JPEG and JPEG 2000 are allowed 12 per sample, and
        // the half-resolution chroma of the YCA case 16.
        ExpectNear(PixelAt(image, 5, 15), {255, 0, 0, 255}, format.tolerance);
        ExpectNear(PixelAt(image, 35, 15),
                   format.alpha ? std::array<int, 4>{0, 0, 0, 0} : std::array<int, 4>{0, 0, 255, 255},
                   format.tolerance);
    }
}

TEST(ImageDecoder, GrayAndCMYKFilesKeepTheirModel) {
    const ScratchFolder folder;
    const Bytes gray = MakeWithImageMagick(folder, "png:gray.png", false, "-colorspace gray");
    const DecodedFileImage grayImage = DecodeImageFile(gray.data(), gray.size()).front();
    // A grayscale PNG keeps the Gray model rather than being widened to RGB.
    EXPECT_EQ(grayImage.model, ImageColorModel::Gray);
    // Luminance in linear light: red 0.2126 and blue 0.0722, sRGB-encoded; with alpha it becomes RGB.
    for (const bool alpha : {false, true}) {
        const Bytes luminance =
            MakeWithImageMagick(folder, alpha ? "exr:ya.exr" : "exr:y.exr", false,
                                alpha ? "-define exr:color-type=YA" : "-define exr:color-type=Y");
        const DecodedFileImage image = DecodeImageFile(luminance.data(), luminance.size()).front();
        EXPECT_EQ(image.model, alpha ? ImageColorModel::RGB : ImageColorModel::Gray);
        EXPECT_EQ(image.hasAlpha, alpha);
        // Red's 0.2126 encodes to 1.055 * 0.2126^(1/2.4) - 0.055 = 0.498, and times 255 that is
        // 127. Blue's 0.0722 encodes to 0.298, or 76.
        ExpectNear(PixelAt(image, 5, 15), {127, 127, 127, 255}, 1);
        ExpectNear(PixelAt(image, 35, 15), {76, 76, 76, 255}, 1);
    }

    for (const std::string output :
         {"jpeg:cmyk.jpg", "tiff:cmyk.tif", "tiff:cmyk16.tif", "psd:cmyk.psd", "psd:cmyk16.psd"}) {
        SCOPED_TRACE(output);
        // Names containing "16" are made with 16-bit samples and the rest with 8.
        const std::string depth = output.find("16") != std::string::npos ? "16" : "8";
        const Bytes file =
            MakeWithImageMagick(folder, output, false, "-colorspace cmyk -depth " + depth + " -quality 95");
        const DecodedFileImage image = DecodeImageFile(file.data(), file.size()).front();
        EXPECT_EQ(image.model, ImageColorModel::CMYK);
        // Red is magenta and yellow ink, blue is cyan and magenta.
        const std::array<int, 4> red = PixelAt(image, 5, 15);
        EXPECT_LT(red[0], 20);
        EXPECT_GT(red[1], 235);
        EXPECT_GT(red[2], 235);
        const std::array<int, 4> blue = PixelAt(image, 35, 15);
        EXPECT_GT(blue[0], 235);
        EXPECT_LT(blue[2], 20);
    }
}

TEST(ImageDecoder, MultiPageTIFFAndIconGiveEveryImage) {
    const ScratchFolder folder;
    const std::string tiff = folder.File("pages.tif");
    // Three pages of different sizes must each come back at their own size, in file order.
    ASSERT_EQ(RunCommandWithStatus("convert -size 10x20 xc:red -size 30x10 xc:lime -size 5x5 xc:blue '" +
                                   tiff + "' 2>&1")
                  .exitCode,
              0);
    const std::string tiffBytes = ReadFileBytes(tiff);
    const auto pages = DecodeImageFile(reinterpret_cast<const uint8_t *>(tiffBytes.data()), tiffBytes.size());
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[0].width, 10);
    EXPECT_EQ(pages[1].width, 30);
    EXPECT_EQ(pages[2].height, 5);
    ExpectNear(PixelAt(pages[1], 1, 1), {0, 255, 0, 255}, 0);

    const std::string icon = folder.File("icon.ico");
    // An icon with a 16-pixel entry and a 32-pixel entry, which must come back in that order.
    ASSERT_EQ(
        RunCommandWithStatus("convert -size 16x16 xc:red -size 32x32 xc:blue '" + icon + "' 2>&1").exitCode,
        0);
    const std::string iconBytes = ReadFileBytes(icon);
    const auto entries =
        DecodeImageFile(reinterpret_cast<const uint8_t *>(iconBytes.data()), iconBytes.size());
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].width, 16);
    EXPECT_EQ(entries[1].width, 32);
    ExpectNear(PixelAt(entries[1], 3, 3), {0, 0, 255, 255}, 0);
}

TEST(ImageDecoder, GIFFramesShowOnTheScreenOverTheFramesBefore) {
    const ScratchFolder folder;
    const std::string gif = folder.File("frames.gif");
    // A red screen, a blue square at (2, 2) on it, then a green corner; nothing is disposed of.
    ASSERT_EQ(RunCommandWithStatus("convert -dispose none -size 10x10 xc:red -page +2+2 -size 4x4 xc:blue "
                                   "-page +0+0 -size 2x2 xc:lime '" +
                                   gif + "' 2>&1")
                  .exitCode,
              0);
    const std::string bytes = ReadFileBytes(gif);
    const auto frames = DecodeImageFile(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
    ASSERT_EQ(frames.size(), 3u);
    // Every frame is handed back as the whole 10 x 10 screen, not as its own smaller rectangle.
    for (const DecodedFileImage &frame : frames) {
        EXPECT_EQ(frame.width, 10);
        EXPECT_EQ(frame.height, 10);
    }
    ExpectNear(PixelAt(frames[0], 3, 3), {255, 0, 0, 255}, 0);
    // (3, 3) lies inside the blue square at 2 to 5, so it is blue from the second frame on. (0, 0)
    // stays red until the green corner is drawn, and (8, 8) is never covered.
    ExpectNear(PixelAt(frames[1], 3, 3), {0, 0, 255, 255}, 0);
    ExpectNear(PixelAt(frames[1], 0, 0), {255, 0, 0, 255}, 0);
    ExpectNear(PixelAt(frames[2], 0, 0), {0, 255, 0, 255}, 0);
    ExpectNear(PixelAt(frames[2], 3, 3), {0, 0, 255, 255}, 0);
    ExpectNear(PixelAt(frames[2], 8, 8), {255, 0, 0, 255}, 0);
}

TEST(ImageDecoder, JPEGCarriesItsEXIFOrientationAndDensity) {
    const ScratchFolder folder;
    const Bytes made =
        MakeWithImageMagick(folder, "jpeg:turned.jpg", false, "-density 300 -units PixelsPerInch");
    // exiv2 rewrites the JPEG after convert has made it, setting its orientation to 6.
    ASSERT_EQ(RunCommandWithStatus("exiv2 -M'set Exif.Image.Orientation Short 6' '" +
                                   folder.File("turned.jpg") + "' 2>&1")
                  .exitCode,
              0);
    const std::string turned = ReadFileBytes(folder / "turned.jpg");
    const Bytes file(turned.begin(), turned.end());
    // The bytes must have changed, or there would be no orientation in the file to find.
    ASSERT_NE(file, made);
    const DecodedFileImage image = DecodeImageFile(file.data(), file.size()).front();
    // The orientation comes back as the number stored in the file, and the density of 300 as the
    // resolution both ways.
    EXPECT_EQ(image.orientation, 6);
    EXPECT_DOUBLE_EQ(image.resolutionX, 300);
    EXPECT_DOUBLE_EQ(image.resolutionY, 300);
}

TEST(ImageDecoder, SizesBeyondThePixelBudgetFailBeforeAllocating) {
    // Headers that claim 60000 x 60000 pixels with hardly any data.
    Bytes gif = {'G', 'I', 'F', '8', '9', 'a', 0x60, 0xEA, 0x60, 0xEA, 0x80, 0, 0};
    gif.insert(gif.end(),
               {0, 0, 0, 255, 255, 255, ',', 0, 0, 0, 0, 0x60, 0xEA, 0x60, 0xEA, 0, 2, 2, 0x4C, 1, 0, ';'});
    Bytes bmp(54 + 16, 0);
    bmp[0] = 'B';
    bmp[1] = 'M';
    bmp[10] = 54;
    bmp[14] = 40;
    bmp[18] = 0x60;
    bmp[19] = 0xEA;
    bmp[22] = 0x60;
    bmp[23] = 0xEA;
    bmp[26] = 1;
    bmp[28] = 24;
    const Bytes png = SimplePNG(60000, 60000, 8, 2, Bytes(16, 0));
    // A JPEG 2000 codestream whose size segment says 60000 x 60000 in one tile.
    Bytes j2k = {0xFF, 0x4F, 0xFF, 0x51, 0, 0x29, 0, 0};
    for (int i = 0; i < 8; ++i) {
        const bool size = i < 2 || i == 4 || i == 5;
        j2k.insert(j2k.end(),
                   {0, 0, static_cast<uint8_t>(size ? 0xEA : 0), static_cast<uint8_t>(size ? 0x60 : 0)});
    }
    j2k.insert(j2k.end(), {0, 1, 7, 1, 1, 0xFF, 0xD9});
    // A PSD header of 30000 x 30000 RGB pixels, and an icon whose PNG entry claims 60000 x 60000.
    Bytes psd = {'8', 'B', 'P', 'S',  0,    1, 0, 0,    0,    0, 0, 0, 0,
                 3,   0,   0,   0x75, 0x30, 0, 0, 0x75, 0x30, 0, 8, 0, 3};
    // 30000 * 30000 pixels of three 8-bit channels would take 2.7e9 bytes.
    psd.resize(psd.size() + 14, 0);
    const Bytes icns = ICNSFile({{"ic10", png}});
    // 65535 * 65535 pixels at four bytes each is about 1.7e10 bytes.
    const Bytes tga = TGAFile({.depth = 32, .width = 65535, .height = 65535});
    Bytes sgi = SGIFile({.width = 1, .height = 1, .channels = 4});
    for (const size_t size : {6, 7, 8, 9})
        sgi[size] = 0xFF;
    // Our own OpenEXR file with its data window widened to 60000 x 60000.
    Bytes exr = WriteWithOurEncoder("com.ilm.openexr-image", 4, 4);
    const std::string window = std::string("dataWindow\0box2i\0\x10\0\0\0", 21);
    // The search finds the data window attribute by its name, type and 16-byte size, 21 bytes in
    // all. Adding 8 skips the window's first corner, and the eight bytes after it, the far corner,
    // are rewritten as two 4-byte values.
    const auto at = std::search(exr.begin(), exr.end(), window.begin(), window.end()) + 21 + 8;
    ASSERT_LT(at, exr.end());
    std::fill(at, at + 8, 0);
    for (const std::ptrdiff_t side : {0, 4})
        std::copy_n("\x5F\xEA", 2, at + side);
    // Each file asks for far more than the budget while holding almost no data, so
    // kAllocationFailed must come before the decoder looks for data it lacks.
    for (const Bytes &file : {gif, bmp, png, j2k, psd, icns, tga, sgi, exr})
        ExpectFailure(file, kAllocationFailed);
}

TEST(ImageDecoder, TruncatedAndDamagedFilesFailWithACode) {
    const ScratchFolder folder;
    std::vector<std::pair<std::string, Bytes>> files;
    for (const char *output : {"png:t.png", "gif:t.gif", "bmp:t.bmp", "tiff:t.tif", "jpeg:t.jpg", "ico:t.ico",
                               "jp2:t.jp2", "psd:t.psd", "tga:t.tga", "sgi:t.sgi", "exr:t.exr"})
        files.emplace_back(output, MakeWithImageMagick(folder, output, true));
    // An Apple icon built from a classic entry, its mask and a PNG entry, and a 12 x 9 RGBA JPEG
    // XR file from jxrlib, join the ImageMagick outputs.
    const Bytes mask(256, 255);
    files.emplace_back("icns", ICNSFile({{"is32", ClassicIconPlanes()},
                                         {"s8mk", mask},
                                         {"icp4", WriteWithOurEncoder("public.png", 16, 16)}}));
    files.emplace_back("jxr", WriteJPEGXRWithJxrlib(PatternBytes(12 * 9 * 4, 3), 12, 9, 4));
    for (const auto &[output, file] : files) {
        SCOPED_TRACE(output);
        // Lengths grow by 1 + length / 8: one at a time from 0 to 8, then 10, 12, 14, 16, 19 and
        // on, about an eighth more each step. A file of n bytes is therefore cut a number of times
        // that grows with log n rather than with n.
        for (size_t length = 0; length < file.size(); length += 1 + length / 8) {
            Bytes cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(length));
            try {
                // A cut file may still decode, and then each image's samples must fill exactly
                // BytesPerRow * height bytes.
                for (const DecodedFileImage &image : DecodeImageFile(cut.data(), cut.size()))
                    EXPECT_EQ(image.samples.size(), static_cast<size_t>(image.BytesPerRow() * image.height));
            } catch (const XException &error) {
                // Otherwise the decoder must fail with one of these four codes at every length,
                // including zero.
                EXPECT_TRUE(error.code == kImageFileDamaged || error.code == kImageTooShort ||
                            error.code == kImageUnknownFormat || error.code == kAllocationFailed)
                    << error.code;
            }
        }
    }
    // Bytes that begin no known format must give kImageUnknownFormat.
    const Bytes unknown = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
    ExpectFailure(unknown, kImageUnknownFormat);
}

TEST(ImageDecoder, TGAVariantsGiveTheirPixels) {
    const ImageColorModel RGB = ImageColorModel::RGB;
    // Top left red, top right green, bottom left blue, bottom right white, unless a case says otherwise.
    const std::vector<Pixel> square = {kRed, kGreen, kBlue, kWhite};
    // TGA's default origin is bottom left, so the bottom row, blue then white, is stored first.
    const Bytes bottomUp = Join({kBlueBGR, kWhiteBGR, kRedBGR, kGreenBGR});
    // Descriptor 0x20 moves the origin to the top left, and 0x30 also runs each row right to left,
    // so the rows are stored green, red and white, blue.
    const Bytes topDown = Join({kRedBGR, kGreenBGR, kBlueBGR, kWhiteBGR});
    // 16-bit values: opaque red, transparent green, opaque blue, opaque white.
    const Bytes sixteen = {0x00, 0xFC, 0xE0, 0x03, 0x1F, 0x80, 0xFF, 0xFF};
    // 32-bit values: red at half alpha, opaque green, blue with no alpha, white at a quarter.
    const Bytes withAlpha = {0, 0, 255, 128, 0, 255, 0, 255, 255, 0, 0, 0, 255, 255, 255, 64};
    // In the run-length case, header 0x82 is a run of 2 + 1 red pixels and 0x00 a raw packet of
    // one white pixel, so the run crosses into the second row. With mapFirst 2, indices 2 to 5
    // pick map entries 0 to 3. In the map with alpha, 0x81 repeats index 0 twice and 0x01 gives
    // indices 1 and 2. Green at alpha 128 becomes {0, 128, 0, 128}, and blue at alpha 0 is clear.
    const MadeFileCase cases[] = {
        {"bottom-left origin", TGAFile({.data = bottomUp}), 2, 2, RGB, false, 8, square},
        {"top-left origin", TGAFile({.descriptor = 0x20, .data = topDown}), 2, 2, RGB, false, 8, square},
        {"right to left",
         TGAFile({.descriptor = 0x30, .data = Join({kGreenBGR, kRedBGR, kWhiteBGR, kBlueBGR})}), 2, 2, RGB,
         false, 8, square},
        {"image ID skipped", TGAFile({.id = {'f', 'o', 'l', 'i', 'o'}, .data = bottomUp}), 2, 2, RGB, false,
         8, square},
        {"colour map of a true-colour image skipped",
         TGAFile({.map = Join({kBlueBGR, kBlueBGR}), .mapDepth = 24, .data = bottomUp}), 2, 2, RGB, false, 8,
         square},
        {"run-length packets across rows",
         TGAFile({.imageType = 10, .descriptor = 0x20, .data = Join({{0x82}, kRedBGR, {0x00}, kWhiteBGR})}),
         2,
         2,
         RGB,
         false,
         8,
         {kRed, kRed, kRed, kWhite}},
        {"colour map from its first index",
         TGAFile({.imageType = 1,
                  .depth = 8,
                  .descriptor = 0x20,
                  .map = Join({kRedBGR, kGreenBGR, kBlueBGR, kWhiteBGR}),
                  .mapDepth = 24,
                  .mapFirst = 2,
                  .data = {2, 3, 4, 5}}),
         2, 2, RGB, false, 8, square},
        {"run-length indices into a map with alpha",
         TGAFile({.imageType = 9,
                  .depth = 8,
                  .descriptor = 0x28,
                  .map = {0, 0, 255, 255, 0, 255, 0, 128, 255, 0, 0, 0},
                  .mapDepth = 32,
                  .data = {0x81, 0, 0x01, 1, 2}}),
         2,
         2,
         RGB,
         true,
         8,
         {kRed, kRed, {0, 128, 0, 128}, kClear}},
        {"map of 15-bit entries",
         TGAFile({.imageType = 1,
                  .depth = 8,
                  .descriptor = 0x20,
                  .map = {0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00, 0xFF, 0x7F},
                  .mapDepth = 15,
                  .data = {0, 1, 2, 3}}),
         2, 2, RGB, false, 5, square},
        {"16 bits with an attribute bit",
         TGAFile({.depth = 16, .descriptor = 0x21, .data = sixteen}),
         2,
         2,
         RGB,
         true,
         5,
         {kRed, kClear, kBlue, kWhite}},
        {"16 bits without attribute bits", TGAFile({.depth = 16, .descriptor = 0x20, .data = sixteen}), 2, 2,
         RGB, false, 5, square},
        {"15 bits", TGAFile({.depth = 15, .descriptor = 0x21, .data = sixteen}), 2, 2, RGB, false, 5, square},
        {"gray",
         TGAFile({.imageType = 3, .depth = 8, .descriptor = 0x20, .data = {0, 80, 160, 255}}),
         2,
         2,
         ImageColorModel::Gray,
         false,
         8,
         {{0, 0, 0, 255}, {80, 80, 80, 255}, {160, 160, 160, 255}, kWhite}},
        {"run-length gray", TGAFile({.imageType = 11, .depth = 8, .data = {0x83, 90}}), 2, 2,
         ImageColorModel::Gray, false, 8, std::vector<Pixel>(4, {90, 90, 90, 255})},
        {"gray with alpha",
         TGAFile({.imageType = 3,
                  .depth = 16,
                  .descriptor = 0x28,
                  .data = {200, 255, 200, 128, 200, 0, 100, 255}}),
         2,
         2,
         RGB,
         true,
         8,
         {{200, 200, 200, 255}, {100, 100, 100, 128}, kClear, {100, 100, 100, 255}}},
        {"32 bits with alpha",
         TGAFile({.depth = 32, .descriptor = 0x28, .data = withAlpha}),
         2,
         2,
         RGB,
         true,
         8,
         {{128, 0, 0, 128}, kGreen, kClear, {64, 64, 64, 64}}},
        {"32 bits without attribute bits", TGAFile({.depth = 32, .descriptor = 0x20, .data = withAlpha}), 2,
         2, RGB, false, 8, square},
        {"extension area: straight alpha",
         TGAFile({.depth = 32, .descriptor = 0x28, .data = withAlpha, .attributesType = 3}),
         2,
         2,
         RGB,
         true,
         8,
         {{128, 0, 0, 128}, kGreen, kClear, {64, 64, 64, 64}}},
        {"extension area: premultiplied alpha",
         TGAFile({.depth = 32, .descriptor = 0x28, .data = withAlpha, .attributesType = 4}),
         2,
         2,
         RGB,
         true,
         8,
         {{128, 0, 0, 128}, kGreen, kClear, {64, 64, 64, 64}}},
        {"extension area: alpha undefined",
         TGAFile({.depth = 32, .descriptor = 0x28, .data = withAlpha, .attributesType = 0}), 2, 2, RGB, false,
         8, square},
        {"extension area: alpha to keep but not use",
         TGAFile({.depth = 32, .descriptor = 0x28, .data = withAlpha, .attributesType = 2}), 2, 2, RGB, false,
         8, square},
    };
    // The descriptor's low four bits count attribute bits. With one bit (0x21) a 16-bit pixel's
    // top bit is alpha, so green, whose top bit is clear, is transparent; with none, or at 15
    // bits, the same values are opaque. Gray with alpha comes back as RGB, and 200 at alpha 128
    // gives 100. Extension types 3 and 4 keep alpha and expect the same samples here, while types
    // 0 and 2 drop it.
    for (const MadeFileCase &made : cases)
        ExpectDecodesAsMade(made);
}

TEST(ImageDecoder, SGIVariantsGiveTheirPixels) {
    const ImageColorModel RGB = ImageColorModel::RGB;
    const std::vector<Pixel> square = {kRed, kGreen, kBlue, kWhite};
    // Each channel's four samples are listed in turn: red 255, 0, 0, 255, then green, then blue,
    // which together make red, green, blue and white.
    const std::vector<uint16_t> planes = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255};
    // Each value's high byte makes the square; the low bytes differ.
    const std::vector<uint16_t> wide = {0xFF12, 0x00FF, 0x0034, 0xFFFF, 0x0056, 0xFF00,
                                        0x00FF, 0xFF01, 0x0000, 0x0011, 0xFFAA, 0xFFFF};
    // In gray with alpha, the planes are gray 200, 200, 100, 50 and alpha 255, 128, 0, 255. So 200
    // at 128 gives 200 * 128 / 255 = 100, and 100 at alpha 0 is clear. With five channels the
    // fourth is alpha, the fifth (all 7) is dropped, and red 255 at alpha 128 gives 128.
    const MadeFileCase cases[] = {
        {"verbatim", SGIFile({.samples = planes}), 2, 2, RGB, false, 8, square},
        {"run-length", SGIFile({.storage = 1, .samples = planes}), 2, 2, RGB, false, 8, square},
        {"16 bits verbatim", SGIFile({.bytesPerSample = 2, .samples = wide}), 2, 2, RGB, false, 16, square},
        {"16 bits run-length", SGIFile({.storage = 1, .bytesPerSample = 2, .samples = wide}), 2, 2, RGB,
         false, 16, square},
        {"gray with alpha",
         SGIFile({.storage = 1, .channels = 2, .samples = {200, 200, 100, 50, 255, 128, 0, 255}}),
         2,
         2,
         RGB,
         true,
         8,
         {{200, 200, 200, 255}, {100, 100, 100, 128}, kClear, {50, 50, 50, 255}}},
        {"RGBA and an extra channel",
         SGIFile({.channels = 5,
                  .samples = {255, 255, 0, 255, 0, 0, 0, 255, 0, 0, 255, 255, 255, 128, 0, 255, 7, 7, 7, 7}}),
         2,
         2,
         RGB,
         true,
         8,
         {kRed, {128, 0, 0, 128}, kClear, kWhite}},
        {"gray of two dimensions",
         SGIFile({.dimension = 2, .channels = 1, .samples = {0, 80, 160, 255}}),
         2,
         2,
         ImageColorModel::Gray,
         false,
         8,
         {{0, 0, 0, 255}, {80, 80, 80, 255}, {160, 160, 160, 255}, kWhite}},
        {"one row",
         SGIFile(
             {.storage = 1, .dimension = 1, .width = 3, .height = 1, .channels = 1, .samples = {9, 9, 4}}),
         3,
         1,
         ImageColorModel::Gray,
         false,
         8,
         {{9, 9, 9, 255}, {9, 9, 9, 255}, {4, 4, 4, 255}}},
    };
    // The 16-bit cases report 16 bits, yet each sample reads back as its value's high byte, since
    // PixelAt reads one byte a sample: 0xFF12 gives 255. Dimension 1 gives a single gray row,
    // three pixels wide.
    for (const MadeFileCase &made : cases)
        ExpectDecodesAsMade(made);
}

TEST(ImageDecoder, DamagedTGAAndSGIFilesFailWithTheirCode) {
    const Bytes rawData = Join({kRedBGR, kGreenBGR, kBlueBGR, kWhiteBGR});
    Bytes mapBeyondFile =
        TGAFile({.imageType = 1, .depth = 8, .map = kRedBGR, .mapDepth = 24, .data = {0, 0, 0, 0}});
    // Raising this header byte lengthens the colour map until it runs past the end of the file.
    mapBeyondFile[5] = 0xFF;
    // All samples equal: every run-length row is a run of two and the end mark, from offset 560 on.
    const SGIParts flat{.storage = 1, .samples = std::vector<uint16_t>(12, 9)};
    Bytes runPastRow = SGIFile(flat);
    // The 512-byte header is followed by 2 rows * 3 channels = 6 four-byte row starts and 6 row
    // lengths, so row data begins at 512 + 24 + 24 = 560. A first count of 3 overruns the 2-pixel
    // row. A count of 1 followed by the end mark leaves the row short.
    runPastRow[560] = 3;
    Bytes rowEndsEarly = SGIFile(flat);
    rowEndsEarly[560] = 1;
    Bytes rowStartBeyondFile = SGIFile(flat);
    // Setting the top byte of the first row start to 0x7F sends that row far past the end of the
    // file.
    rowStartBeyondFile[512] = 0x7F;
    Bytes rowLengthBeyondFile = SGIFile(flat);
    // 512 + 24 + 3 is the last byte of the first row length, and 0xFF there makes the row run past
    // the file's end.
    rowLengthBeyondFile[512 + 24 + 3] = 0xFF;
    Bytes tablesBeyondFile = SGIFile(flat);
    tablesBeyondFile[8] = 0x10;
    // Verbatim storage with its last byte dropped.
    Bytes verbatimCut = SGIFile({.samples = std::vector<uint16_t>(12, 9)});
    verbatimCut.pop_back();
    const struct {
        const char *name;
        Bytes file;
    } cases[] = {
        {"TGA raw data cut", TGAFile({.data = Bytes(rawData.begin(), rawData.end() - 1)})},
        {"TGA run-length data ending early", TGAFile({.imageType = 10, .data = Join({{0x82}, kRedBGR})})},
        {"TGA raw packet cut", TGAFile({.imageType = 10, .data = Join({{0x03}, kRedBGR, kGreenBGR})})},
        {"TGA run-length data far too short for its size",
         TGAFile({.imageType = 10, .width = 16000, .height = 16000, .data = Join({{0xFF}, kRedBGR})})},
        {"TGA index before the map's first entry", TGAFile({.imageType = 1,
                                                            .depth = 8,
                                                            .map = kRedBGR,
                                                            .mapDepth = 24,
                                                            .mapFirst = 1,
                                                            .data = {1, 1, 0, 1}})},
        {"TGA map beyond the file", mapBeyondFile},
        {"SGI colour map", SGIFile({.samples = std::vector<uint16_t>(12, 9), .colormap = 1})},
        {"SGI unknown storage", SGIFile({.storage = 2, .samples = std::vector<uint16_t>(12, 9)})},
        {"SGI three bytes a sample", SGIFile({.bytesPerSample = 3, .samples = std::vector<uint16_t>(12, 9)})},
        {"SGI no channels", SGIFile({.channels = 0})},
        {"SGI verbatim data cut", verbatimCut},
        {"SGI run past the row", runPastRow},
        {"SGI row ending early", rowEndsEarly},
        {"SGI row start beyond the file", rowStartBeyondFile},
        {"SGI row length beyond the file", rowLengthBeyondFile},
        {"SGI tables beyond the file", tablesBeyondFile},
    };
    for (const auto &damaged : cases) {
        SCOPED_TRACE(damaged.name);
        // Every case must fail as damage, kImageFileDamaged, and not as a short or unknown file.
        ExpectFailure(damaged.file, kImageFileDamaged);
    }
}

TEST(ImageDecoder, FilesOfOurEncodersReadBackToTheirPixels) {
    // Square, as icons are.
    constexpr int width = 16;
    constexpr int height = 16;
    // The pattern our encoders were given, with straight alpha; OpenEXR goes through half floats in
    // linear light.
    const Bytes pattern = PatternBytes(width * height * 4, 7);
    // Our encoders are given straight alpha, and the decoder returns colour premultiplied. OpenEXR
    // alone is allowed 1 per sample for its trip through half floats in linear light.
    const struct {
        const char *type;
        int tolerance;
    } formats[] = {{"com.truevision.tga-image", 0},
                   {"com.sgi.sgi-image", 0},
                   {"com.adobe.photoshop-image", 0},
                   {"com.apple.icns", 0},
                   {"com.ilm.openexr-image", 1}};
    for (const auto &format : formats) {
        SCOPED_TRACE(format.type);
        const Bytes file = WriteWithOurEncoder(format.type, width, height);
        const std::vector<DecodedFileImage> images = DecodeImageFile(file.data(), file.size());
        ASSERT_EQ(images.size(), 1u);
        const DecodedFileImage &image = images.front();
        ASSERT_EQ(image.width, width);
        ASSERT_EQ(image.height, height);
        ASSERT_EQ(image.model, ImageColorModel::RGB);
        ASSERT_TRUE(image.hasAlpha);
        for (size_t i = 0; i < pattern.size(); i += 4) {
            const int alpha = pattern[i + 3];
            // Each expected colour is Mul255 of the straight sample and its alpha, while alpha
            // itself comes back unchanged.
            const Pixel expected = {Mul255(pattern[i], alpha), Mul255(pattern[i + 1], alpha),
                                    Mul255(pattern[i + 2], alpha), alpha};
            for (size_t c = 0; c < 4; ++c)
                ASSERT_NEAR(image.samples[i + c], expected[c], format.tolerance) << "pixel " << i / 4;
        }
    }
}

TEST(ImageDecoder, PhotoshopFilesOfEveryColourModeGiveTheirPixels) {
    struct ModeCase {
        const char *base;    // background, the right half
        const char *options; // after the left half is drawn black
        ImageColorModel model;
        bool alpha;
        int bits;
        std::array<int, 4> left;
        std::array<int, 4> right;
    };
    using M = ImageColorModel;
    // Gray with alpha comes back as RGB with alpha, bilevel as 1-bit gray, and palette as RGB. The
    // left half is black in every mode, and the right half is the base colour or clear.
    const std::array<int, 4> black = {0, 0, 0, 255}, white = {255, 255, 255, 255}, clear = {0, 0, 0, 0};
    const ModeCase cases[] = {
        {"xc:white", "-type grayscale -depth 8 -compress rle", M::Gray, false, 8, black, white},
        {"xc:white", "-type grayscale -depth 16 -compress none", M::Gray, false, 16, black, white},
        {"xc:none", "-colorspace gray -depth 8 -compress rle", M::RGB, true, 8, black, clear},
        {"xc:white", "-type bilevel -depth 1", M::Gray, false, 1, black, white},
        {"xc:lime", "-type palette -depth 8 -compress none", M::RGB, false, 8, black, {0, 255, 0, 255}},
        // Black ink is the fourth sample; the transparent half has no ink at all.
        {"xc:none", "-colorspace cmyk -depth 8 -compress rle", M::CMYK, true, 8, {0, 0, 0, 255}, clear},
    };
    const ScratchFolder folder;
    for (const ModeCase &mode : cases) {
        SCOPED_TRACE(mode.options);
        const std::string path = folder.File("mode.psd");
        const std::string command = std::string("convert -size 40x30 ") + mode.base +
                                    " -fill black -draw 'rectangle 0,0 19,29' " + mode.options +
                                    " 'psd:" + path + "' 2>&1";
        ASSERT_EQ(RunCommandWithStatus(command).exitCode, 0) << command;
        const std::string bytes = ReadFileBytes(path);
        const auto images = DecodeImageFile(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
        ASSERT_EQ(images.size(), 1u);
        const DecodedFileImage &image = images.front();
        EXPECT_EQ(image.model, mode.model);
        EXPECT_EQ(image.hasAlpha, mode.alpha);
        EXPECT_EQ(image.bitsPerComponent, mode.bits);
        ExpectNear(PixelAt(image, 5, 15), mode.left, 0);
        ExpectNear(PixelAt(image, 35, 15), mode.right, 0);
        if (mode.model == ImageColorModel::CMYK) {
            // CMYK with alpha has five bytes a pixel, so pixel (5, 15) starts at 5 * 5 in row 15.
            // Its byte 4, the alpha that PixelAt leaves out, must be opaque.
            EXPECT_EQ(image.samples[image.BytesPerRow() * 15 + 5 * 5 + 4], 255);
        }
    }
}

TEST(ImageDecoder, PhotoshopResolutionComesFromItsResource) {
    const ScratchFolder folder;
    const Bytes file =
        MakeWithImageMagick(folder, "psd:dense.psd", false, "-density 300x150 -units PixelsPerInch");
    const DecodedFileImage image = DecodeImageFile(file.data(), file.size()).front();
    // The resolution is compared to within 0.001 rather than exactly, with the two directions kept
    // apart.
    EXPECT_NEAR(image.resolutionX, 300, 0.001);
    EXPECT_NEAR(image.resolutionY, 150, 0.001);
}

TEST(ImageDecoder, AppleIconGivesItsReadableEntriesInFileOrder) {
    // A 16-pixel classic entry with a mask (opaque left half), a 32-pixel raw one without, a 128-pixel one
    // after its four zero bytes, an ARGB entry, PNG and JPEG 2000 entries; the rest is skipped.
    Bytes mask(256, 0);
    // A 16 * 16 mask that is opaque in columns 0 to 7 and clear in 8 to 15.
    for (size_t i = 0; i < mask.size(); ++i)
        mask[i] = i % 16 < 8 ? 255 : 0;
    Bytes raw(32 * 32 * 4, 0);
    // Each raw pixel is four bytes and only the last is set. With no mask for this entry, the 200
    // shows as blue at full opacity.
    for (size_t i = 0; i < raw.size(); i += 4)
        raw[i + 3] = 200; // blue
    // 16384 pixels a plane: 126 runs of 130 and one of 4; 1024 pixels a plane: 8 runs of 128.
    Bytes large = {0, 0, 0, 0};
    for (uint8_t value : {10, 20, 30}) {
        // Header 255 is a run of 130 and 129 a run of 4, so 126 * 130 + 4 = 16384 = 128 * 128
        // pixels for each of the planes 10, 20 and 30.
        for (int run = 0; run < 126; ++run)
            large.insert(large.end(), {255, value});
        large.insert(large.end(), {129, value});
    }
    Bytes argb = {'A', 'R', 'G', 'B'};
    // Header 253 is a run of 128, so eight runs fill 32 * 32 = 1024 pixels a plane. The planes are
    // alpha 128, red 255, green 0 and blue 0.
    for (uint8_t value : {128, 255, 0, 0})
        for (int run = 0; run < 8; ++run)
            argb.insert(argb.end(), {253, value});
    const Bytes file = ICNSFile({
        {"TOC ", Bytes(16, 0)},
        {"is32", ClassicIconPlanes()},
        {"il32", raw},
        {"s8mk", mask},
        {"icnV", Bytes(4, 0)},
        {"ic08", WriteWithOurEncoder("public.png", 20, 10)},
        {"it32", large},
        {"ic05", argb},
        {"ic09", WriteWithOurEncoder("public.jpeg-2000", 12, 6)},
        {"ics#", Bytes(64, 0xFF)},
    });
    const std::vector<DecodedFileImage> images = DecodeImageFile(file.data(), file.size());
    // The TOC, the mask, the icnV entry and the ics# entry give no image of their own. The six
    // images follow the file order: 16, 32, the 20 x 10 PNG, 128, the 32-pixel ARGB entry and the
    // 12 x 6 JPEG 2000 entry.
    ASSERT_EQ(images.size(), 6u);
    const int sides[][2] = {{16, 16}, {32, 32}, {20, 10}, {128, 128}, {32, 32}, {12, 6}};
    for (size_t i = 0; i < images.size(); ++i) {
        EXPECT_EQ(images[i].width, sides[i][0]) << i;
        EXPECT_EQ(images[i].height, sides[i][1]) << i;
    }
    // The s8mk mask's 256 bytes are 16 * 16 and go with the 16-pixel entry, even though il32 lies
    // between them; the 32-pixel raw entry stays without alpha.
    EXPECT_TRUE(images[0].hasAlpha);
    ExpectNear(PixelAt(images[0], 3, 0), {48, 0, 128, 255}, 0);
    ExpectNear(PixelAt(images[0], 5, 7), {255, 0, 128, 255}, 0);
    // (12, 7) falls in the clear columns of the mask, so it comes back fully transparent.
    ExpectNear(PixelAt(images[0], 12, 7), {0, 0, 0, 0}, 0);
    EXPECT_FALSE(images[1].hasAlpha);
    ExpectNear(PixelAt(images[1], 31, 31), {0, 0, 200, 255}, 0);
    ExpectNear(PixelAt(images[3], 127, 127), {10, 20, 30, 255}, 0);
    // Half-transparent red, premultiplied.
    ExpectNear(PixelAt(images[4], 9, 20), {128, 0, 0, 128}, 0);
}

TEST(ImageDecoder, OurPhotoshopFilesKeepCMYKAlphaAndNeverDeflateTheComposite) {
    // CMYK ink with straight alpha: an opaque pixel and a transparent one.
    const Bytes cmyk = {10, 20, 30, 40, 255, 100, 0, 0, 0, 0};
    ImageRaster raster;
    raster.width = 2;
    raster.height = 1;
    raster.samples = cmyk.data();
    raster.bytesPerRow = 10;
    // Two 5-byte pixels of ink and straight alpha, 10 bytes to the row.
    raster.alpha = ImageAlpha::Last;
    raster.model = ImageColorModel::CMYK;
    ImageMemorySink sink;
    ASSERT_TRUE(ImageEncoder::ForType("com.adobe.photoshop-image")->Encode(raster, ImageProperties{}, sink));
    const DecodedFileImage ink = DecodeImageFile(sink.Bytes().data(), sink.Bytes().size()).front();
    EXPECT_EQ(ink.model, ImageColorModel::CMYK);
    // The transparent pixel's inks are premultiplied to zero along with its alpha, while the
    // opaque one keeps 10, 20, 30, 40.
    EXPECT_EQ(ink.samples, (Bytes{10, 20, 30, 40, 255, 0, 0, 0, 0, 0}));

    // The composite is never deflated: a ZIP compression code there is damage.
    Bytes psd = WriteWithOurEncoder("com.adobe.photoshop-image", 16, 16);
    // The composite's 16 * 16 * 4 raw bytes end the file. The byte just before them, the low byte
    // of its compression code, is set to 2.
    psd[psd.size() - 16 * 16 * 4 - 1] = 2;
    try {
        DecodeImageFile(psd.data(), psd.size());
        ADD_FAILURE() << "decoded";
    } catch (const XException &error) {
        EXPECT_EQ(error.code, kImageFileDamaged);
    }
}

TEST(ImageDecoder, JPEGXRFilesGiveTheirModelAndAlphaOnlyWhereItShows) {
    struct JPEGXRCase {
        const char *label;
        int channels;
        bool cmyk;
        bool opaque;
        ImageColorModel model;
        bool alpha;
    };
    const JPEGXRCase cases[] = {
        {"gray", 1, false, false, ImageColorModel::Gray, false},
        {"RGB", 3, false, false, ImageColorModel::RGB, false},
        {"RGBA", 4, false, false, ImageColorModel::RGB, true},
        {"RGBA, all opaque", 4, false, true, ImageColorModel::RGB, false},
        {"CMYK", 4, true, false, ImageColorModel::CMYK, false},
    };
    const int width = 13;
    const int height = 11;
    for (const JPEGXRCase &c : cases) {
        SCOPED_TRACE(c.label);
        Bytes samples = PatternBytes(static_cast<size_t>(width) * height * c.channels, 5);
        // With every alpha forced to 255, the decoder must report the image as having no alpha.
        if (c.opaque)
            for (size_t i = 3; i < samples.size(); i += 4)
                samples[i] = 255;
        const Bytes file = WriteJPEGXRWithJxrlib(samples, width, height, c.channels, c.cmyk, 200);
        const std::vector<DecodedFileImage> images = DecodeImageFile(file.data(), file.size());
        ASSERT_EQ(images.size(), 1u);
        const DecodedFileImage &image = images.front();
        ASSERT_EQ(image.width, width);
        ASSERT_EQ(image.height, height);
        ASSERT_EQ(image.model, c.model);
        ASSERT_EQ(image.hasAlpha, c.alpha);
        EXPECT_DOUBLE_EQ(image.resolutionX, 200);
        // Only four-channel RGB carries straight alpha. Its expected colour is the source times
        // alpha over 255, and alpha is compared only when the image reports one; a CMYK file's
        // fourth channel is ink and is compared as colour.
        const bool straightAlpha = c.channels == 4 && !c.cmyk;
        const int colors = straightAlpha ? 3 : c.channels;
        int worst = 0;
        for (int i = 0; i < width * height; ++i) {
            const uint8_t *s = samples.data() + i * c.channels;
            const uint8_t *p = image.samples.data() + i * image.BytesPerPixel();
            const int a = straightAlpha ? s[3] : 255;
            for (int k = 0; k < colors; ++k)
                worst = std::max(worst, std::abs(p[k] - Mul255(s[k], a)));
            if (c.alpha)
                worst = std::max(worst, std::abs(p[3] - a));
        }
        // Every sample of every case must lie within 1 of its expected value.
        EXPECT_LE(worst, 1);
    }
    // A short header followed by zeros must fail as a damaged file rather than as an unknown
    // format.
    const Bytes garbage = {'I', 'I', 0xBC, 1, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    try {
        DecodeImageFile(garbage.data(), garbage.size());
        ADD_FAILURE() << "decoded";
    } catch (const XException &error) {
        EXPECT_EQ(error.code, kImageFileDamaged);
    }
}
