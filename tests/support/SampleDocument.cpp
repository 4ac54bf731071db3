#include "SampleDocument.h"

#include "FileBytes.h"
#include "FontObfuscation.h"
#include "PNGBytes.h"
#include "XPSPackageBuilder.h"

#include <stdexcept>
#include <string>
#include <string_view>

namespace {

constexpr const char *kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr std::string_view kFontGuid = "2B1F4A6C-0D3E-4B8A-9C71-5E20F3D4A6B9";
constexpr std::string_view kImagePart = "/Resources/Images/picture.png";

std::string FontPart() {
    return "/Resources/Fonts/" + std::string(kFontGuid) + ".odttf";
}

std::string Text(std::string_view text, int x, int y, int size, std::string_view extra = {}) {
    return "<Glyphs Fill=\"#FF202020\" FontUri=\"" + FontPart() + "\" FontRenderingEmSize=\"" +
           std::to_string(size) + "\" OriginX=\"" + std::to_string(x) + "\" OriginY=\"" + std::to_string(y) +
           "\" UnicodeString=\"" + std::string(text) + "\" " + std::string(extra) + "/>\n";
}

std::string Page(int index, int pageCount) {
    const std::string number = std::to_string(index + 1);
    std::string content = "<Canvas Name=\"page" + number + "\">\n";
    content += Text("Folivo sample document", 96, 130, 36);
    content += Text("Page " + number + " of " + std::to_string(pageCount), 96, 180, 20);
    static const char *const kLines[] = {
        "This page is drawn from an XPS package made by the project's own builder.",
        "Its text uses an embedded, obfuscated copy of DejaVu Sans.",
        "Below stand an image, a linear gradient and links to other pages.",
    };
    int y = 240;
    for (const char *line : kLines) {
        content += Text(line, 96, y, 16);
        y += 28;
    }
    // A picture of colour bands, 240 x 160 units.
    content += "<Path Data=\"M 96,360 L 336,360 336,520 96,520 Z\"><Path.Fill><ImageBrush ImageSource=\"" +
               std::string(kImagePart) +
               "\" Viewbox=\"0,0,64,48\" ViewboxUnits=\"Absolute\" Viewport=\"96,360,240,160\" "
               "ViewportUnits=\"Absolute\"/></Path.Fill></Path>\n";
    // A gradient from blue to orange.
    content += "<Path Data=\"M 400,360 L 720,360 720,520 400,520 Z\"><Path.Fill><LinearGradientBrush "
               "MappingMode=\"Absolute\" StartPoint=\"400,360\" EndPoint=\"720,520\"><LinearGradientBrush."
               "GradientStops><GradientStop Color=\"#FF1E5AA8\" Offset=\"0\"/><GradientStop "
               "Color=\"#FFF39C12\" Offset=\"1\"/></LinearGradientBrush.GradientStops></LinearGradientBrush>"
               "</Path.Fill></Path>\n";
    // Links: to the next page (the first from the last) and to a web page.
    const int next = (index + 1) % pageCount + 1;
    content += Text("Go to page " + std::to_string(next), 96, 600, 18,
                    "FixedPage.NavigateUri=\"../FixedDocument.fdoc#page" + std::to_string(next) + "\"");
    content += Text("Visit example.org", 96, 640, 18, "FixedPage.NavigateUri=\"https://example.org/\"");
    content += "<Path Data=\"M 96,700 L 720,700\" Stroke=\"#FF808080\" StrokeThickness=\"2\"/>\n";
    content += "</Canvas>";
    return XPSPackageBuilder::FixedPage(XPSFlavor::XPS, content);
}

std::string Outline(int pageCount) {
    std::string entries;
    for (int i = 1; i <= pageCount; ++i)
        entries += "<OutlineEntry OutlineLevel=\"1\" OutlineTarget=\"../FixedDocument.fdoc#page" +
                   std::to_string(i) + "\" Description=\"Page " + std::to_string(i) + "\"/>";
    return "<DocumentStructure xmlns=\"http://schemas.microsoft.com/xps/2005/06/documentstructure\">"
           "<DocumentStructure.Outline><DocumentOutline xml:lang=\"en-US\">" +
           entries + "</DocumentOutline></DocumentStructure.Outline></DocumentStructure>";
}

uint32_t Band(uint32_t x, uint32_t y) {
    static const uint32_t kColors[] = {0xC0392B, 0x27AE60, 0x2980B9, 0xF1C40F};
    return kColors[(x / 16 + y / 12) % 4];
}

} // namespace

void WriteSampleDocument(const std::filesystem::path &path, int pageCount) {
    const std::string font = ReadFileBytes(kFontFile);
    if (font.empty())
        throw std::runtime_error(std::string("cannot read ") + kFontFile);
    XPSDocumentParts document;
    XPSFixedDocumentParts &fixed = document.documents.emplace_back();
    for (int i = 0; i < pageCount; ++i)
        fixed.pages.emplace_back(Page(i, pageCount),
                                 std::vector<std::string>{"page" + std::to_string(i + 1)});
    fixed.documentStructure = Outline(pageCount);
    document.coreProperties =
        "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/"
        "core-properties\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>Folivo sample</dc:title>"
        "<dc:creator>Folivo</dc:creator></cp:coreProperties>";
    document.resources = {{FontPart(), ObfuscateFont(font, kFontGuid)},
                          {std::string(kImagePart), MakeColorPNG(64, 48, Band)}};
    XPSPackageBuilder::Package(document).WriteTo(path.string());
}
