#include "imaging/ImageToImage.h"
#include "FileBytes.h"
#include "FolderCreations.h"
#include "HostileFiles.h"
#include "ImageFixtures.h"
#include "XException.h"
#include "imaging/FileAttributes.h"
#include "imaging/ImageEmission.h"
#include "imaging/ImageToImageFixtures.h"
#include "imaging/SourceImageLoading.h"
#include "kit/ImageFormats.h"
#include "kit/KitColor.h"
#include "kit/KitFont.h"
#include "kit/KitImage.h"

#include "ImageMagickReport.h"

#include <gtest/gtest.h>

#include <cairo-pdf.h>
#include <cairo.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

using namespace ImageToImageFixtures;

namespace {

struct SizeCase {
    const char *name;
    int32_t unit;
    int32_t fitMode;
    bool bySize;
    bool enlarge;
    double width;
    double height;
    const char *expected;
};

TEST(ConvertImageFile, DecodesOnlyTheImageItConvertsAndChangeImageFormatOneImageAtATime) {
    // Files whose images together exceed what one file may decode at once; the first alone converts, here
    // with its one white pixel (the frame) or transparent (the icon entries). Changing the format decodes,
    // writes and releases each image before the next and gives them all.
    const ScratchFolder folder;
    const std::string png = ZeroPNG(1024, 1024, true);
    const struct {
        const char *name;
        std::string file;
        const char *corner;
    } cases[] = {
        {"frames.gif", GIFOfPixelFrames(1024, 1024, 257), "255"},
        {"shared.ico", ICOOfSharedPNG(png, 257), "0"},
        {"entries.icns", ICNSOfPNGs(png, 257), "0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        WriteFileBytes(folder / c.name, Bytes(c.file.begin(), c.file.end()));
        const fs::path output = folder / "out.png";
        ImageConversion conversion = Conversion(folder / c.name, output, kImageFormatPNG);
        ASSERT_TRUE(ConvertImageFile(&conversion));
        EXPECT_EQ(Identify(output, "%w %h"), "1024 1024");
        EXPECT_EQ(Identify(output, "%[fx:round(255*p{0,0}.a)]"), c.corner);

        fs::remove(output);
        ASSERT_TRUE(ChangeImageFormat(&conversion));
        EXPECT_FALSE(fs::exists(output));
        EXPECT_EQ(FileNames(folder / "out").size(), 257u);
        for (const char *name : {"out.png", "out 256.png"}) {
            EXPECT_EQ(Identify(folder / "out" / name, "%w %h"), "1024 1024") << name;
            EXPECT_EQ(Identify(folder / "out" / name, "%[fx:round(255*p{0,0}.a)]"), c.corner) << name;
        }
        fs::remove_all(folder / "out");
    }
}

} // namespace

TEST(ConvertImageFile, SizesForEveryUnitAndFitMode) {
    // Source 1000 x 500 pixels; the resize resolution is 100 dpi.
    const SizeCase cases[] = {
        {"fit inside", 2, 2, true, false, 400, 400, "400 200"},
        {"cover", 2, 5, true, false, 400, 400, "800 400"},
        {"cover and crop", 2, 6, true, false, 400, 400, "400 400"},
        {"no enlarging", 2, 2, true, false, 2000, 2000, "1000 500"},
        {"enlarging", 2, 2, true, true, 2000, 2000, "2000 1000"},
        {"percent", 1, 2, true, false, 50, 50, "500 250"},
        {"width only", 2, 0, true, false, 250, 0, "250 125"},
        {"height only", 2, 0, true, false, 0, 100, "200 100"},
        {"inches", 3, 0, true, false, 2, 0, "200 100"},
        {"centimetres", 4, 0, true, false, 2.54, 0, "100 50"},
        {"millimetres", 5, 0, true, false, 25.4, 0, "100 50"},
        {"points", 6, 0, true, false, 144, 0, "200 100"},
        {"crop", 2, 3, false, false, 300, 300, "300 300"},
        {"stretch", 2, 0, false, false, 300, 100, "300 100"},
        {"stretch larger without enlarging", 2, 0, false, false, 3000, 100, "1000 500"},
    };
    const ScratchFolder folder;
    const fs::path source = MakeWidePicture(folder / "wide.png");
    for (const SizeCase &size : cases) {
        SCOPED_TRACE(size.name);
        const fs::path output = folder / "out.png";
        ImageConversion conversion = Conversion(source, output, kImageFormatPNG);
        ImageResizeOptions &resize = conversion.resizeOptions;
        resize.resizeEnabled = 1;
        resize.resizeBySize = size.bySize;
        resize.allowEnlarging = size.enlarge;
        resize.unit = size.unit;
        resize.fitMode = size.fitMode;
        resize.width = size.width;
        resize.height = size.height;
        resize.resolution = 100;
        ASSERT_TRUE(ConvertImageFile(&conversion));
        EXPECT_EQ(Identify(output, "%w %h"), size.expected);
    }
}

TEST(ConvertImageFile, ACancelStopsTheConversionBeforeAnythingIsWritten) {
    const ScratchFolder folder;
    const fs::path source = MakeImage(folder / "in.png", "-size 300x200 gradient:red-blue");
    // Cancels at the observer's `cancelAt`-th look.
    struct CancelAt : ProgressTarget {
        int looks = 0;
        int cancelAt = 0;
        bool IsConversionCancelled() override { return ++looks >= cancelAt; }
    };
    CancelAt never;
    never.cancelAt = 1 << 30;
    ImageConversion conversion = Conversion(source, folder / "all.png", kImageFormatPNG);
    conversion.resizeOptions.resizeEnabled = conversion.resizeOptions.resizeBySize = 1;
    conversion.resizeOptions.unit = 2;
    conversion.resizeOptions.fitMode = 2;
    conversion.resizeOptions.width = 600;
    conversion.resizeOptions.height = 400;
    conversion.resizeOptions.allowEnlarging = 1;
    conversion.resizeOptions.sharpen = 1;
    conversion.progressCallback = {&never, nullptr};
    ASSERT_TRUE(ConvertImageFile(&conversion));
    EXPECT_EQ(Identify(folder / "all.png", "%w %h"), "600 400");
    // Asked after the load, between the drawing steps and during the sharpening.
    ASSERT_GE(never.looks, 5);
    for (int cancelAt = 1; cancelAt <= never.looks; ++cancelAt) {
        SCOPED_TRACE(cancelAt);
        CancelAt target;
        target.cancelAt = cancelAt;
        conversion.destinationURL = folder / "cancelled.png";
        conversion.progressCallback = {&target, nullptr};
        EXPECT_FALSE(ConvertImageFile(&conversion));
        EXPECT_EQ(target.looks, cancelAt);
        EXPECT_FALSE(fs::exists(folder / "cancelled.png"));
    }
}

TEST(ConvertImageFile, CropShowsTheCentreAndCoverCropsBothSidesEqually) {
    const ScratchFolder folder;
    // Left third red, middle third green, right third blue.
    const fs::path source =
        MakeImage(folder / "bands.png", "-size 900x300 xc:red -fill lime -draw 'rectangle "
                                        "300,0 599,299' -fill blue -draw 'rectangle 600,0 "
                                        "899,299' -alpha off");
    const fs::path output = folder / "out.png";
    ImageConversion conversion = Conversion(source, output, kImageFormatPNG);
    conversion.resizeOptions = {};
    conversion.resizeOptions.resizeEnabled = 1;
    conversion.resizeOptions.unit = 2;
    conversion.resizeOptions.fitMode = 3;
    conversion.resizeOptions.width = 200;
    conversion.resizeOptions.height = 200;
    ASSERT_TRUE(ConvertImageFile(&conversion));
    EXPECT_EQ(Identify(output, "%w %h"), "200 200");
    EXPECT_EQ(PixelRGB(output, 0, 100), "0,255,0");
    EXPECT_EQ(PixelRGB(output, 199, 100), "0,255,0");

    conversion.resizeOptions.resizeBySize = 1;
    conversion.resizeOptions.fitMode = 6;
    conversion.resizeOptions.width = 100;
    conversion.resizeOptions.height = 100;
    ASSERT_TRUE(ConvertImageFile(&conversion));
    EXPECT_EQ(Identify(output, "%w %h"), "100 100");
    EXPECT_EQ(PixelRGB(output, 5, 50), "0,255,0");
    EXPECT_EQ(PixelRGB(output, 95, 50), "0,255,0");
}

TEST(ConvertImageFile, RotationTurnsTheCanvasAndSwapsTheResolutions) {
    const ScratchFolder folder;
    const fs::path source = MakeWidePicture(folder / "wide.png");
    const fs::path output = folder / "turned.png";
    ImageConversion conversion = Conversion(source, output, kImageFormatPNG);
    conversion.options.colorMode = 1;
    conversion.rotationAngle = 90;
    ASSERT_TRUE(ConvertImageFile(&conversion));
    EXPECT_EQ(Identify(output, "%w %h"), "500 1000");
    EXPECT_EQ(Identify(output, "%[fx:round(resolution.x)] %[fx:round(resolution.y)] %U"),
              "150 300 PixelsPerInch");
    // A quarter turn anticlockwise: the white top left corner goes to the bottom left, red to the left.
    EXPECT_EQ(PixelRGB(output, 10, 990), "255,255,255");
    EXPECT_EQ(PixelRGB(output, 100, 500), "255,0,0");
    EXPECT_EQ(PixelRGB(output, 400, 500), "0,0,255");

    conversion.rotationAngle = 0;
    conversion.flipFlags = 1;
    ASSERT_TRUE(ConvertImageFile(&conversion));
    EXPECT_EQ(Identify(output, "%w %h"), "1000 500");
    EXPECT_EQ(PixelRGB(output, 990, 10), "255,255,255");
}

TEST(ConvertImageFile, RotationAndMirroringAloneRedrawTheImage) {
    struct Case {
        int64_t angle;
        int32_t flipFlags;
        std::string size;
        std::string resolution;
        // Where the white corner, the red half and the blue half are.
        std::pair<int, int> white, red, blue;
    };
    const Case cases[] = {
        {90, 0, "500 1000", "150 300", {10, 990}, {100, 500}, {400, 500}},
        {180, 0, "1000 500", "300 150", {990, 490}, {500, 400}, {500, 100}},
        {270, 0, "500 1000", "150 300", {490, 10}, {400, 500}, {100, 500}},
        {0, 1, "1000 500", "300 150", {990, 10}, {500, 100}, {500, 400}},
        {0, 2, "1000 500", "300 150", {10, 490}, {500, 400}, {500, 100}},
    };
    const ScratchFolder folder;
    const fs::path source = MakeWidePicture(folder / "wide.png");
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "angle " << c.angle << " flip " << c.flipFlags);
        const fs::path output =
            folder / ("out" + std::to_string(c.angle) + std::to_string(c.flipFlags) + ".png");
        // No resizing, stamp or colour model: nothing but the orientation asks for a redraw.
        ImageConversion conversion = Conversion(source, output, kImageFormatPNG);
        conversion.rotationAngle = c.angle;
        conversion.flipFlags = c.flipFlags;
        ASSERT_TRUE(ConvertImageFile(&conversion));
        EXPECT_EQ(Identify(output, "%w %h"), c.size);
        EXPECT_EQ(Identify(output, "%[fx:round(resolution.x)] %[fx:round(resolution.y)] %U"),
                  c.resolution + " PixelsPerInch");
        EXPECT_EQ(PixelRGB(output, c.white.first, c.white.second), "255,255,255");
        EXPECT_EQ(PixelRGB(output, c.red.first, c.red.second), "255,0,0");
        EXPECT_EQ(PixelRGB(output, c.blue.first, c.blue.second), "0,0,255");
    }

    // A full turn, or no turn at all, leaves the image as it is.
    for (const int64_t angle : {0, 360}) {
        const fs::path output = folder / ("same" + std::to_string(angle) + ".png");
        ImageConversion conversion = Conversion(source, output, kImageFormatPNG);
        conversion.rotationAngle = angle;
        ASSERT_TRUE(ConvertImageFile(&conversion));
        EXPECT_EQ(Identify(output, "%w %h"), "1000 500");
        EXPECT_EQ(PixelRGB(output, 10, 10), "255,255,255");
    }
}

TEST(ConvertImageFile, EXIFOrientationIsAppliedOnRedrawAndKeptWithoutOne) {
    const ScratchFolder folder;
    const fs::path source = MakeImage(folder / "turned.jpg", "-size 40x30 xc:blue -fill red -draw 'rectangle "
                                                             "0,0 19,29' -alpha off -quality 95");
    ASSERT_EQ(RunCommandWithStatus("exiv2 -M'set Exif.Image.Orientation Short 6' " + Quoted(source)).exitCode,
              0);

    const fs::path upright = folder / "upright.png";
    ImageConversion conversion = Conversion(source, upright, kImageFormatPNG);
    conversion.resizeOptions.resizeEnabled = 1;
    conversion.resizeOptions.resizeBySize = 1;
    conversion.resizeOptions.unit = 1;
    conversion.resizeOptions.width = 100;
    conversion.resizeOptions.height = 100;
    conversion.resizeOptions.fitMode = 2;
    ASSERT_TRUE(ConvertImageFile(&conversion));
    EXPECT_EQ(Identify(upright, "%w %h"), "30 40");
    // Orientation 6: the stored left half (red) is seen at the top.
    EXPECT_EQ(PixelRGB(upright, 15, 5).substr(0, 3), "254");
    EXPECT_NE(Identify(upright, "%[orientation]"), "RightTop");

    const fs::path stored = folder / "stored.jpg";
    ImageConversion change = Conversion(source, stored, kImageFormatJPEG);
    ASSERT_TRUE(ChangeImageFormat(&change));
    EXPECT_EQ(Identify(stored, "%w %h"), "40 30");
    EXPECT_EQ(Identify(stored, "%[orientation]"), "RightTop");
}

TEST(ConvertImageFile, ColourModesGiveTheirModelInTheFile) {
    const ScratchFolder folder;
    const fs::path source = MakeWidePicture(folder / "wide.png");
    struct ModeCase {
        int32_t format;
        int32_t colorMode;
        const char *name;
        const char *colorspace;
    } cases[] = {
        {kImageFormatJPEG, 2, "cmyk.jpg", "CMYK"},
        {kImageFormatTIFF, 2, "cmyk.tif", "CMYK"},
        {kImageFormatTIFFCMYK, 0, "forced.tif", "CMYK"},
        {kImageFormatPNG, 3, "gray.png", "Gray"},
        {kImageFormatJPEG, 3, "gray.jpg", "Gray"},
        {kImageFormatPNG, 1, "rgb.png", "sRGB"},
        // PNG holds no CMYK: the file is RGB.
        {kImageFormatPNG, 2, "cmyk.png", "sRGB"},
    };
    for (const ModeCase &mode : cases) {
        SCOPED_TRACE(mode.name);
        const fs::path output = folder / mode.name;
        ImageConversion conversion = Conversion(source, output, mode.format);
        conversion.options.colorMode = mode.colorMode;
        ASSERT_TRUE(ConvertImageFile(&conversion));
        EXPECT_EQ(Identify(output, "%[colorspace]"), mode.colorspace);
        EXPECT_EQ(Identify(output, "%w %h"), "1000 500");
    }
    // The CMYK of red is mostly magenta and yellow ink.
    const std::string ink =
        RunCommand("convert " + Quoted(folder / "cmyk.tif") +
                   " -format '%[fx:round(100*p{500,100}.c)] %[fx:round(100*p{500,100}.m)]' "
                   "info:");
    const int cyan = std::stoi(ink.substr(0, ink.find(' ')));
    const int magenta = std::stoi(ink.substr(ink.find(' ') + 1));
    EXPECT_LT(cyan, 15);
    EXPECT_GT(magenta, 80);
}

TEST(ConvertImageFile, AlphaIsKeptWhereTheFormatHoldsItAndOnWhiteElsewhere) {
    const ScratchFolder folder;
    const fs::path source = MakeHalfTransparent(folder / "half.png", 40, 30);
    const fs::path png = folder / "half-out.png";
    ImageConversion conversion = Conversion(source, png, kImageFormatPNG);
    conversion.options.colorMode = 1;
    ASSERT_TRUE(ConvertImageFile(&conversion));
    EXPECT_EQ(Identify(png, "%[fx:round(255*p{35,15}.a)] %[fx:round(255*p{5,15}.a)]"), "0 255");

    const fs::path jpeg = folder / "half-out.jpg";
    conversion = Conversion(source, jpeg, kImageFormatJPEG);
    conversion.options.colorMode = 1;
    ASSERT_TRUE(ConvertImageFile(&conversion));
    const std::string white = PixelRGB(jpeg, 35, 15);
    EXPECT_EQ(white.substr(0, 3), "255") << white;
}

TEST(ConvertImageFile, SourcesOfEveryReadableFormatConvertToPNG) {
    // Red left half; blue right half, or transparent with `alpha`. ImageMagick makes them, except the
    // Apple icon (around a PNG entry) and the JPEG XR file, which are made here.
    const ScratchFolder folder;
    const auto magick = [&](const char *name, const char *options, bool alpha) {
        return MakeImage(folder / name, std::string("-size 40x30 ") + (alpha ? "xc:none" : "xc:blue") +
                                            " -fill red -draw 'rectangle 0,0 19,29' " + options);
    };
    const std::string png = ReadFileBytes(MakeHalfTransparent(folder / "half.png", 32, 32));
    WriteFileBytes(folder / "half.icns", ICNSFile({{"icp5", Bytes(png.begin(), png.end())}}));
    Bytes rgba(40 * 30 * 4, 0);
    for (size_t i = 0; i < 40 * 30; ++i)
        if (i % 40 < 20)
            rgba[i * 4] = rgba[i * 4 + 3] = 255;
    WriteFileBytes(folder / "half.jxr", WriteJPEGXRWithJxrlib(rgba, 40, 30, 4));
    const struct {
        fs::path source;
        int width;
        int height;
        bool alpha;
    } cases[] = {
        {magick("a.tga", "", false), 40, 30, false}, {magick("b.tga", "-compress RLE", true), 40, 30, true},
        {magick("c.sgi", "", false), 40, 30, false}, {magick("d.sgi", "-depth 8", true), 40, 30, true},
        {magick("e.psd", "", true), 40, 30, true},   {magick("f.exr", "", true), 40, 30, true},
        {folder / "half.icns", 32, 32, true},        {folder / "half.jxr", 40, 30, true},
    };
    for (const auto &format : cases) {
        SCOPED_TRACE(format.source.filename().string());
        const fs::path output = folder / "out.png";
        ImageConversion conversion = Conversion(format.source, output, kImageFormatPNG);
        ASSERT_TRUE(ConvertImageFile(&conversion));
        const int right = format.width - 5;
        EXPECT_EQ(Identify(output, "%w %h"),
                  std::to_string(format.width) + " " + std::to_string(format.height));
        EXPECT_EQ(PixelRGB(output, 5, 15), "255,0,0");
        EXPECT_EQ(PixelRGB(output, right, 15), format.alpha ? "255,255,255" : "0,0,255");
        EXPECT_EQ(Identify(output, "%[fx:round(255*p{" + std::to_string(right) + ",15}.a)]"),
                  format.alpha ? "0" : "255");
    }
}

TEST(ConvertImageFile, ReturnImageWritesNothingAndHandsBackTheCanvas) {
    const ScratchFolder folder;
    const fs::path source = MakeWidePicture(folder / "wide.png");
    ImageConversion conversion = Conversion(source, {}, kImageFormatPNG);
    conversion.returnImage = 1;
    conversion.resizeOptions.resizeEnabled = 1;
    conversion.resizeOptions.resizeBySize = 1;
    conversion.resizeOptions.unit = 2;
    conversion.resizeOptions.fitMode = 2;
    conversion.resizeOptions.width = 100;
    conversion.resizeOptions.height = 100;
    ASSERT_TRUE(ConvertImageFile(&conversion));
    ASSERT_TRUE(conversion.resultImage);
    EXPECT_EQ(conversion.resultImage->width, 100);
    EXPECT_EQ(conversion.resultImage->height, 50);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()), 1);
}

TEST(ConvertImageFile, FailedConversionsLeaveTheDestinationAsItWas) {
    const ScratchFolder folder;
    const fs::path destination = folder / "keep.png";
    WriteFileBytes(destination, std::string("precious"));
    const fs::path damaged = folder / "damaged.png";
    const fs::path good = MakeWidePicture(folder / "wide.png");
    std::string bytes = ReadFileBytes(good);
    bytes.resize(bytes.size() / 3);
    WriteFileBytes(damaged, bytes);
    WriteFileBytes(
        folder / "bomb.gif",
        std::string(
            "GIF89a\x60\xEA\x60\xEA\x80\0\0\0\0\0\xFF\xFF\xFF,\0\0\0\0\x60\xEA\x60\xEA\0\x02\x02\x4C\x01\0;",
            35));

    for (const fs::path &source : {damaged, folder / "bomb.gif", folder / "missing.png"}) {
        SCOPED_TRACE(source.filename().string());
        ImageConversion conversion = Conversion(source, destination, kImageFormatPNG);
        EXPECT_FALSE(ConvertImageFile(&conversion));
        EXPECT_FALSE(ChangeImageFormat(&conversion));
        EXPECT_EQ(ReadFileBytes(destination), "precious");
    }
    // A canvas beyond what is drawn fails too.
    ImageConversion huge = Conversion(good, destination, kImageFormatPNG);
    huge.resizeOptions.resizeEnabled = 1;
    huge.resizeOptions.unit = 2;
    huge.resizeOptions.allowEnlarging = 1;
    huge.resizeOptions.width = 200000;
    huge.resizeOptions.height = 200000;
    EXPECT_FALSE(ConvertImageFile(&huge));
    EXPECT_EQ(ReadFileBytes(destination), "precious");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()), 4);
}

TEST(ConvertImageFile, DamagedSourcesFailWithTheirCode) {
    const ScratchFolder folder;
    WriteFileBytes(
        folder / "bomb.gif",
        std::string(
            "GIF89a\x60\xEA\x60\xEA\x80\0\0\0\0\0\xFF\xFF\xFF,\0\0\0\0\x60\xEA\x60\xEA\0\x02\x02\x4C\x01\0;",
            35));
    WriteFileBytes(folder / "cut.png", std::string("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR\0\0", 18));
    WriteFileBytes(folder / "text.png", std::string("just some words"));
    const std::pair<const char *, int> cases[] = {
        {"bomb.gif", -122}, {"cut.png", -184}, {"text.png", -129}, {"missing.png", kSourceFileUnreadable}};
    for (const auto &[name, code] : cases) {
        SCOPED_TRACE(name);
        try {
            ReadImageFile(folder / name);
            ADD_FAILURE() << "read";
        } catch (const XException &error) {
            EXPECT_EQ(error.code, code);
        }
    }
}

TEST(ChangeImageFormat, MultiPageTIFFGivesAFolderOfFilesOrOneMultiPagePDF) {
    const ScratchFolder folder;
    const fs::path source =
        MakeImage(folder / "pages.tif", "-size 20x10 xc:red -size 30x10 xc:lime -size 40x10 xc:blue");
    ImageConversion conversion = Conversion(source, folder / "pages.png", kImageFormatPNG);
    ASSERT_TRUE(ChangeImageFormat(&conversion));
    ASSERT_TRUE(fs::is_directory(folder / "pages"));
    EXPECT_EQ(Identify(folder / "pages" / "pages.png", "%w"), "20");
    EXPECT_EQ(Identify(folder / "pages" / "pages 1.png", "%w"), "30");
    EXPECT_EQ(Identify(folder / "pages" / "pages 2.png", "%w"), "40");
    EXPECT_EQ(PixelRGB(folder / "pages" / "pages 1.png", 1, 1), "0,255,0");
    // Into the folder that holds them: the next free names, each appearing only when complete.
    FolderCreations created(folder / "pages");
    ASSERT_TRUE(ChangeImageFormat(&conversion));
    EXPECT_EQ(created.Visible(), std::vector<std::string>{});
    EXPECT_EQ(FileNames(folder / "pages"),
              (std::vector<std::string>{"pages 1.png", "pages 2.png", "pages 3.png", "pages 4.png",
                                        "pages 5.png", "pages.png"}));
    EXPECT_EQ(Identify(folder / "pages" / "pages 5.png", "%w"), "40");

    conversion = Conversion(source, folder / "pages.pdf", kImageFormatPDF);
    ASSERT_TRUE(ChangeImageFormat(&conversion));
    const std::string info = RunCommand("pdfinfo " + Quoted(folder / "pages.pdf"));
    const size_t pages = info.find("Pages:");
    ASSERT_NE(pages, std::string::npos) << info;
    EXPECT_EQ(std::stoi(info.substr(pages + 6)), 3) << info;
}

TEST(ChangeImageFormat, ASourceDamagedAfterItsFirstImageLeavesNothing) {
    const ScratchFolder folder;
    // The second entry runs past the end of the file.
    std::string icon = ICOOfSharedPNG(ZeroPNG(8, 8, true), 2);
    icon.replace(6 + 16 + 8, 4, "\xff\xff\xff\x7f", 4);
    WriteFileBytes(folder / "damaged.ico", Bytes(icon.begin(), icon.end()));
    for (const int32_t format : {kImageFormatPNG, kImageFormatPDF}) {
        const fs::path output = folder / (format == kImageFormatPNG ? "out.png" : "out.pdf");
        ImageConversion conversion = Conversion(folder / "damaged.ico", output, format);
        EXPECT_FALSE(ChangeImageFormat(&conversion)) << format;
        EXPECT_EQ(FileNames(folder.Path()), std::vector<std::string>{"damaged.ico"}) << format;
    }
}

TEST(ChangeImageFormat, ResolutionIsSetOrKeptAndMetadataCopiedWhenAsked) {
    const ScratchFolder folder;
    const fs::path source = MakeImage(folder / "photo.jpg", "-size 64x48 xc:orange -density 200 -units "
                                                            "PixelsPerInch -quality 90");
    ASSERT_EQ(
        RunCommandWithStatus("exiv2 -M'set Exif.Image.Artist Folivo Tester' " + Quoted(source)).exitCode, 0);

    const fs::path kept = folder / "kept.tif";
    ImageConversion conversion = Conversion(source, kept, kImageFormatTIFF);
    ASSERT_TRUE(ChangeImageFormat(&conversion));
    EXPECT_EQ(Identify(kept, "%[fx:round(resolution.x)] %U"), "200 PixelsPerInch");
    EXPECT_NE(RunCommand("tiffinfo " + Quoted(kept)).find("LZW"), std::string::npos);
    EXPECT_EQ(RunCommand("exiv2 -q -K Exif.Image.Artist -Pv " + Quoted(kept)), "");

    const fs::path meta = folder / "meta.jpg";
    conversion = Conversion(source, meta, kImageFormatJPEG);
    conversion.options.resolution = 96;
    conversion.options.keepMetadata = 1;
    ASSERT_TRUE(ChangeImageFormat(&conversion));
    EXPECT_EQ(RunCommand("exiv2 -q -K Exif.Image.Artist -Pv " + Quoted(meta)), "Folivo Tester\n");
    EXPECT_EQ(Identify(meta, "%[fx:round(resolution.x)]"), "96");
}

TEST(ConvertImageFile, WebPSourcesAndOutputsKeepAlpha) {
    const ScratchFolder folder;
    const fs::path png = MakeHalfTransparent(folder / "half.png", 40, 30);
    const fs::path webp = folder / "half.webp";
    ImageConversion conversion = Conversion(png, webp, kImageFormatWebP);
    conversion.options.quality = 1;
    conversion.options.colorMode = 1;
    ASSERT_TRUE(ConvertImageFile(&conversion));
    const std::string info = RunCommand("webpinfo " + Quoted(webp));
    EXPECT_NE(info.find("Format: Lossless"), std::string::npos) << info;
    EXPECT_NE(info.find("Alpha: 1"), std::string::npos) << info;
    EXPECT_EQ(Identify(webp, "%w %h %[fx:round(255*p{35,15}.a)] %[fx:round(255*p{5,15}.a)]"), "40 30 0 255");

    const fs::path tiff = folder / "back.tif";
    conversion = Conversion(webp, tiff, kImageFormatTIFF);
    ASSERT_TRUE(ChangeImageFormat(&conversion));
    EXPECT_EQ(Identify(tiff, "%w %h %[fx:round(255*p{35,15}.a)]"), "40 30 0");
    EXPECT_EQ(PixelRGB(tiff, 5, 15), "255,0,0");

    const fs::path lossy = folder / "lossy.webp";
    conversion = Conversion(MakeWidePicture(folder / "wide.png"), lossy, kImageFormatWebP);
    conversion.options.quality = 0.8;
    conversion.options.colorMode = 1;
    ASSERT_TRUE(ConvertImageFile(&conversion));
    const std::string lossyInfo = RunCommand("webpinfo " + Quoted(lossy));
    EXPECT_NE(lossyInfo.find("Format: Lossy"), std::string::npos) << lossyInfo;
}

TEST(ConvertImageFile, StampsLandWhereThePlacementPutsThem) {
    const ScratchFolder folder;
    const fs::path source = MakeImage(folder / "gray.png", "-size 1100x1100 xc:gray50 -alpha off");
    const fs::path stampImage = MakeImage(folder / "stamp.png", "-size 100x50 xc:red -alpha off");
    ImageConversion conversion = Conversion(source, folder / "stamped.png", kImageFormatPNG);
    conversion.options.colorMode = 1;
    conversion.addImageWatermark = 1;
    conversion.addTextWatermark = 1;
    WatermarkOptions &stamp = conversion.watermarkOptions;
    stamp.referenceSize = {550, 550};
    stamp.image = ReadImageFile(stampImage);
    stamp.imageOrigin = {10, 10};
    stamp.imageEndPoint = {110, 60};
    stamp.imageAlpha = 1;
    stamp.imageScale = 1;
    stamp.text = "MMMM";
    stamp.font = std::make_shared<KitFont>(KitFont{"DejaVu Sans"});
    stamp.fontSize = 40;
    stamp.textColor = std::make_shared<KitColor>(KitColor{0, 0, 1, 1});
    stamp.textAlpha = 1;
    stamp.textOrigin = {225, 250};
    stamp.textEndPoint = {325, 300};
    ASSERT_TRUE(ConvertImageFile(&conversion));
    const fs::path output = folder / "stamped.png";
    // The image box lies nearest the lower left corner: it starts at (20, 20) from the bottom left and is
    // 100 x 50 times the stamp scale 2.
    EXPECT_EQ(PixelRGB(output, 25, 1100 - 25), "255,0,0");
    EXPECT_EQ(PixelRGB(output, 215, 1100 - 115), "255,0,0");
    EXPECT_EQ(PixelRGB(output, 225, 1100 - 125), "127,127,127");
    EXPECT_EQ(PixelRGB(output, 15, 1100 - 15), "127,127,127");
    // The text box is centred: its baseline starts at x = 450 - 0, y = 550 - 25 x 2 = 500 from the bottom
    // (row 600); the capitals of the 80-pixel font rise above it.
    const std::string text = RunCommand("convert " + Quoted(output) +
                                        " -crop 300x50+450+545 -format '%[fx:round(255*maxima.b)] "
                                        "%[fx:round(255*minima.r)]' info:");
    EXPECT_EQ(text, "255 0");
    const std::string below = RunCommand("convert " + Quoted(output) +
                                         " -crop 300x100+450+603 -format '%[fx:round(255*maxima.b)]' info:");
    EXPECT_EQ(below, "127");
}

TEST(ConvertPDFImageRepPages, EveryPageIsWrittenAtTwiceItsSizeAndNumbered) {
    const ScratchFolder folder;
    const fs::path pdf = folder / "doc.pdf";
    // Page 1 is 100 x 50 points of red, page 2 60 x 80 points of blue.
    cairo_surface_t *surface = cairo_pdf_surface_create(pdf.c_str(), 100, 50);
    cairo_t *cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 0, 0);
    cairo_paint(cr);
    cairo_show_page(cr);
    cairo_pdf_surface_set_size(surface, 60, 80);
    cairo_set_source_rgb(cr, 0, 0, 1);
    cairo_paint(cr);
    cairo_show_page(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);

    const fs::path out = folder / "out";
    fs::create_directory(out);
    ImageConversionContext context;
    InitImageConversionContext(context);
    ASSERT_TRUE(LoadSourcePDFImageRep(context, pdf));
    context.sourceURL = pdf;
    SetOutputOptions(context, kImageFormatPNG, out, 0.9);
    SetResolutionFromSource(context, true);
    EXPECT_TRUE(ConvertPDFImageRepPages(context));
    DestroyImageConversionContext(context);
    EXPECT_EQ(Identify(out / "doc-001.png", "%w %h"), "200 100");
    EXPECT_EQ(Identify(out / "doc-002.png", "%w %h"), "120 160");
    EXPECT_EQ(PixelRGB(out / "doc-001.png", 100, 50), "255,0,0");
    EXPECT_EQ(PixelRGB(out / "doc-002.png", 60, 80), "0,0,255");

    InitImageConversionContext(context);
    EXPECT_FALSE(ConvertPDFImageRepPages(context));
    DestroyImageConversionContext(context);
}

TEST(ConvertImageFile, CMYKOfAnImageWithAlphaKeepsAMaskInTIFFAndBecomesRGBElsewhere) {
    const ScratchFolder folder;
    // Left half opaque red, right half transparent.
    const fs::path source = MakeHalfTransparent(folder / "half.png", 40, 20);
    const fs::path tiff = folder / "cmyk.tif";
    ImageConversion conversion = Conversion(source, tiff, kImageFormatTIFF);
    conversion.options.colorMode = 2;
    conversion.rotationAngle = 180;
    ASSERT_TRUE(ConvertImageFile(&conversion));
    EXPECT_EQ(Identify(tiff, "%[colorspace]") + " " + MagickChannels(tiff.string()), "CMYK cmyka");
    // Turned half way: the opaque half is on the right.
    EXPECT_EQ(Identify(tiff, "%[fx:round(255*p{30,10}.a)] %[fx:round(255*p{5,10}.a)]"), "255 0");
    // Red in ink: no cyan, much magenta and yellow.
    EXPECT_EQ(Identify(tiff, "%[fx:round(255*p{30,10}.r)] %[fx:255*p{30,10}.g>200&&255*p{30,10}.b>200]"),
              "0 1");

    const fs::path jpeg = folder / "rgb.jpg";
    conversion = Conversion(source, jpeg, kImageFormatJPEG);
    conversion.options.colorMode = 2;
    ASSERT_TRUE(ConvertImageFile(&conversion));
    EXPECT_EQ(Identify(jpeg, "%[colorspace]"), "sRGB");
}

TEST(ImageConverters, WrittenFilesGetTheGivenAttributes) {
    const ScratchFolder folder;
    const fs::path source = MakeImage(folder / "small.png", "-size 8x8 xc:orange");
    auto attributes = std::make_shared<KitFileAttributes>();
    attributes->posixPermissions = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
    attributes->modificationDate = std::chrono::system_clock::from_time_t(978307200); // 2001-01-01
    const auto check = [&](const fs::path &path) {
        SCOPED_TRACE(path.filename().string());
        struct stat info {};
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0640u);
        EXPECT_EQ(info.st_mtime, 978307200);
    };
    struct Road {
        const char *file;
        int32_t format;
        bool redraw;
        bool keepMetadata;
    };
    for (const Road road :
         {Road{"a.jpg", kImageFormatJPEG, false, false}, Road{"b.png", kImageFormatPNG, true, false},
          Road{"c.webp", kImageFormatWebP, true, false}, Road{"d.jpg", kImageFormatJPEG, false, true},
          Road{"e.pdf", kImageFormatPDF, false, false}}) {
        ImageConversion conversion = Conversion(source, folder / road.file, road.format);
        conversion.fileAttributes = attributes;
        conversion.options.keepMetadata = road.keepMetadata;
        conversion.options.colorMode = road.redraw ? 1 : 0;
        ASSERT_TRUE(road.format == kImageFormatPDF ? ChangeImageFormat(&conversion)
                                                   : ConvertImageFile(&conversion));
        check(folder / road.file);
    }
}
