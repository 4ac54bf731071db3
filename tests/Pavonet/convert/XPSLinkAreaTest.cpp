// Where the links and named destinations of text land in the PDF, read back as a reader sees them: each
// link's rectangle against poppler's word boxes and the inked pixels of its words.
#include "FileBytes.h"
#include "PDFRaster.h"
#include "PDFTools.h"
#include "ScratchFolder.h"
#include "ShellCommand.h"
#include "XPSPackageBuilder.h"
#include "convert/XPSConvert.h"
#include "convert/XPSConvertInternal.h"
#include "document/XPSDocument.h"
#include "document/XPSDocumentInternal.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

using nlohmann::json;

namespace {

constexpr const char *kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr double kEmSize = 24;

// A box with the y axis running down the page.
struct Box {
    double x0, y0, x1, y1;
};

std::ostream &operator<<(std::ostream &out, const Box &b) {
    return out << "[" << b.x0 << " " << b.y0 << " " << b.x1 << " " << b.y1 << "]";
}

Box Grown(const Box &b, double by) {
    return {b.x0 - by, b.y0 - by, b.x1 + by, b.y1 + by};
}

testing::AssertionResult Holds(const Box &outer, const Box &inner) {
    if (outer.x0 <= inner.x0 && outer.y0 <= inner.y0 && outer.x1 >= inner.x1 && outer.y1 >= inner.y1)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << outer << " does not hold " << inner;
}

// One Glyphs element with a link, alone on its page.
struct TextCase {
    const char *name;
    const char *attributes;
    // Poppler's word boxes are exact for text turned by quarter turns only.
    bool wordBoxes;
};

const TextCase kTexts[] = {
    {"upright", R"(OriginX="100" OriginY="100")", true},
    {"right to left", R"(OriginX="400" OriginY="100" BidiLevel="1")", true},
    {"scaled", R"(OriginX="0" OriginY="0" RenderTransform="2,0,0,1.5,40,120")", true},
    {"turned", R"(OriginX="0" OriginY="0" RenderTransform="0,1,-1,0,300,60")", true},
    {"slanted", R"(OriginX="0" OriginY="0" RenderTransform="0.866,0.5,-0.5,0.866,120,80")", false},
    {"sideways", R"(OriginX="100" OriginY="100" IsSideways="true")", true},
};

constexpr const char *kPageWidth = "600";
constexpr const char *kPageHeight = "500";

std::string Page(const std::string &content) {
    return XPSPackageBuilder::FixedPage(XPSFlavor::XPS, content, kPageWidth, kPageHeight);
}

std::string TextPage(const TextCase &text) {
    return Page(std::string(R"(<Glyphs Fill="#FF000000" FontUri="/Fonts/Sans.ttf" FontRenderingEmSize=")") +
                std::to_string(int(kEmSize)) + "\" UnicodeString=\"Linked words\" " + text.attributes +
                R"( FixedPage.NavigateUri="http://example.com/"/>)");
}

// The last page: a named line of text that a LinkTarget lists.
constexpr const char *kNamedPage =
    R"(<Glyphs Fill="#FF000000" FontUri="/Fonts/Sans.ttf" FontRenderingEmSize="24" OriginX="100" )"
    R"(OriginY="200" UnicodeString="Heading of a part" Name="Heading"/>)";

void WriteTextPackage(const std::string &path) {
    const std::string font = ReadFileBytes(kFontFile);
    ASSERT_FALSE(font.empty()) << kFontFile;
    XPSDocumentParts document;
    XPSFixedDocumentParts &fixed = document.documents.emplace_back();
    fixed.pageWidth = kPageWidth;
    fixed.pageHeight = kPageHeight;
    for (const TextCase &text : kTexts)
        fixed.pages.emplace_back(TextPage(text));
    fixed.pages.emplace_back(Page(kNamedPage), std::vector<std::string>{"Heading"});
    document.resources = {{"/Fonts/Sans.ttf", font}};
    XPSPackageBuilder::Package(document).WriteTo(path);
}

// How a PDF of the package is made: the conversion entry's road through our writer at a resolution, or
// cairo's bytes passing through.
struct Road {
    const char *name;
    double resolution;
    bool throughWriter;
};

const Road kRoads[] = {
    {"writer", 96, true},
    {"cairo's bytes", 96, false},
    {"viewer's resolution", 72, true},
};

void Convert(const std::string &source, const std::string &destination, const Road &road) {
    XPStoPDFConversionSettings settings;
    settings.sourceURL = source;
    settings.destinationURL = destination;
    settings.resolution = road.resolution;
    XPSDocument document;
    ASSERT_TRUE(OpenXPSDocument(document, source));
    SetXPSResolution(document, road.resolution);
    document.settings = &settings;
    ASSERT_EQ(ConvertXPSToPDF(document, destination, road.throughWriter), 0);
}

// Page `page` (from 1) is `height` units high.
double PageHeight(const QpdfView &view, size_t page) {
    return view.Page(page - 1).at("/MediaBox").at(3).get<double>();
}

// The rectangle of the page's only link, y running down.
Box LinkBox(const QpdfView &view, size_t page) {
    const json &annotations = view.Page(page - 1).at("/Annots");
    EXPECT_EQ(annotations.size(), 1u);
    const json &rect = view.Resolve(annotations.at(0)).at("/Rect");
    const double height = PageHeight(view, page);
    const double x0 = rect.at(0).get<double>(), y0 = rect.at(1).get<double>();
    const double x1 = rect.at(2).get<double>(), y1 = rect.at(3).get<double>();
    return {std::min(x0, x1), height - std::max(y0, y1), std::max(x0, x1), height - std::min(y0, y1)};
}

// The union of poppler's word boxes on the page.
Box WordsBox(const std::string &pdf, size_t page) {
    const std::string number = std::to_string(page);
    // Paths from ScratchFolder hold no quote.
    const ToolResult words =
        RunCommandWithStatus("pdftotext -bbox -f " + number + " -l " + number + " '" + pdf + "' -");
    static const std::regex kWord(
        R"re(<word xMin="([-\d.]+)" yMin="([-\d.]+)" xMax="([-\d.]+)" yMax="([-\d.]+)")re");
    Box box{1e9, 1e9, -1e9, -1e9};
    for (auto it = std::sregex_iterator(words.output.begin(), words.output.end(), kWord);
         it != std::sregex_iterator(); ++it) {
        box = {std::min(box.x0, std::stod((*it)[1])), std::min(box.y0, std::stod((*it)[2])),
               std::max(box.x1, std::stod((*it)[3])), std::max(box.y1, std::stod((*it)[4]))};
    }
    EXPECT_LT(box.x0, box.x1) << "no words on page " << page << ": " << words.output;
    return box;
}

// The box of the page's inked pixels, one pixel per PDF unit.
Box InkBox(const std::string &pdf, size_t page) {
    const Raster raster = Raster::Render(pdf, int(page), RasterTool::Splash, 72);
    Box box{1e9, 1e9, -1e9, -1e9};
    for (int y = 0; y < raster.Height(); ++y)
        for (int x = 0; x < raster.Width(); ++x)
            if (!Near(raster.At(x, y), kWhite, 64))
                box = {std::min(box.x0, double(x)), std::min(box.y0, double(y)), std::max(box.x1, x + 1.0),
                       std::max(box.y1, y + 1.0)};
    EXPECT_LT(box.x0, box.x1) << "nothing inked on page " << page;
    return box;
}

} // namespace

// Every link of text covers its words, from the ascent above the baseline to the descent below, and little
// more; the named destination of a line of text is at its top-left corner. Upright, turned, slanted,
// sideways and right-to-left text, on each road a PDF is made by.
TEST(TextLinkArea, LinksCoverTheirWordsAndNamesLeadToTheTopOfTheLine) {
    ScratchFolder folder;
    const std::string source = folder.File("in.xps");
    WriteTextPackage(source);
    for (const Road &road : kRoads) {
        SCOPED_TRACE(road.name);
        const std::string pdf = folder.File("out.pdf");
        Convert(source, pdf, road);
        ASSERT_TRUE(QpdfCheckIsClean(pdf));
        const QpdfView view(pdf);
        const double em = kEmSize * road.resolution / 96;

        for (size_t i = 0; i < std::size(kTexts); ++i) {
            SCOPED_TRACE(kTexts[i].name);
            const size_t page = i + 1;
            const Box link = LinkBox(view, page);
            // Anti-aliasing may ink the pixel beside a glyph's edge.
            EXPECT_TRUE(Holds(Grown(link, 1), InkBox(pdf, page)));
            if (kTexts[i].wordBoxes) {
                const Box words = WordsBox(pdf, page);
                EXPECT_TRUE(Holds(Grown(link, 0.05), words));
                EXPECT_TRUE(Holds(Grown(words, 1.5), link));
            } else {
                EXPECT_TRUE(Holds(Grown(InkBox(pdf, page), em / 2), link));
            }
        }

        const size_t namedPage = std::size(kTexts) + 1;
        const Box words = WordsBox(pdf, namedPage);
        const double height = PageHeight(view, namedPage);
        const auto destinations = NamedDestinations(view);
        ASSERT_EQ(destinations.size(), 1u);
        EXPECT_EQ(destinations[0].first, "u:Heading");
        const json &place = destinations[0].second;
        ASSERT_EQ(place.at(1), "/XYZ") << place;
        EXPECT_EQ(place.at(0), view.PageReference(namedPage - 1));
        const double left = place.at(2).get<double>();
        const double top = height - place.at(3).get<double>();
        EXPECT_LE(left, words.x0 + 0.05);
        EXPECT_GE(left, words.x0 - 1.5);
        EXPECT_LE(top, words.y0 + 0.05);
        EXPECT_GE(top, words.y0 - 1.5);
    }
}
