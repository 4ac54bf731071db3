#include "FileBytes.h"
#include "PDFTools.h"
#include "XPSPackageBuilder.h"
#include "convert/XPSConvert.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr const char *kSansPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

constexpr std::string_view kText =
    R"(<Glyphs Fill="#FF000000" FontUri="/Fonts/Sans.ttf" FontRenderingEmSize="20" )"
    R"(OriginX="40" OriginY="500" UnicodeString="Kept text"/>)";

// Converts a one-page package whose page holds `content` and a line of text in DejaVu Sans.
bool ConvertPage(const ScratchFolder &folder, const std::string &content) {
    XPSDocumentParts document;
    document.documents.emplace_back().pages.emplace_back(
        XPSPackageBuilder::FixedPage(XPSFlavor::XPS, content + std::string(kText)));
    document.resources.emplace_back("/Fonts/Sans.ttf", ReadFileBytes(kSansPath));
    XPSPackageBuilder::Package(document).WriteTo(folder.File("in.xps"));
    XPStoPDFConversionSettings settings;
    settings.sourceURL = folder.File("in.xps");
    settings.destinationURL = folder.File("out.pdf");
    return ConvertXPSFile(&settings, nullptr);
}

} // namespace

// Values beyond what cairo and PDF readers take are bounded or their operation left out; the rest of the
// page is written.
TEST(ConvertXPSFile, ValuesOutOfRangeStillGiveAReadablePDFWithTheRestOfThePage) {
    const std::string glyphs = R"(<Glyphs Fill="#FF000000" FontUri="/Fonts/Sans.ttf" )";
    const std::string line = R"(<Path Data="M 10,10 L 200,200" Stroke="#FF000000" )";
    const struct {
        const char *name;
        std::string content;
    } cases[] = {
        {"huge stroke width", line + R"(StrokeThickness="1e308"/>)"},
        {"huge dashes",
         line + R"(StrokeThickness="2" StrokeDashArray="1e308 1e308" StrokeDashOffset="1e308"/>)"},
        {"huge miter limit",
         line + R"(StrokeThickness="2" StrokeLineJoin="Miter" StrokeMiterLimit="1e308"/>)"},
        {"huge coordinates",
         R"(<Path Data="M 10,10 L 1e300,10 1e300,1e300 Z" Stroke="#FF000000" Fill="#FF0000FF"/>)"},
        {"huge scale of a stroke",
         line + R"(StrokeThickness="3" RenderTransform="10000000,0,0,0.0000001,0,0"/>)"},
        {"huge em size",
         glyphs + R"(FontRenderingEmSize="1000000" OriginX="10" OriginY="100" UnicodeString="Big"/>)"},
        {"huge glyph transform", glyphs + R"(FontRenderingEmSize="20" OriginX="1" OriginY="1" )"
                                          R"(RenderTransform="100000,0,0,100000,0,0" UnicodeString="Big"/>)"},
        {"huge glyph origin",
         glyphs + R"(FontRenderingEmSize="20" OriginX="1e300" OriginY="100" UnicodeString="Far"/>)"},
        {"huge gradient",
         R"(<Path Data="M 0,0 L 100,0 100,100 Z"><Path.Fill><LinearGradientBrush MappingMode="Absolute" )"
         R"(StartPoint="0,0" EndPoint="1e300,0"><LinearGradientBrush.GradientStops>)"
         R"(<GradientStop Color="#FFFF0000" Offset="0"/><GradientStop Color="#FF0000FF" Offset="1"/>)"
         R"(</LinearGradientBrush.GradientStops></LinearGradientBrush></Path.Fill></Path>)"},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.name);
        ScratchFolder folder;
        testing::internal::CaptureStdout();
        const bool converted = ConvertPage(folder, test.content);
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(converted);
        EXPECT_TRUE(QpdfCheckIsClean(folder.File("out.pdf")));
        EXPECT_NE(RunCommand("pdftotext '" + folder.File("out.pdf") + "' - 2>/dev/null").find("Kept text"),
                  std::string::npos);
    }
}
