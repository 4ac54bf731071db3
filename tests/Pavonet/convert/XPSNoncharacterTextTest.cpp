// Unicode noncharacters (legal XML, refused by cairo), lone surrogates and overlong UTF-8 in the document
// information and the outline: the document converts whole, each such character shown as U+FFFD and every
// other character kept.
#include "ConversionFixtures.h"
#include "PDFTools.h"
#include "XPSPackageBuilder.h"
#include "XPSPackageMarkup.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <utility>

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

// Lone surrogates as references and overlong forms of '/' as bytes, between characters kept.
constexpr const char *kMalformedMarkup = "a&#xD800;b&#xDFFF;c\xC0\xAF"
                                         "d\xE0\x80\xAF"
                                         "e\xF0\x80\x80\xAF"
                                         "f caf\xC3\xA9";
constexpr const char *kMalformedShown = "a\xEF\xBF\xBD"
                                        "b\xEF\xBF\xBD"
                                        "c\xEF\xBF\xBD"
                                        "d\xEF\xBF\xBD"
                                        "e\xEF\xBF\xBD"
                                        "f caf\xC3\xA9";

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

class NoncharacterText : public ConversionFixtures::DriverTest, public testing::WithParamInterface<Place> {
protected:
    // Converts a document with `markup` in the place and expects the PDF to show `shown` there.
    void ExpectShown(const Place &place, const std::string &markup, const std::string &shown) {
        XPSDocumentParts document;
        XPSFixedDocumentParts &fixed = document.documents.emplace_back();
        fixed.pages.emplace_back(
            XPSPackageBuilder::FixedPage(XPSFlavor::XPS,
                                         R"(<Path Data="M 10,10 L 60,10 60,40 10,40 Z" Fill="#FF000000"/>)"),
            std::vector<std::string>{"first"});
        const std::string description = place.element ? "Contents" : markup;
        fixed.documentStructure = DocumentStructureMarkup(
            R"(<OutlineEntry OutlineLevel="1" OutlineTarget="doc.fdoc#first" Description=")" + description +
            R"("/>)");
        document.coreProperties = CorePropertiesMarkup(
            place.element ? "<" + std::string(place.element) + ">" + markup + "</" + place.element + ">"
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
        EXPECT_EQ(outlines[0].at("title"), place.element ? "Contents" : shown);
        if (place.element)
            EXPECT_EQ(view.Info().at(place.key), std::string("u:") + shown);
        else
            EXPECT_EQ(view.Info().at("/Title"), "u:Report");
    }
};

TEST_P(NoncharacterText, IsReplacedAndTheDocumentConverts) {
    const Place &place = GetParam();
    for (const auto &[markup, shown] :
         {std::pair{kMarkup, kShown}, std::pair{kMalformedMarkup, kMalformedShown}}) {
        SCOPED_TRACE(markup);
        ExpectShown(place, markup, shown);
    }
}

INSTANTIATE_TEST_SUITE_P(Places, NoncharacterText, testing::ValuesIn(kPlaces),
                         [](const testing::TestParamInfo<Place> &info) { return info.param.label; });

} // namespace
