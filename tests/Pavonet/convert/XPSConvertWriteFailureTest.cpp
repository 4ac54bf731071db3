// A conversion whose output cannot be written, as on a full disk (a file-size limit stands in for one): it
// stops drawing at once, says so once, leaves nothing behind and gives the system's cause to its caller.
#include "ConversionFixtures.h"
#include "GlyphFixtures.h"
#include "RenderFixtures.h"
#include "convert/XPSConvert.h"
#include "imageio/ImageProperties.h"
#include "imageio/ImageRaster.h"
#include "imageio/WriteImageFile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

using ConversionFixtures::FileNames;
using ConversionFixtures::Settings;

namespace {

namespace fs = std::filesystem;

constexpr int kPages = 40;
constexpr int kClipsPerPage = 500;

size_t Occurrences(std::string_view text, std::string_view line) {
    size_t count = 0;
    for (size_t at = text.find(line); at != std::string_view::npos; at = text.find(line, at + line.size()))
        ++count;
    return count;
}

constexpr int kImageSide = 150;

// A PNG file of noise that no compression makes much smaller, different for each seed.
std::string NoisePNGFile(const fs::path &folder, uint32_t seed) {
    std::vector<uint8_t> samples(size_t(kImageSide) * kImageSide * 3);
    uint32_t state = seed * 2654435761u + 1;
    for (uint8_t &sample : samples) {
        state = state * 1664525u + 1013904223u;
        sample = static_cast<uint8_t>(state >> 24);
    }
    ImageRaster raster;
    raster.width = kImageSide;
    raster.height = kImageSide;
    raster.samples = samples.data();
    raster.bytesPerRow = kImageSide * 3;
    const fs::path path = folder / "fixture.png";
    if (!WriteImageFile(path, "public.png", raster, ImageProperties()))
        return {};
    std::string bytes = ReadFileBytes(path);
    fs::remove(path);
    return bytes;
}

// Pages that each draw an image of their own, which takes more bytes than the limit of the tests below,
// and many small clipped squares, each of which saves and restores a state.
fs::path WriteManyPages(const fs::path &folder) {
    std::string squares;
    for (int i = 0; i < kClipsPerPage; ++i) {
        const std::string x = std::to_string(i % 25 * 4);
        const std::string y = std::to_string(i / 25 * 4);
        squares += "<Canvas Clip=\"M " + x + "," + y + " l 3,0 0,3 -3,0 z\"><Path Data=\"M " + x + "," + y +
                   " l 4,0 0,2 z\" Fill=\"#FF" + (i % 2 ? "3366CC" : "E07A5F") + "\"/></Canvas>";
    }
    std::vector<RenderFixtures::PageFixture> pages;
    std::vector<std::pair<std::string, std::string>> images;
    for (int page = 0; page < kPages; ++page) {
        const std::string part = "/Images/page" + std::to_string(page) + ".png";
        pages.push_back({RenderFixtures::Page(R"(<Path Data="M 0,0 L 100,0 100,100 0,100 Z"><Path.Fill>)"
                                              R"(<ImageBrush ImageSource=")" +
                                              part +
                                              R"(" Viewbox="0,0,150,150" ViewboxUnits="Absolute" )"
                                              R"(Viewport="0,0,100,100" ViewportUnits="Absolute"/>)"
                                              R"(</Path.Fill></Path>)" +
                                              squares),
                         {}});
        images.emplace_back(part, NoisePNGFile(folder, uint32_t(page)));
    }
    const fs::path path = folder / "many.xps";
    RenderFixtures::BuildPackage(pages, images).WriteTo(path.string());
    return path;
}

// Pages of more text each than a text stream buffers.
fs::path WriteTextPages(const fs::path &folder) {
    std::string content;
    for (int y = 10; y < 190; ++y)
        content +=
            R"(<Glyphs Fill="#000000" FontUri="/Fonts/DejaVuSans.ttf" FontRenderingEmSize="2" OriginX="1" )"
            R"(OriginY=")" +
            std::to_string(y) + R"(" UnicodeString="Words on a line of text that fill the page"/>)";
    std::vector<RenderFixtures::PageFixture> pages(kPages, {RenderFixtures::Page(content), {}});
    const fs::path path = folder / "text.xps";
    RenderFixtures::BuildPackage(
        pages, {{std::string(GlyphFixtures::kSansPart), ReadFileBytes(GlyphFixtures::kDejaVuSansPath)}})
        .WriteTo(path.string());
    return path;
}

} // namespace

TEST(ConvertXPSFile, AnOutputThatCannotBeWrittenStopsTheConversionAndSaysWhy) {
    struct Case {
        const char *name;
        int32_t type;
        bool coreGraphics;
        bool text;
        // The last page reported: 0 when the road reports none.
        int64_t lastPage;
    };
    const Case cases[] = {
        {"cairo device", kXPSConvertToPDF, false, false, -1},
        {"page-description device", kXPSConvertToPDF, true, false, 0},
        {"text", kXPSConvertToUTF8Text, false, true, 1},
        {"extracted images", kXPSExtractPNGImages, false, false, 1},
    };
    ScratchFolder folder;
    const fs::path drawn = WriteManyPages(folder.Path());
    const fs::path text = WriteTextPages(folder.Path());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder out;
        // Images go into a folder.
        const fs::path destination = c.type == kXPSExtractPNGImages ? out.Path() : fs::path(out.File("out"));
        XPStoPDFConversionSettings settings = Settings(c.text ? text : drawn, destination, c.type);
        settings.useCoreGraphicsPDF = c.coreGraphics;
        // Room for a few hundred bytes only.
        const ConversionFixtures::ChildConversion run =
            ConversionFixtures::RunWithFileSizeLimit(settings, 300);
        EXPECT_FALSE(run.converted);
        EXPECT_EQ(run.outputError, EFBIG);
        EXPECT_TRUE(FileNames(out.Path()).empty());
        // The drawing ends once the failure is known: at once on the roads that write as they draw; on the
        // cairo device, whose calls are queued, within what the queue holds.
        if (c.lastPage > 0) {
            EXPECT_EQ(run.lastPage, c.lastPage);
        } else if (c.lastPage < 0) {
            EXPECT_LT(run.lastPage, kPages);
        }
        // The page-description device says each state it saves.
        if (c.coreGraphics) {
            ScratchFolder whole;
            settings.destinationURL = whole.File("out");
            const ConversionFixtures::ChildConversion unlimited =
                ConversionFixtures::RunWithFileSizeLimit(settings, RLIM_INFINITY);
            ASSERT_TRUE(unlimited.converted);
            EXPECT_LT(Occurrences(run.printed, "save count"), Occurrences(unlimited.printed, "save count"));
        }
        // The output's failure is the cause, which the caller names: the restores that find the context in
        // that error say nothing.
        EXPECT_EQ(Occurrences(run.printed, "Failed to restore"), 0u) << run.printed;
    }
}

TEST(ConvertXPSFile, AnOutputThatCannotBeMadeGivesItsCause) {
    ScratchFolder folder;
    const fs::path source = WriteManyPages(folder.Path());
    fs::create_directory(folder / "folder");
    struct Case {
        const char *name;
        fs::path destination;
        int32_t type;
        int error;
    };
    const Case cases[] = {
        {"a folder", folder / "folder", kXPSConvertToPDF, EISDIR},
        {"a missing folder", folder / "missing" / "out.pdf", kXPSConvertToPDF, ENOENT},
        {"the source", source, kXPSConvertToPDF, EEXIST},
        {"text into a folder", folder / "folder", kXPSConvertToUTF16Text, EISDIR},
        {"a name too long", folder / std::string(300, 'n'), kXPSConvertToUTF8Text, ENAMETOOLONG},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        XPStoPDFConversionSettings settings = Settings(source, c.destination, c.type);
        settings.pageRangeType = kXPSSinglePage;
        EXPECT_FALSE(ConvertXPSFile(&settings, nullptr));
        EXPECT_EQ(settings.outputError, c.error);
    }
    // A conversion that could write says nothing of a cause.
    XPStoPDFConversionSettings settings = Settings(source, folder / "out.pdf", kXPSConvertToPDF);
    settings.pageRangeType = kXPSSinglePage;
    settings.outputError = EIO;
    EXPECT_TRUE(ConvertXPSFile(&settings, nullptr));
    EXPECT_EQ(settings.outputError, 0);
}
