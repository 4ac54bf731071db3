// Unicode noncharacters (legal XML, refused by cairo) in the document information and the outline: the
// document converts whole, each noncharacter shown as U+FFFD and every other character kept.
#include "ConversionFixtures.h"
#include "PDFTools.h"
#include "XPSPackageBuilder.h"
#include "XPSPackageMarkup.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

namespace {

using ConversionFixtures::Settings;

// Noncharacters of the first and the last plane and of the range U+FDD0 to U+FDEF, between characters kept:
// their neighbours, U+FFFD itself, and letters of two, three and four bytes.
constexpr const char *kMarkup = "A&#xFDD0;B&#xFFFE;C&#x10FFFF;D&#xFDEF;E&#x1FFFF; &#xFDCF;&#xFDF0;&#xFFFD;"
                                "&#x10FFFD; caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80";
constexpr const char *kShown =
    "A\xEF\xBF\xBD"
    "B\xEF\xBF\xBD"
    "C\xEF\xBF\xBD"
    "D\xEF\xBF\xBD"
    "E\xEF\xBF\xBD \xEF\xB7\x8F\xEF\xB7\xB0\xEF\xBF\xBD\xF4\x8F\xBF\xBD caf\xC3\xA9 "
    "\xE2\x82\xAC \xF0\x9F\x98\x80";

struct Place {
    const char *label;
    // The core property element, or null for the Description of an outline entry.
    const char *element;
    // Its key in the information dictionary.
    const char *key;
};

const Place kPlaces[] = {
    {"Title", "dc:title", "/Title"},          {"Subject", "dc:subject", "/Subject"},
    {"Creator", "dc:creator", "/Creator"},    {"Keywords", "cp:keywords", "/Keywords"},
    {"OutlineDescription", nullptr, nullptr},
};

void PrintTo(const Place &p, std::ostream *os) {
    *os << p.label;
}

class NoncharacterText : public ConversionFixtures::DriverTest, public testing::WithParamInterface<Place> {};

TEST_P(NoncharacterText, IsReplacedAndTheDocumentConverts) {
    const Place &place = GetParam();
    XPSDocumentParts document;
    XPSFixedDocumentParts &fixed = document.documents.emplace_back();
    fixed.pages.emplace_back(
        XPSPackageBuilder::FixedPage(XPSFlavor::XPS,
                                     R"(<Path Data="M 10,10 L 60,10 60,40 10,40 Z" Fill="#FF000000"/>)"),
        std::vector<std::string>{"first"});
    const std::string description = place.element ? "Contents" : kMarkup;
    fixed.documentStructure = DocumentStructureMarkup(
        R"(<OutlineEntry OutlineLevel="1" OutlineTarget="doc.fdoc#first" Description=")" + description +
        R"("/>)");
    document.coreProperties = CorePropertiesMarkup(
        place.element ? "<" + std::string(place.element) + ">" + kMarkup + "</" + place.element + ">"
                      : std::string("<dc:title>Report</dc:title>"));
    XPSPackageBuilder::Package(document).WriteTo(m_Folder.File("in.xps"));

    XPStoPDFConversionSettings settings = Settings(m_Folder.File("in.xps"), m_Folder.File("out.pdf"), 0);
    ASSERT_TRUE(Convert(settings));
    EXPECT_EQ(m_Printed, "");
    const std::string pdf = m_Folder.File("out.pdf");
    EXPECT_TRUE(QpdfCheckIsClean(pdf));
    QpdfView view(pdf);
    EXPECT_EQ(view.Resolve(view.Catalog().at("/Pages")).at("/Count"), 1);
    const nlohmann::json &outlines = view.Outlines();
    ASSERT_EQ(outlines.size(), 1u);
    EXPECT_EQ(outlines[0].at("destpageposfrom1"), 1);
    EXPECT_EQ(outlines[0].at("title"), place.element ? "Contents" : kShown);
    if (place.element)
        EXPECT_EQ(view.Info().at(place.key), std::string("u:") + kShown);
    else
        EXPECT_EQ(view.Info().at("/Title"), "u:Report");
}

INSTANTIATE_TEST_SUITE_P(Places, NoncharacterText, testing::ValuesIn(kPlaces),
                         [](const testing::TestParamInfo<Place> &info) { return info.param.label; });

} // namespace
