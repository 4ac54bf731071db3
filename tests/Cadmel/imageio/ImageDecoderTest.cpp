/*
 * Tests DecodeImageFile, which takes a byte buffer, returns one DecodedFileImage per page, frame
 * or icon entry, and throws XException with a code on failure. Most inputs are made on the fly in
 * a ScratchFolder with ImageMagick's convert and exiv2, so those tools must be on the path. Other
 * inputs come from jxrlib or from the program's own encoder through the fixtures. PixelAt reads
 * pixels across the Gray, RGB and CMYK layouts and they are compared within a tolerance for lossy
 * formats. Colours are expected premultiplied by alpha.
 */
#include "imageio/ImageDecoder.h"
#include "FileBytes.h"
#include "ImageFixtures.h"
#include "ScratchFolder.h"
#include "ShellCommand.h"
#include "XException.h"
#include "image/DecodeXPSImage.h"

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
    // Without alpha the picture starts blue and gets -alpha off; with alpha it starts transparent,
    // so the right half stays clear.
    const std::string base = alpha ? "xc:none" : "xc:blue";
    // output is format:name, e.g. png48:c.png writes c.png in the folder as png48:path. With no
    // colon, find gives npos, npos + 1 wraps to 0, and the whole string becomes the name with no
    // format prefix.
    const std::string path = folder.File(output.substr(output.find(':') + 1));
    const std::string command = "convert -size 40x30 " + base + " -fill red -draw 'rectangle 0,0 19,29' " +
                                options + (alpha ? "" : " -alpha off") + " '" +
                                output.substr(0, output.find(':') + 1) + path + "' 2>&1";
    EXPECT_EQ(RunCommandWithStatus(command).exitCode, 0) << command;
    const std::string bytes = ReadFileBytes(path);
    return Bytes(bytes.begin(), bytes.end());
}

// The colour samples of pixel (x, y) as 0xRRGGBB (RGB and gray) or its alpha.
std::array<int, 4> PixelAt(const DecodedFileImage &image, int x, int y) {
    // The offset is BytesPerRow * y + BytesPerPixel * x; e.g. with 4-byte pixels and 160-byte
    // rows, (5, 15) starts at byte 2420.
    const uint8_t *p = image.samples.data() + image.BytesPerRow() * y + image.BytesPerPixel() * x;
    switch (image.model) {
    case ImageColorModel::Gray:
        return {p[0], p[0], p[0], 255};
    // For CMYK the four ink samples are returned as they are, and callers compare them as inks,
    // not colours.
    case ImageColorModel::CMYK:
        return {p[0], p[1], p[2], p[3]};
    default:
        // RGB without alpha counts as opaque.
        return {p[0], p[1], p[2], image.hasAlpha ? p[3] : 255};
    }
}

void ExpectNear(const std::array<int, 4> &actual, const std::array<int, 4> &expected, int tolerance) {
    for (size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << "sample " << i;
}

struct FormatCase {
    const char *output;
    bool alpha;
    const char *options;
    ImageColorModel model;
    int tolerance;
};

} // namespace

TEST(ImageDecoder, EveryReadableFormatGivesItsPixels) {
    // Lossy JPEG and JPEG 2000 allow 12 per sample. The gray j2k case allows 255, so only its
    // size, model and alpha really count. Transparent pixels are expected as all zeros, as
    // premultiplied samples are.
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
        // Pixel (5, 15) lies in the red half (columns 0 to 19) and (35, 15) in the right half,
        // both away from the edge.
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
    EXPECT_EQ(grayImage.model, ImageColorModel::Gray);
    // Luminance in linear light: red 0.2126 and blue 0.0722, sRGB-encoded; with alpha it becomes RGB.
    for (const bool alpha : {false, true}) {
        const Bytes luminance =
            MakeWithImageMagick(folder, alpha ? "exr:ya.exr" : "exr:y.exr", false,
                                alpha ? "-define exr:color-type=YA" : "-define exr:color-type=Y");
        const DecodedFileImage image = DecodeImageFile(luminance.data(), luminance.size()).front();
        EXPECT_EQ(image.model, alpha ? ImageColorModel::RGB : ImageColorModel::Gray);
        EXPECT_EQ(image.hasAlpha, alpha);
        // 0.2126 sRGB-encoded is about 0.4985, giving 127, and 0.0722 is about 0.298, giving 76.
        ExpectNear(PixelAt(image, 5, 15), {127, 127, 127, 255}, 1);
        ExpectNear(PixelAt(image, 35, 15), {76, 76, 76, 255}, 1);
    }

    for (const std::string output : {"jpeg:cmyk.jpg", "tiff:cmyk.tif", "tiff:cmyk16.tif"}) {
        SCOPED_TRACE(output);
        // A 16 in the output name picks 16-bit samples; the others use 8.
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

// TIFF pages and icon entries must come back in file order, each keeping its own size.
TEST(ImageDecoder, MultiPageTIFFAndIconGiveEveryImage) {
    const ScratchFolder folder;
    const std::string tiff = folder.File("pages.tif");
    ASSERT_EQ(RunCommandWithStatus("convert -size 10x20 xc:red -size 30x10 xc:lime -size 5x5 xc:blue '" +
                                   tiff + "' 2>&1")
                  .exitCode,
              0);
    const std::string tiffBytes = ReadFileBytes(tiff);
    // ReadFileBytes gives a std::string, so its characters are reinterpreted as bytes for
    // DecodeImageFile.
    const auto pages = DecodeImageFile(reinterpret_cast<const uint8_t *>(tiffBytes.data()), tiffBytes.size());
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[0].width, 10);
    EXPECT_EQ(pages[1].width, 30);
    EXPECT_EQ(pages[2].height, 5);
    ExpectNear(PixelAt(pages[1], 1, 1), {0, 255, 0, 255}, 0);

    const std::string icon = folder.File("icon.ico");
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
    // Every frame comes back at the 10 x 10 screen size, not at its own 4 x 4 or 2 x 2 size.
    for (const DecodedFileImage &frame : frames) {
        EXPECT_EQ(frame.width, 10);
        EXPECT_EQ(frame.height, 10);
    }
    ExpectNear(PixelAt(frames[0], 3, 3), {255, 0, 0, 255}, 0);
    ExpectNear(PixelAt(frames[1], 3, 3), {0, 0, 255, 255}, 0);
    ExpectNear(PixelAt(frames[1], 0, 0), {255, 0, 0, 255}, 0);
    ExpectNear(PixelAt(frames[2], 0, 0), {0, 255, 0, 255}, 0);
    // Frame 2 still shows the blue square at (3, 3) and the red screen at (8, 8), so earlier
    // frames stay under later ones.
    ExpectNear(PixelAt(frames[2], 3, 3), {0, 0, 255, 255}, 0);
    ExpectNear(PixelAt(frames[2], 8, 8), {255, 0, 0, 255}, 0);
}

TEST(ImageDecoder, JPEGCarriesItsEXIFOrientationAndDensity) {
    const ScratchFolder folder;
    const Bytes made =
        MakeWithImageMagick(folder, "jpeg:turned.jpg", false, "-density 300 -units PixelsPerInch");
    // exiv2 edits the file in place to set orientation 6, and ASSERT_NE confirms the bytes
    // changed, so the orientation comes from the edit; the 300 per inch density set by convert
    // must survive it.
    ASSERT_EQ(RunCommandWithStatus("exiv2 -M'set Exif.Image.Orientation Short 6' '" +
                                   folder.File("turned.jpg") + "' 2>&1")
                  .exitCode,
              0);
    const std::string turned = ReadFileBytes(folder / "turned.jpg");
    const Bytes file(turned.begin(), turned.end());
    ASSERT_NE(file, made);
    const DecodedFileImage image = DecodeImageFile(file.data(), file.size()).front();
    EXPECT_EQ(image.orientation, 6);
    EXPECT_DOUBLE_EQ(image.resolutionX, 300);
    EXPECT_DOUBLE_EQ(image.resolutionY, 300);
}

TEST(ImageDecoder, SizesBeyondThePixelBudgetFailBeforeAllocating) {
    // Headers that claim 60000 x 60000 pixels with hardly any data.
    Bytes gif = {'G', 'I', 'F', '8', '9', 'a', 0x60, 0xEA, 0x60, 0xEA, 0x80, 0, 0};
    gif.insert(gif.end(),
               {0, 0, 0, 255, 255, 255, ',', 0, 0, 0, 0, 0x60, 0xEA, 0x60, 0xEA, 0, 2, 2, 0x4C, 1, 0, ';'});
    // Only the fields set below are nonzero, and the pixel data is 16 zero bytes.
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
    // Of the eight four-byte SIZ fields after the capability word, fields 0, 1, 4 and 5 (image and
    // tile sizes) get the large value while the offsets stay zero, giving one tile.
    for (int i = 0; i < 8; ++i) {
        const bool size = i < 2 || i == 4 || i == 5;
        j2k.insert(j2k.end(),
                   {0, 0, static_cast<uint8_t>(size ? 0xEA : 0), static_cast<uint8_t>(size ? 0x60 : 0)});
    }
    j2k.insert(j2k.end(), {0, 1, 7, 1, 1, 0xFF, 0xD9});
    // Our own OpenEXR file with its data window widened to 60000 x 60000.
    Bytes exr = WriteWithOurEncoder("com.ilm.openexr-image", 4, 4);
    const std::string window = std::string("dataWindow\0box2i\0\x10\0\0\0", 21);
    // box2i holds xMin, yMin, xMax and yMax as four 32-bit little-endian integers; skipping the
    // 21-byte attribute header and the 8 bytes of minimums leaves at on xMax.
    const auto at = std::search(exr.begin(), exr.end(), window.begin(), window.end()) + 21 + 8;
    ASSERT_LT(at, exr.end());
    // Both maxima are zeroed, then each gets the same two low bytes, at offsets 0 and 4.
    std::fill(at, at + 8, 0);
    for (const std::ptrdiff_t side : {0, 4})
        std::copy_n("\x5F\xEA", 2, at + side);
    // Each file must fail with kAllocationFailed; decoding without an error counts as a failure.
    for (const Bytes &file : {gif, bmp, png, j2k, exr}) {
        try {
            DecodeImageFile(file.data(), file.size());
            ADD_FAILURE() << "decoded";
        } catch (const XException &error) {
            EXPECT_EQ(error.code, kAllocationFailed);
        }
    }
}

TEST(ImageDecoder, TruncatedAndDamagedFilesFailWithACode) {
    const ScratchFolder folder;
    std::vector<std::pair<std::string, Bytes>> files;
    // Files with alpha in eight ImageMagick formats, plus a jxrlib JPEG XR file, are cut to
    // growing prefixes.
    for (const char *output : {"png:t.png", "gif:t.gif", "bmp:t.bmp", "tiff:t.tif", "jpeg:t.jpg", "ico:t.ico",
                               "jp2:t.jp2", "exr:t.exr"})
        files.emplace_back(output, MakeWithImageMagick(folder, output, true));
    files.emplace_back("jxr", WriteJPEGXRWithJxrlib(PatternBytes(12 * 9 * 4, 3), 12, 9, 4));
    for (const auto &[output, file] : files) {
        SCOPED_TRACE(output);
        // The step is 1 + length / 8, so lengths go 0, 1, ..., 8, 10, 12, 14, 16, 19, ..., dense
        // for short cuts and about 12% apart for long ones.
        for (size_t length = 0; length < file.size(); length += 1 + length / 8) {
            Bytes cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(length));
            try {
                // Any image that does decode must hold exactly BytesPerRow * height samples.
                for (const DecodedFileImage &image : DecodeImageFile(cut.data(), cut.size()))
                    EXPECT_EQ(image.samples.size(), static_cast<size_t>(image.BytesPerRow() * image.height));
            } catch (const XException &error) {
                EXPECT_TRUE(error.code == kImageFileDamaged || error.code == kImageTooShort ||
                            error.code == kImageUnknownFormat || error.code == kAllocationFailed)
                    << error.code;
            }
        }
    }
    // Plain text matches no format and must report kImageUnknownFormat rather than damage.
    const Bytes unknown = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
    try {
        DecodeImageFile(unknown.data(), unknown.size());
        ADD_FAILURE() << "decoded";
    } catch (const XException &error) {
        EXPECT_EQ(error.code, kImageUnknownFormat);
    }
}

// A 23 x 17 OpenEXR file from WriteWithOurEncoder must read back as premultiplied RGBA within 1
// per sample.
TEST(ImageDecoder, OurEncodersFilesReadBackToTheirPixels) {
    struct OwnFormat {
        const char *type;
        int tolerance;
    };
    for (const OwnFormat &format : {OwnFormat{"com.ilm.openexr-image", 1}}) {
        SCOPED_TRACE(format.type);
        const int width = 23;
        const int height = 17;
        const Bytes file = WriteWithOurEncoder(format.type, width, height);
        ASSERT_FALSE(file.empty());
        const DecodedFileImage image = DecodeImageFile(file.data(), file.size()).front();
        ASSERT_EQ(image.width, width);
        ASSERT_EQ(image.height, height);
        ASSERT_EQ(image.model, ImageColorModel::RGB);
        ASSERT_TRUE(image.hasAlpha);
        // The encoder was given straight RGBA pattern samples; the reader gives them premultiplied.
        const Bytes straight = PatternBytes(static_cast<size_t>(width) * height * 4, 7);
        int worst = 0;
        for (size_t i = 0; i < straight.size(); i += 4)
            for (size_t c = 0; c < 4; ++c) {
                // Alpha is compared as given and colours as Mul255(colour, alpha); e.g. 200 at
                // alpha 128 becomes about 100.
                const int expected = c == 3 ? straight[i + 3] : Mul255(straight[i + c], straight[i + 3]);
                worst = std::max(worst, std::abs(image.samples[i + c] - expected));
            }
        EXPECT_LE(worst, format.tolerance);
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
    // Gray, RGB, RGBA and CMYK files at resolution 200; an RGBA file whose alpha is all 255 must
    // report no alpha.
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
        // In the 4-channel layout every fourth sample is alpha; forcing it to 255 makes the image
        // opaque.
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
        // Only non-CMYK 4-channel input carries straight alpha; CMYK's fourth channel is black ink
        // and is compared as a colour with a = 255.
        const bool straightAlpha = c.channels == 4 && !c.cmyk;
        const int colors = straightAlpha ? 3 : c.channels;
        int worst = 0;
        for (int i = 0; i < width * height; ++i) {
            const uint8_t *s = samples.data() + i * c.channels;
            // Input and output pixels are stepped separately, since the decoded pixel size need
            // not equal c.channels.
            const uint8_t *p = image.samples.data() + i * image.BytesPerPixel();
            const int a = straightAlpha ? s[3] : 255;
            for (int k = 0; k < colors; ++k)
                worst = std::max(worst, std::abs(p[k] - Mul255(s[k], a)));
            if (c.alpha)
                worst = std::max(worst, std::abs(p[3] - a));
        }
        EXPECT_LE(worst, 1);
    }
    // A header the decoder recognises but with no image behind it must be reported as damaged
    // rather than unknown.
    const Bytes garbage = {'I', 'I', 0xBC, 1, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    try {
        DecodeImageFile(garbage.data(), garbage.size());
        ADD_FAILURE() << "decoded";
    } catch (const XException &error) {
        EXPECT_EQ(error.code, kImageFileDamaged);
    }
}
