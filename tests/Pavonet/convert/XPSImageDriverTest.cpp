#include "ConversionFixtures.h"
#include "Corpus.h"
#include "RenderFixtures.h"
#include "ShellCommand.h"
#include "convert/XPSConvert.h"
#include "document/XProgressInfo.h"
#include "imageio/ImageProperties.h"
#include "imageio/ImageRaster.h"
#include "imageio/WriteImageFile.h"

#include <png.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

using ConversionFixtures::FileNames;
using ConversionFixtures::Settings;

namespace {

namespace fs = std::filesystem;

constexpr int32_t kTypeJPEG = 4;
constexpr int32_t kTypePNG = 6;
constexpr int32_t kTypeTIFF = 7;
constexpr int32_t kTypeBMP = 8;

// The file bytes of a 4 x 4 opaque image whose pixels all have one colour, encoded as `type`.
std::string ImageFile(const fs::path &folder, std::string_view type, uint8_t r, uint8_t g, uint8_t b) {
    std::vector<uint8_t> samples;
    for (int i = 0; i < 16; ++i)
        samples.insert(samples.end(), {r, g, b});
    ImageRaster raster;
    raster.width = 4;
    raster.height = 4;
    raster.samples = samples.data();
    raster.bytesPerRow = 12;
    ImageProperties properties;
    properties.lossyQuality = 1.0;
    const fs::path path = folder / "fixture.image";
    if (!WriteImageFile(path, type, raster, properties))
        return {};
    std::string bytes = ReadFileBytes(path);
    fs::remove(path);
    return bytes;
}

// A square filled with the image part.
std::string ImageSquare(std::string_view part) {
    return R"(<Path Data="M 10,10 L 50,10 50,50 10,50 Z"><Path.Fill><ImageBrush ImageSource=")" +
           std::string(part) +
           R"(" Viewbox="0,0,4,4" ViewboxUnits="Absolute" Viewport="10,10,40,40" ViewportUnits="Absolute"/>)"
           R"(</Path.Fill></Path>)";
}

// The pixels of a PNG file as RGBA rows; empty when it cannot be read.
std::vector<uint8_t> ReadPNG(const std::string &file, int &width, int &height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, file.data(), file.size()))
        return {};
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr))
        return {};
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    return pixels;
}

class ImageDriver : public ConversionFixtures::DriverTest {
protected:
    void SetUp() override {
        m_PNG = ImageFile(m_Folder.Path(), "public.png", 200, 10, 10);
        m_JPEG = ImageFile(m_Folder.Path(), "public.jpeg", 10, 10, 200);
        ASSERT_FALSE(m_PNG.empty());
        ASSERT_FALSE(m_JPEG.empty());
        fs::create_directory(m_Output);
    }

    // Three pages: the PNG, the PNG again with the JPEG, nothing.
    fs::path WritePackage() {
        const fs::path path = m_Folder / "Report.xps";
        RenderFixtures::BuildPackage(
            {{RenderFixtures::Page(ImageSquare("/Images/red.png")), {}},
             {RenderFixtures::Page(ImageSquare("/Images/red.png") + ImageSquare("/Images/blue.jpg")), {}},
             {RenderFixtures::Page(""), {}}},
            {{"/Images/red.png", m_PNG}, {"/Images/blue.jpg", m_JPEG}})
            .WriteTo(path.string());
        return path;
    }

    fs::path m_Output = m_Folder / "images";
    std::string m_PNG;
    std::string m_JPEG;
};

} // namespace

TEST_F(ImageDriver, EachImageIsWrittenOnceNumberedOnItsFirstPage) {
    XPStoPDFConversionSettings settings = Settings(WritePackage(), m_Output, kTypePNG);
    ASSERT_TRUE(Convert(settings));
    EXPECT_EQ(FileNames(m_Output), (std::vector<std::string>{"Report_Page1_1.png", "Report_Page2_1.png"}));

    int width = 0, height = 0;
    const std::vector<uint8_t> red = ReadPNG(ReadFileBytes(m_Output / "Report_Page1_1.png"), width, height);
    ASSERT_FALSE(red.empty());
    EXPECT_EQ(width, 4);
    EXPECT_EQ(height, 4);
    EXPECT_EQ((std::vector<uint8_t>(red.begin(), red.begin() + 4)), (std::vector<uint8_t>{200, 10, 10, 255}));
    const std::vector<uint8_t> blue = ReadPNG(ReadFileBytes(m_Output / "Report_Page2_1.png"), width, height);
    ASSERT_FALSE(blue.empty());
    EXPECT_NEAR(blue[0], 10, 4);
    EXPECT_NEAR(blue[2], 200, 4);
}

TEST_F(ImageDriver, KindGivesTheFileFormat) {
    struct Case {
        int32_t type;
        std::string name;
        std::string magic;
    };
    const std::vector<Case> cases = {
        {kTypeJPEG, "Report_Page1_1.jpg", "\xFF\xD8\xFF"},
        {kTypePNG, "Report_Page1_1.png", "\x89PNG"},
        {kTypeTIFF, "Report_Page1_1.tiff", "II*"},
        {kTypeBMP, "Report_Page1_1.bmp", "BM"},
    };
    const fs::path source = WritePackage();
    for (const Case &c : cases) {
        fs::remove_all(m_Output);
        fs::create_directory(m_Output);
        XPStoPDFConversionSettings settings = Settings(source, m_Output, c.type);
        settings.pageRangeType = 1;
        settings.startPage = 1;
        ASSERT_TRUE(Convert(settings)) << c.type;
        EXPECT_EQ(FileNames(m_Output), (std::vector<std::string>{c.name})) << c.type;
        EXPECT_TRUE(ReadFileBytes(m_Output / c.name).starts_with(c.magic)) << c.type;
    }
}

TEST_F(ImageDriver, RangeNumbersImagesByTheirPageAndTakenNamesGetASuffix) {
    const fs::path source = WritePackage();
    std::vector<int64_t> reported;
    XProgressInfo progress;
    progress.progressCallback = [](void *context, int64_t page) {
        static_cast<std::vector<int64_t> *>(context)->push_back(page);
    };
    progress.progressContext = &reported;
    XPStoPDFConversionSettings settings = Settings(source, m_Output, kTypePNG);
    settings.progressInfo = &progress;
    settings.pageRangeType = 2;
    settings.startPage = 2;
    settings.endPage = 99;
    ASSERT_TRUE(Convert(settings));
    EXPECT_EQ(reported, (std::vector<int64_t>{1, 2, 3}));
    EXPECT_EQ(settings.startPage, 2);
    EXPECT_EQ(settings.endPage, 3);
    EXPECT_EQ(FileNames(m_Output), (std::vector<std::string>{"Report_Page2_1.png", "Report_Page2_2.png"}));

    XPStoPDFConversionSettings again = Settings(source, m_Output, kTypePNG);
    again.pageRangeType = 1;
    again.startPage = 2;
    ASSERT_TRUE(Convert(again));
    EXPECT_EQ(FileNames(m_Output), (std::vector<std::string>{"Report_Page2_1 1.png", "Report_Page2_1.png",
                                                             "Report_Page2_2 1.png", "Report_Page2_2.png"}));
}

// A drop shadow: black at a quarter opacity. Formats without alpha show it over white, PNG keeps it.
TEST_F(ImageDriver, TranslucentImagesAreOverWhiteInJPEGAndKeepTheirAlphaInPNG) {
    std::vector<uint8_t> samples;
    for (int i = 0; i < 16; ++i)
        samples.insert(samples.end(), {0, 0, 0, 64});
    ImageRaster raster;
    raster.width = 4;
    raster.height = 4;
    raster.samples = samples.data();
    raster.bytesPerRow = 16;
    raster.alpha = ImageAlpha::Last;
    const fs::path shadowFile = m_Folder / "shadow.png";
    ASSERT_TRUE(WriteImageFile(shadowFile, "public.png", raster, ImageProperties{}));
    const fs::path source = m_Folder / "Shadow.xps";
    RenderFixtures::BuildPackage({{RenderFixtures::Page(ImageSquare("/Images/shadow.png")), {}}},
                                 {{"/Images/shadow.png", ReadFileBytes(shadowFile)}})
        .WriteTo(source.string());

    XPStoPDFConversionSettings jpeg = Settings(source, m_Output, kTypeJPEG);
    ASSERT_TRUE(Convert(jpeg));
    ASSERT_EQ(FileNames(m_Output), (std::vector<std::string>{"Shadow_Page1_1.jpg"}));
    // Every sample, read back by an independent decoder.
    const std::string pixels = RunCommand("convert '" + (m_Output / "Shadow_Page1_1.jpg").string() +
                                          "' -depth 8 rgb:- | od -An -v -tu1");
    std::istringstream values(pixels);
    int count = 0, component = 0;
    while (values >> component) {
        EXPECT_NEAR(component, 191, 6); // 255 - 64: white under a quarter of black
        ++count;
    }
    EXPECT_GT(count, 0);

    fs::remove_all(m_Output);
    fs::create_directory(m_Output);
    XPStoPDFConversionSettings png = Settings(source, m_Output, kTypePNG);
    ASSERT_TRUE(Convert(png));
    int width = 0, height = 0;
    const std::vector<uint8_t> rgba = ReadPNG(ReadFileBytes(m_Output / "Shadow_Page1_1.png"), width, height);
    ASSERT_FALSE(rgba.empty());
    EXPECT_EQ(rgba.size(), size_t(width) * size_t(height) * 4);
    for (size_t i = 0; i < rgba.size(); i += 4)
        ASSERT_EQ((std::vector<uint8_t>(rgba.begin() + i, rgba.begin() + i + 4)),
                  (std::vector<uint8_t>{0, 0, 0, 64}))
            << i / 4;
}

TEST_F(ImageDriver, CancelledRunWritesNothing) {
    XProgressInfo progress;
    progress.cancelRequested = 1;
    XPStoPDFConversionSettings settings = Settings(WritePackage(), m_Output, kTypePNG);
    settings.progressInfo = &progress;
    ASSERT_TRUE(Convert(settings));
    EXPECT_TRUE(FileNames(m_Output).empty());
}

TEST_F(ImageDriver, MissingFolderFails) {
    XPStoPDFConversionSettings settings = Settings(WritePackage(), m_Folder / "missing", kTypePNG);
    EXPECT_FALSE(Convert(settings));
    EXPECT_FALSE(fs::exists(m_Folder / "missing"));
}

TEST_F(ImageDriver, ImagesThatCannotBeWrittenFailWithoutPartialFiles) {
    EXPECT_FALSE(
        ConversionFixtures::ConvertWithFileSizeLimit(Settings(WritePackage(), m_Output, kTypePNG), 20));
    EXPECT_TRUE(FileNames(m_Output).empty());
}

TEST(ImageDriverCorpus, EveryFileExtractsItsImages) {
    const std::vector<fs::path> files = CorpusPackages();
    if (files.empty())
        GTEST_SKIP() << "no packages in FOLIVO_CORPUS";
    ScratchFolder folder;
    for (const fs::path &file : files) {
        const fs::path output = folder / "images";
        fs::create_directory(output);
        XPStoPDFConversionSettings settings = Settings(file, output, kTypePNG);
        testing::internal::CaptureStdout();
        ConvertXPSFile(&settings, nullptr);
        testing::internal::GetCapturedStdout();
        for (const auto &item : fs::directory_iterator(output))
            EXPECT_TRUE(ReadFileBytes(item.path()).starts_with("\x89PNG")) << file << " " << item.path();
        fs::remove_all(output);
    }
}
