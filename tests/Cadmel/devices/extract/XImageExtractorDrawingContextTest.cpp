#include "extract/XImageExtractorDrawingContext.h"
#include "FolderCreations.h"
#include "ImageFileReaders.h"
#include "ScopedEnvironment.h"
#include "ScratchFolder.h"

#include "color/XDeviceColorSpaces.h"
#include "geometry/XMatrix.h"
#include "image/XXPSImage.h"
#include "pixmap/XPixelMap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Kind = XImageExtractorDrawingContext;

// Every entry of the folder, hidden ones included.
std::set<std::string> Names(const ScratchFolder &folder) {
    std::set<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder.Path()))
        names.insert(entry.path().filename().string());
    return names;
}

struct ImageReleaser {
    void operator()(XXPSImage *image) const { image->Release(); }
};
using ImagePtr = std::unique_ptr<XXPSImage, ImageReleaser>;

// A pixel's samples: colour components and alpha, as the map stores them (premultiplied).
using Fill = std::function<void(int x, int y, uint8_t *pixel)>;

ImagePtr MakeImage(const std::string &name, XColorSpace *space, int width, int height, const Fill &fill,
                   double dpiX = 96, double dpiY = 96) {
    ImagePtr image(new XXPSImage);
    image->m_Pixmap = new XPixelMap(space, width, height, nullptr);
    XPixelMap &map = *image->m_Pixmap;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            fill(x, y, map.m_Samples + (static_cast<size_t>(y) * width + x) * map.m_Channels);
    map.m_XResolution = dpiX;
    map.m_YResolution = dpiY;
    image->m_Width = width;
    image->m_Height = height;
    image->m_XResolution = dpiX;
    image->m_YResolution = dpiY;
    image->SetColorSpace(space);
    image->m_Name = name;
    return image;
}

// Straight colours of a smooth pattern.
uint8_t Red(int x, int) {
    return static_cast<uint8_t>(x * 5);
}
uint8_t Green(int, int y) {
    return static_cast<uint8_t>(y * 7);
}
uint8_t Blue(int x, int y) {
    return static_cast<uint8_t>(40 + x + y);
}

// Alpha in bands across the image, with one fully transparent band.
uint8_t BandAlpha(int x, int width) {
    static const uint8_t alphas[] = {255, 200, 128, 64, 0};
    return alphas[x * 5 / width];
}

uint8_t Premultiplied(int c, int a) {
    const int p = c * a;
    return static_cast<uint8_t>((p + ((p + 128) >> 8) + 128) >> 8);
}

ImagePtr TranslucentImage(const std::string &name, int width, int height, double dpiX = 96,
                          double dpiY = 96) {
    return MakeImage(
        name, GetDeviceRGB(), width, height,
        [width](int x, int y, uint8_t *p) {
            const uint8_t a = BandAlpha(x, width);
            p[0] = Premultiplied(Red(x, y), a);
            p[1] = Premultiplied(Green(x, y), a);
            p[2] = Premultiplied(Blue(x, y), a);
            p[3] = a;
        },
        dpiX, dpiY);
}

ImagePtr OpaqueImage(const std::string &name, int width, int height, double dpiX = 96, double dpiY = 96) {
    return MakeImage(
        name, GetDeviceRGB(), width, height,
        [](int x, int y, uint8_t *p) {
            p[0] = Red(x, y);
            p[1] = Green(x, y);
            p[2] = Blue(x, y);
            p[3] = 255;
        },
        dpiX, dpiY);
}

// Incompressible colours, to make files of a known least size.
ImagePtr NoiseImage(const std::string &name, int width, int height) {
    uint32_t state = 12345;
    return MakeImage(name, GetDeviceRGB(), width, height, [&state](int, int, uint8_t *p) {
        for (int i = 0; i < 3; ++i) {
            state = state * 1103515245u + 12345u;
            p[i] = static_cast<uint8_t>(state >> 16);
        }
        p[3] = 255;
    });
}

void Draw(XImageExtractorDrawingContext &device, XXPSImage &image) {
    device.FillImage(image, XMatrix(image.m_Width, 0, 0, image.m_Height, 0, 0), 0, 1);
}

std::optional<DecodedImage> ReadAs(int32_t kind, const fs::path &path) {
    switch (kind) {
    case Kind::kKindJPEG:
        return ReadJPEGFile(path);
    case Kind::kKindJPEG2000:
        return ReadJPEG2000File(path);
    case Kind::kKindPNG:
        return ReadPNGFile(path);
    case Kind::kKindBMP:
        return ReadBMPFile(path);
    case Kind::kKindTIFF:
        return ReadTIFFFile(path);
    default:
        return std::nullopt;
    }
}

const char *ExtensionOf(int32_t kind) {
    switch (kind) {
    case Kind::kKindJPEG:
        return ".jpg";
    case Kind::kKindJPEG2000:
        return ".jp2";
    case Kind::kKindPNG:
        return ".png";
    case Kind::kKindBMP:
        return ".bmp";
    default:
        return ".tiff";
    }
}

} // namespace

TEST(XImageExtractorDrawingContext, AlphaFormatsKeepStraightAlphaSizeAndResolution) {
    for (int32_t kind : {Kind::kKindPNG, Kind::kKindJPEG2000, Kind::kKindTIFF}) {
        SCOPED_TRACE(kind);
        ScratchFolder folder;
        XImageExtractorDrawingContext device(folder.Path(), "Doc", 1.0, kind, 0);
        device.m_PageNumber = 1;
        ImagePtr image = TranslucentImage("/Resources/a.png", 50, 30, 300, 150);
        Draw(device, *image);
        EXPECT_FALSE(device.m_WriteFailed);

        const std::optional<DecodedImage> file =
            ReadAs(kind, folder.Path() / (std::string("Doc_Page1_1") + ExtensionOf(kind)));
        ASSERT_TRUE(file);
        EXPECT_EQ(file->width, 50);
        EXPECT_EQ(file->height, 30);
        ASSERT_EQ(file->channels, 4);
        EXPECT_NEAR(file->dpiX, 300, 0.02); // whole dots per metre
        EXPECT_NEAR(file->dpiY, 150, 0.02);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 50; ++x) {
                const uint8_t *p = file->samples.data() + (static_cast<size_t>(y) * 50 + x) * 4;
                const int a = BandAlpha(x, 50);
                ASSERT_EQ(p[3], a) << x << "," << y;
                const int expected[3] = {a ? Red(x, y) : 0, a ? Green(x, y) : 0, a ? Blue(x, y) : 0};
                const int tolerance = a ? 1 + 128 / a : 0;
                for (int c = 0; c < 3; ++c)
                    ASSERT_NEAR(p[c], expected[c], tolerance) << x << "," << y << " component " << c;
            }
        if (kind == Kind::kKindTIFF) {
            EXPECT_EQ(file->tiffCompression, 5);
            EXPECT_EQ(file->tiffExtraSample, 2); // unassociated alpha
        }
    }
}

TEST(XImageExtractorDrawingContext, JPEGHoldsTheColoursAndDensity) {
    ScratchFolder folder;
    XImageExtractorDrawingContext device(folder.Path(), "Doc", 1.0, Kind::kKindJPEG, 0);
    device.m_PageNumber = 2;
    ImagePtr image = OpaqueImage("/Resources/photo.jpg", 48, 32, 300, 150);
    Draw(device, *image);

    const std::optional<DecodedImage> file = ReadJPEGFile(folder.Path() / "Doc_Page2_1.jpg");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->width, 48);
    EXPECT_EQ(file->height, 32);
    EXPECT_EQ(file->dpiX, 300);
    EXPECT_EQ(file->dpiY, 150);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 48; ++x) {
            const uint8_t *p = file->samples.data() + (static_cast<size_t>(y) * 48 + x) * 3;
            ASSERT_NEAR(p[0], Red(x, y), 6) << x << "," << y;
            ASSERT_NEAR(p[1], Green(x, y), 6) << x << "," << y;
            ASSERT_NEAR(p[2], Blue(x, y), 6) << x << "," << y;
        }
}

TEST(XImageExtractorDrawingContext, FormatsWithoutAlphaShowTheImageOverWhite) {
    for (int32_t kind : {Kind::kKindBMP, Kind::kKindJPEG}) {
        SCOPED_TRACE(kind);
        ScratchFolder folder;
        XImageExtractorDrawingContext device(folder.Path(), "Doc", 1.0, kind, 0);
        device.m_PageNumber = 1;
        ImagePtr image = TranslucentImage("/Resources/a.png", 10, 7, 72, 200);
        Draw(device, *image);

        const std::optional<DecodedImage> file =
            ReadAs(kind, folder.Path() / (std::string("Doc_Page1_1") + ExtensionOf(kind)));
        ASSERT_TRUE(file);
        EXPECT_EQ(file->width, 10);
        EXPECT_EQ(file->height, 7);
        ASSERT_EQ(file->channels, 3);
        if (kind == Kind::kKindBMP) {
            EXPECT_NEAR(file->dpiX, 72, 0.02);
            EXPECT_NEAR(file->dpiY, 200, 0.02);
        }
        // Exact for BMP; JPEG is lossy.
        const int tolerance = kind == Kind::kKindBMP ? 0 : 8;
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 10; ++x) {
                const uint8_t *p = file->samples.data() + (static_cast<size_t>(y) * 10 + x) * 3;
                const int a = BandAlpha(x, 10);
                EXPECT_NEAR(p[0], Premultiplied(Red(x, y), a) + 255 - a, tolerance) << x << "," << y;
                EXPECT_NEAR(p[1], Premultiplied(Green(x, y), a) + 255 - a, tolerance) << x << "," << y;
                EXPECT_NEAR(p[2], Premultiplied(Blue(x, y), a) + 255 - a, tolerance) << x << "," << y;
            }
    }
}

TEST(XImageExtractorDrawingContext, LossyJPEG2000StillHoldsTheWholeImage) {
    ScratchFolder folder;
    XImageExtractorDrawingContext device(folder.Path(), "Doc", 0.5, Kind::kKindJPEG2000, 0);
    device.m_PageNumber = 1;
    ImagePtr image = OpaqueImage("/Resources/a.png", 64, 40);
    Draw(device, *image);
    const std::optional<DecodedImage> file = ReadJPEG2000File(folder.Path() / "Doc_Page1_1.jp2");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->width, 64);
    EXPECT_EQ(file->height, 40);
    EXPECT_NEAR(file->dpiX, 96, 0.01);
    EXPECT_NEAR(file->samples[(20 * 64 + 30) * 4], Red(30, 20), 24);
}

TEST(XImageExtractorDrawingContext, EachNamedImageIsWrittenOnceInARun) {
    ScratchFolder folder;
    XImageExtractorDrawingContext device(folder.Path(), "Report", 0.8, Kind::kKindPNG, 0);
    ImagePtr logo = OpaqueImage("/Resources/logo.png", 8, 8);
    ImagePtr photo = OpaqueImage("/Resources/photo.png", 6, 4);
    ImagePtr chart = OpaqueImage("/Resources/chart.png", 5, 5);

    device.m_PageNumber = 1;
    device.m_ImageCounter = 1;
    Draw(device, *logo);
    Draw(device, *logo);
    Draw(device, *logo);
    Draw(device, *photo);
    device.m_PageNumber = 2;
    device.m_ImageCounter = 1;
    Draw(device, *logo);
    Draw(device, *chart);
    Draw(device, *photo);

    EXPECT_EQ(Names(folder),
              (std::set<std::string>{"Report_Page1_1.png", "Report_Page1_2.png", "Report_Page2_1.png"}));
    EXPECT_EQ(ReadPNGFile(folder.Path() / "Report_Page1_1.png")->width, 8);
    EXPECT_EQ(ReadPNGFile(folder.Path() / "Report_Page1_2.png")->width, 6);
    EXPECT_EQ(ReadPNGFile(folder.Path() / "Report_Page2_1.png")->width, 5);
    EXPECT_EQ(device.m_ImageCounter, 2);

    // The same part decoded again for another brush is the same image.
    ImagePtr logoAgain = OpaqueImage("/Resources/logo.png", 16, 16);
    Draw(device, *logoAgain);
    EXPECT_EQ(Names(folder).size(), 3u);
}

TEST(XImageExtractorDrawingContext, ImagesWithoutANameAreWrittenEachTime) {
    ScratchFolder folder;
    XImageExtractorDrawingContext device(folder.Path(), "Doc", 0.8, Kind::kKindPNG, 0);
    device.m_PageNumber = 3;
    ImagePtr unnamed = OpaqueImage("", 4, 4);
    Draw(device, *unnamed);
    Draw(device, *unnamed);
    EXPECT_EQ(Names(folder), (std::set<std::string>{"Doc_Page3_1.png", "Doc_Page3_2.png"}));
}

TEST(XImageExtractorDrawingContext, TakenNamesGetANumberAndStayUntouched) {
    ScratchFolder folder;
    std::ofstream(folder.Path() / "Report_Page4_1.png") << "first";
    std::ofstream(folder.Path() / "Report_Page4_1 1.png") << "second";
    XImageExtractorDrawingContext device(folder.Path(), "Report", 0.8, Kind::kKindPNG, 0);
    device.m_PageNumber = 4;
    ImagePtr image = OpaqueImage("/Resources/a.png", 3, 2);
    // The free name is taken by the finished file, never claimed with an empty one first.
    FolderCreations created(folder.Path());
    Draw(device, *image);
    EXPECT_EQ(created.Visible(), std::vector<std::string>{});

    EXPECT_EQ(Names(folder),
              (std::set<std::string>{"Report_Page4_1.png", "Report_Page4_1 1.png", "Report_Page4_1 2.png"}));
    std::ifstream first(folder.Path() / "Report_Page4_1.png");
    std::string text;
    first >> text;
    EXPECT_EQ(text, "first");
    EXPECT_TRUE(ReadPNGFile(folder.Path() / "Report_Page4_1 2.png"));
}

TEST(XImageExtractorDrawingContext, GrayAndCMYKImagesAreWrittenAsRGB) {
    ScratchFolder folder;
    XImageExtractorDrawingContext device(folder.Path(), "Doc", 0.8, Kind::kKindPNG, 0);
    device.m_PageNumber = 1;
    ImagePtr gray = MakeImage("/gray.png", GetDeviceGray(), 4, 3, [](int x, int, uint8_t *p) {
        p[0] = static_cast<uint8_t>(x * 60);
        p[1] = 255;
    });
    ImagePtr cmyk = MakeImage("/cmyk.jpg", GetDeviceCMYK(), 5, 2, [](int, int, uint8_t *p) {
        p[0] = p[1] = p[2] = p[3] = 0;
        p[4] = 255;
    });
    Draw(device, *gray);
    Draw(device, *cmyk);

    const std::optional<DecodedImage> grayFile = ReadPNGFile(folder.Path() / "Doc_Page1_1.png");
    ASSERT_TRUE(grayFile);
    ASSERT_EQ(grayFile->channels, 4);
    for (int x = 0; x < 4; ++x) {
        const uint8_t *p = grayFile->samples.data() + x * 4;
        EXPECT_EQ(p[0], x * 60);
        EXPECT_EQ(p[1], x * 60);
        EXPECT_EQ(p[2], x * 60);
        EXPECT_EQ(p[3], 255);
    }
    const std::optional<DecodedImage> cmykFile = ReadPNGFile(folder.Path() / "Doc_Page1_2.png");
    ASSERT_TRUE(cmykFile);
    EXPECT_EQ(cmykFile->width, 5);
    EXPECT_EQ(cmykFile->height, 2);
    // Paper white stays near white.
    EXPECT_GT(cmykFile->samples[0], 200);
}

TEST(XImageExtractorDrawingContext, ImagesThatCannotBecomeRGBAreSkipped) {
    ScratchFolder folder;
    XImageExtractorDrawingContext device(folder.Path(), "Doc", 0.8, Kind::kKindPNG, 0);
    device.m_PageNumber = 1;
    ImagePtr alphaOnly(new XXPSImage);
    alphaOnly->m_Pixmap = new XPixelMap(nullptr, 4, 4, nullptr);
    alphaOnly->m_Width = alphaOnly->m_Height = 4;
    alphaOnly->m_Name = "/mask.png";
    ImagePtr empty(new XXPSImage);
    empty->m_Name = "/broken.tif";
    Draw(device, *alphaOnly);
    Draw(device, *empty);
    EXPECT_TRUE(Names(folder).empty());
    EXPECT_EQ(device.m_ImageCounter, 1);
    EXPECT_FALSE(device.m_WriteFailed);

    ImagePtr image = OpaqueImage("/a.png", 2, 2);
    Draw(device, *image);
    EXPECT_EQ(Names(folder), (std::set<std::string>{"Doc_Page1_1.png"}));
}

TEST(XImageExtractorDrawingContext, OtherKindsWriteJPEGWithoutExtension) {
    ScratchFolder folder;
    XImageExtractorDrawingContext device(folder.Path(), "Doc", 0.8, 7, 0);
    device.m_PageNumber = 1;
    EXPECT_EQ(device.GetFileExtension(), std::nullopt);
    ImagePtr image = OpaqueImage("/a.png", 9, 9);
    Draw(device, *image);
    EXPECT_EQ(Names(folder), (std::set<std::string>{"Doc_Page1_1"}));
    const std::optional<DecodedImage> file = ReadJPEGFile(folder.Path() / "Doc_Page1_1");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->width, 9);
}

TEST(XImageExtractorDrawingContext, ExtensionsComeFromTheResource) {
    const struct {
        int32_t kind;
        const char *extension;
    } cases[] = {{Kind::kKindJPEG, "jpg"},
                 {Kind::kKindJPEG2000, "jp2"},
                 {Kind::kKindPNG, "png"},
                 {Kind::kKindBMP, "bmp"},
                 {Kind::kKindTIFF, "tiff"}};
    for (const auto &c : cases)
        EXPECT_EQ(XImageExtractorDrawingContext("/tmp", "x", 0.8, c.kind, 0).GetFileExtension(), c.extension);

    ScratchFolder resources;
    const ScopedEnvironment variable("FOLIVO_RESOURCES", resources.Path().c_str());
    ScratchFolder folder;
    XImageExtractorDrawingContext device(folder.Path(), "Doc", 0.8, Kind::kKindPNG, 0);
    device.m_PageNumber = 1;
    const std::optional<std::string> missing = device.GetFileExtension();
    ImagePtr image = OpaqueImage("/a.png", 2, 2);
    Draw(device, *image);

    EXPECT_EQ(missing, std::nullopt);
    EXPECT_EQ(Names(folder), (std::set<std::string>{"Doc_Page1_1"}));
    EXPECT_TRUE(ReadPNGFile(folder.Path() / "Doc_Page1_1"));
}

TEST(XImageExtractorDrawingContext, FileNamesCountImagesOfThePage) {
    XImageExtractorDrawingContext device("/tmp", "My Report", 0.8, Kind::kKindPNG, 0);
    device.m_PageNumber = 12;
    device.m_ImageCounter = 1;
    EXPECT_EQ(device.MakeFileName(), "My Report_Page12_1");
    EXPECT_EQ(device.MakeFileName(), "My Report_Page12_2");
    EXPECT_EQ(device.m_ImageCounter, 3);
}

TEST(XImageExtractorDrawingContext, MissingFolderReportsFailure) {
    ScratchFolder parent;
    const fs::path missing = parent.Path() / "gone";
    XImageExtractorDrawingContext device(missing, "Doc", 0.8, Kind::kKindPNG, 0);
    device.m_PageNumber = 1;
    ImagePtr image = OpaqueImage("/a.png", 2, 2);
    Draw(device, *image);
    EXPECT_TRUE(device.m_WriteFailed);
    EXPECT_FALSE(fs::exists(missing));
    EXPECT_TRUE(Names(parent).empty());
}

TEST(XImageExtractorDrawingContext, ReadOnlyFolderReportsFailure) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind the superuser";
    ScratchFolder folder;
    fs::permissions(folder.Path(), fs::perms::owner_read | fs::perms::owner_exec);
    XImageExtractorDrawingContext device(folder.Path(), "Doc", 0.8, Kind::kKindPNG, 0);
    device.m_PageNumber = 1;
    ImagePtr image = OpaqueImage("/a.png", 2, 2);
    Draw(device, *image);
    EXPECT_TRUE(device.m_WriteFailed);
    EXPECT_TRUE(Names(folder).empty());
}

TEST(XImageExtractorDrawingContext, WriteFailureLeavesNoFileBehind) {
    // Files may not grow past 4 KiB for the duration of the writes; the limit binds every user.
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    void (*oldHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    ImagePtr noise = NoiseImage("/noise.png", 128, 128);

    for (int32_t kind :
         {Kind::kKindJPEG, Kind::kKindJPEG2000, Kind::kKindPNG, Kind::kKindBMP, Kind::kKindTIFF}) {
        SCOPED_TRACE(kind);
        ScratchFolder folder;
        XImageExtractorDrawingContext device(folder.Path(), "Doc", 0.8, kind, 0);
        device.m_PageNumber = 1;
        rlimit small = old;
        small.rlim_cur = 4096;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        Draw(device, *noise);
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &old), 0);

        EXPECT_TRUE(device.m_WriteFailed);
        EXPECT_TRUE(Names(folder).empty());

        // The name stays taken for the run; the next image takes the following number.
        ImagePtr small2 = OpaqueImage("/small.png", 2, 2);
        Draw(device, *small2);
        EXPECT_EQ(Names(folder), (std::set<std::string>{std::string("Doc_Page1_2") + ExtensionOf(kind)}));
    }
    std::signal(SIGXFSZ, oldHandler);
}
