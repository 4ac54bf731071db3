/*
 * Tests how the package core-properties part is read into an XPSCoreProperties record. Each test
 * builds a package in memory with XPSPackageBuilder, opens it through DocumentFixtures, then calls
 * LoadXPSCoreProperties, which finds the part through the root relationships
 * (FindXPSCorePropertiesPart) and hangs the filled record on document.coreProperties. The cases
 * cover which field an element fills according to its namespace rather than its prefix, how text
 * and W3C dates are kept and converted, which relationship names the part, and which failures
 * return a code and drop the record. SetXPSCoreProperty, the setter for one element, is tested on
 * its own at the end.
 */
#include "CapturedCall.h"
#include "DocumentFixtures.h"

#include "document/XPSCoreProperties.h"
#include "document/XPSDocumentInternal.h"
#include "package/XPSPackageInternal.h"
#include "xml/XXMLDocument.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

namespace {

// The three namespaces that core-property elements are matched against; the prefix cases below
// show that a prefix bound to any other URI does not fill a field.
constexpr std::string_view kCoreNS =
    "http://schemas.openxmlformats.org/package/2006/metadata/core-properties";
constexpr std::string_view kElementsNS = "http://purl.org/dc/elements/1.1/";
constexpr std::string_view kTermsNS = "http://purl.org/dc/terms/";

// 2009-05-01T10:00:00Z.
constexpr int64_t kMayFirst = 1241172000;

// Wraps body in a cp:coreProperties root. With no declarations it binds cp, dc, dcterms and xsi to
// their usual namespaces; otherwise the given text becomes the root's only attributes, so a caller
// can bind prefixes some other way.
std::string CoreProperties(std::string_view body, std::string_view declarations = {}) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<cp:coreProperties";
    if (declarations.empty())
        xml += " xmlns:cp=\"" + std::string(kCoreNS) + "\" xmlns:dc=\"" + std::string(kElementsNS) +
               "\" xmlns:dcterms=\"" + std::string(kTermsNS) +
               "\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"";
    else
        xml += " " + std::string(declarations);
    return xml + ">" + std::string(body) + "</cp:coreProperties>";
}

// Builds a package with one document and one empty page whose core-properties part holds the given
// markup; the page is empty because only the properties matter here.
XPSPackageBuilder PackageWith(std::string_view coreProperties, XPSFlavor flavor = XPSFlavor::XPS) {
    XPSDocumentParts parts;
    parts.flavor = flavor;
    parts.documents.emplace_back().pages = {XPSPackageBuilder::FixedPage(flavor, "")};
    parts.coreProperties = coreProperties;
    XPSPackageBuilder builder;
    builder.AddDocument(parts);
    return builder;
}

// A package whose root relationships are the given markup, with no document.
XPSPackageBuilder RelationshipsOnly(std::string_view relationships) {
    XPSPackageBuilder builder;
    builder.AddPart("/_rels/.rels", relationships);
    return builder;
}

// Runs LoadXPSCoreProperties on an opened document and expects code 0 and a record. It returns a
// static empty record when none was made, because gtest's ASSERT macros cannot be used in a
// function that returns a value, and dereferencing null would crash instead of failing the test.
const XPSCoreProperties &Loaded(DocumentFixtures::OpenedDocument &opened) {
    EXPECT_TRUE(opened.opened) << opened.output;
    const auto [code, output] = CodeAndOutput([&] { LoadXPSCoreProperties(opened.document); });
    EXPECT_EQ(code, 0) << output;
    EXPECT_NE(opened.document.coreProperties, nullptr);
    static const XPSCoreProperties kNone;
    return opened.document.coreProperties ? *opened.document.coreProperties : kNone;
}

TEST(CoreProperties, StandardPrefixesFillEveryField) {
    const auto opened = DocumentFixtures::OpenBuilt(PackageWith(CoreProperties(
        "<dc:title>Quarterly report</dc:title><dc:subject>Sales</dc:subject><dc:creator>A. "
        "Writer</dc:creator>"
        "<cp:contentStatus>Draft</cp:contentStatus><cp:category>Reports</cp:category>"
        "<dcterms:created xsi:type=\"dcterms:W3CDTF\">2009-05-01T10:00:00Z</dcterms:created>"
        "<dcterms:modified xsi:type=\"dcterms:W3CDTF\">2009-05-01T12:30:00+02:00</dcterms:modified>"
        "<cp:version>1.2</cp:version><cp:revision>7</cp:revision>"
        "<cp:lastModifiedBy>B. "
        "Editor</cp:lastModifiedBy><cp:lastPrinted>2009-05-02T10:00:00Z</cp:lastPrinted>"
        "<cp:contentType>Report</cp:contentType><dc:description>Figures &amp; notes</dc:description>"
        "<dc:identifier>urn:x:1</dc:identifier><cp:keywords>sales, 2009</cp:keywords>"
        "<dc:language>en-GB</dc:language>")));
    const XPSCoreProperties &p = Loaded(*opened);
    EXPECT_EQ(p.title, "Quarterly report");
    EXPECT_EQ(p.subject, "Sales");
    EXPECT_EQ(p.creator, "A. Writer");
    EXPECT_EQ(p.contentStatus, "Draft");
    EXPECT_EQ(p.category, "Reports");
    EXPECT_EQ(p.created, "2009-05-01T10:00:00Z");
    EXPECT_EQ(p.createdTime, kMayFirst);
    EXPECT_EQ(p.modified, "2009-05-01T12:30:00+02:00");
    // 12:30 at +02:00 is 10:30 UTC, so the time is 1800 seconds after kMayFirst while the text
    // keeps its zone as written.
    EXPECT_EQ(p.modifiedTime, kMayFirst + 30 * 60);
    EXPECT_EQ(p.version, "1.2");
    EXPECT_EQ(p.revision, "7");
    EXPECT_EQ(p.lastModifiedBy, "B. Editor");
    EXPECT_EQ(p.lastPrinted, "2009-05-02T10:00:00Z");
    // One day later: 86400 seconds after kMayFirst.
    EXPECT_EQ(p.lastPrintedTime, kMayFirst + 86400);
    EXPECT_EQ(p.contentType, "Report");
    // The &amp; entity comes back as a plain ampersand.
    EXPECT_EQ(p.description, "Figures & notes");
    EXPECT_EQ(p.identifier, "urn:x:1");
    EXPECT_EQ(p.keywords, "sales, 2009");
    EXPECT_EQ(p.language, "en-GB");
}

// The markup is a whole core-properties part; the three strings are the values expected, left
// empty where the element must be ignored.
struct PrefixCase {
    const char *name;
    std::string markup;
    std::string title;    // expected dc title
    std::string keywords; // expected cp keywords
    std::string created;  // expected dcterms created
};

// Lets gtest name a case by its name instead of printing the bytes of the struct.
void PrintTo(const PrefixCase &c, std::ostream *os) {
    *os << c.name;
}

// Binds the unusual prefixes a, b and c to the core, elements and terms namespaces, so the cases
// can show that fields follow the URI.
const std::string kDeclare = [] {
    return std::string("xmlns:a=\"") + std::string(kCoreNS) + "\" xmlns:b=\"" + std::string(kElementsNS) +
           "\" xmlns:c=\"" + std::string(kTermsNS) + "\"";
}();

// Each case shows one way a prefix reaches or misses a namespace: declared on the root or on the
// element, as the default namespace, rebound on the element, or bound to another URI. With no
// declarations at all, dc, dcterms and unprefixed names still read as their conventional
// namespaces, while an unknown prefix such as zz does not.
const PrefixCase kPrefixCases[] = {
    {"UnusualPrefixes",
     "<a:props " + kDeclare +
         "><b:title>T</b:title><a:keywords>K</a:keywords><c:created>C</c:created></a:props>",
     "T", "K", "C"},
    {"DefaultNamespaceForCoreElements",
     "<coreProperties xmlns=\"" + std::string(kCoreNS) + "\" xmlns:dc=\"" + std::string(kElementsNS) +
         "\"><dc:title>T</dc:title><keywords>K</keywords></coreProperties>",
     "T", "K", ""},
    {"DeclaredOnTheElementItself",
     "<root><x:title xmlns:x=\"" + std::string(kElementsNS) + "\">T</x:title><y:keywords xmlns:y=\"" +
         std::string(kCoreNS) + "\">K</y:keywords></root>",
     "T", "K", ""},
    {"ElementDeclarationOverridesTheRoot",
     "<r " + kDeclare + "><b:title xmlns:b=\"urn:other\">T</b:title><a:keywords>K</a:keywords></r>", "", "K",
     ""},
    {"ConventionalPrefixesBoundElsewhereAreIgnored",
     "<cp:coreProperties xmlns:cp=\"urn:other\" xmlns:dc=\"urn:other\" xmlns:dcterms=\"urn:other\">"
     "<dc:title>T</dc:title><cp:keywords>K</cp:keywords><dcterms:created>C</dcterms:created></"
     "cp:coreProperties>",
     "", "", ""},
    {"UndeclaredConventionalPrefixesKeepTheirMeaning",
     "<coreProperties><dc:title>T</dc:title><keywords>K</keywords><dcterms:created>C</dcterms:created>"
     "<zz:category>Z</zz:category></coreProperties>",
     "T", "K", "C"},
    {"UnknownElementsAndNamesAreIgnored",
     CoreProperties("<dc:titles>X</dc:titles><cp:title>X</cp:title><dc:keywords>X</dc:keywords>"
                    "<dcterms:title>X</dcterms:title>"),
     "", "", ""},
};

class CorePropertiesPrefixes : public testing::TestWithParam<PrefixCase> {};

TEST_P(CorePropertiesPrefixes, FieldsFollowTheNamespaceNotThePrefix) {
    const PrefixCase &c = GetParam();
    const auto opened = DocumentFixtures::OpenBuilt(PackageWith(c.markup));
    const XPSCoreProperties &p = Loaded(*opened);
    EXPECT_EQ(p.title, c.title);
    EXPECT_EQ(p.keywords, c.keywords);
    EXPECT_EQ(p.created, c.created);
    // No case holds a category element the reader may take, so it stays empty in every case; in
    // the undeclared case this shows that zz:category is not read.
    EXPECT_EQ(p.category, "");
}

INSTANTIATE_TEST_SUITE_P(Cases, CorePropertiesPrefixes, testing::ValuesIn(kPrefixCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(CoreProperties, ElementsWithoutTextLeaveTheFieldEmpty) {
    const auto opened = DocumentFixtures::OpenBuilt(
        PackageWith(CoreProperties("<dc:title/><dc:subject>  \n </dc:subject>"
                                   "<dc:creator></dc:creator><cp:keywords>k</cp:keywords>")));
    const XPSCoreProperties &p = Loaded(*opened);
    // A self-closing element, whitespace-only text and an empty element all leave their fields
    // empty, while keywords shows that the elements around them were still read.
    EXPECT_EQ(p.title, "");
    EXPECT_EQ(p.subject, "");
    EXPECT_EQ(p.creator, "");
    EXPECT_EQ(p.keywords, "k");
}

TEST(CoreProperties, LaterElementOfAFieldReplacesTheEarlierOne) {
    const auto opened = DocumentFixtures::OpenBuilt(PackageWith(
        CoreProperties("<dc:title>first</dc:title><dc:title>second</dc:title><cp:keywords>one</cp:keywords>"
                       "<keywords xmlns=\"" +
                       std::string(kCoreNS) +
                       "\">two</keywords><cp:category>kept</cp:category><cp:category/>"
                       "<dcterms:created>2009-05-01T10:00:00Z</"
                       "dcterms:created><dcterms:created>2009-05-02T10:00:00Z</dcterms:created>")));
    const XPSCoreProperties &p = Loaded(*opened);
    EXPECT_EQ(p.title, "second");
    // The second keywords element uses the default namespace yet still replaces the prefixed one,
    // since both resolve to the core namespace.
    EXPECT_EQ(p.keywords, "two");
    // The later empty cp:category does not wipe the earlier text: only an element that has text
    // replaces the field.
    EXPECT_EQ(p.category, "kept");
    EXPECT_EQ(p.created, "2009-05-02T10:00:00Z");
    // The time follows the later text as well: 86400 seconds after kMayFirst.
    EXPECT_EQ(p.createdTime, kMayFirst + 86400);
}

// One date text, written into created, modified and lastPrinted alike; seconds is the time
// expected from it, -1 when it cannot be parsed, and printsError says whether the failure is
// printed.
struct DateCase {
    const char *name;
    std::string text;
    int64_t seconds;
    bool printsError;
};

void PrintTo(const DateCase &c, std::ostream *os) {
    *os << c.name;
}

const DateCase kDateCases[] = {
    {"Utc", "2009-05-01T10:00:00Z", kMayFirst, false},
    {"EastOfUtc", "2009-05-01T12:00:00+02:00", kMayFirst, false},
    {"WestOfUtc", "2009-05-01T04:30:00-05:30", kMayFirst, false},
    {"ZoneCrossesMidnight", "2009-05-02T01:00:00+15:00", kMayFirst, false},
    {"Fraction", "2009-05-01T10:00:00.987Z", kMayFirst, false},
    {"MinutesOnly", "2009-05-01T10:00Z", kMayFirst, false},
    {"SurroundingSpace", "\n  2009-05-01T10:00:00Z  \n", kMayFirst, false},
    {"NoZone", "2009-05-01T10:00:00", -1, true},
    {"NotADate", "yesterday", -1, true},
    {"BadMonth", "2009-13-01T10:00:00Z", -1, true},
    {"ZoneWithoutMinutes", "2009-05-01T10:00:00+02", -1, true},
};

class CorePropertiesDates : public testing::TestWithParam<DateCase> {};

TEST_P(CorePropertiesDates, TimesComeFromTheW3CParserAndTextsStayAsWritten) {
    const DateCase &c = GetParam();
    const auto opened = DocumentFixtures::OpenBuilt(PackageWith(
        CoreProperties("<dcterms:created>" + c.text + "</dcterms:created><dcterms:modified>" + c.text +
                       "</dcterms:modified><cp:lastPrinted>" + c.text + "</cp:lastPrinted>")));
    // Loaded is not used here because the test needs the captured output to look for the date
    // error.
    ASSERT_TRUE(opened->opened);
    const auto [code, output] = CodeAndOutput([&] { LoadXPSCoreProperties(opened->document); });
    ASSERT_EQ(code, 0);
    ASSERT_NE(opened->document.coreProperties, nullptr);
    const XPSCoreProperties &p = *opened->document.coreProperties;
    EXPECT_EQ(p.created, c.text);
    EXPECT_EQ(p.modified, c.text);
    EXPECT_EQ(p.lastPrinted, c.text);
    EXPECT_EQ(p.createdTime, c.seconds);
    EXPECT_EQ(p.modifiedTime, c.seconds);
    EXPECT_EQ(p.lastPrintedTime, c.seconds);
    // The error text, with its two spaces, is printed only for texts that fail to parse; the text
    // itself is kept either way.
    EXPECT_EQ(output.find("Error  creating date") != std::string::npos, c.printsError) << output;
}

INSTANTIATE_TEST_SUITE_P(Cases, CorePropertiesDates, testing::ValuesIn(kDateCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Absent dates leave their times at 0, which tells them apart from a text that failed to parse and
// gave -1.
TEST(CoreProperties, AbsentTimesStayZero) {
    const auto opened = DocumentFixtures::OpenBuilt(PackageWith(CoreProperties("<dc:title>t</dc:title>")));
    const XPSCoreProperties &p = Loaded(*opened);
    EXPECT_EQ(p.created, "");
    EXPECT_EQ(p.createdTime, 0);
    EXPECT_EQ(p.modifiedTime, 0);
    EXPECT_EQ(p.lastPrintedTime, 0);
}

TEST(CoreProperties, OpenXPSPackagesReadTheSameWay) {
    const auto opened = DocumentFixtures::OpenBuilt(
        PackageWith(CoreProperties("<dc:title>T</dc:title>"), XPSFlavor::OpenXPS));
    EXPECT_EQ(Loaded(*opened).title, "T");
}

// A package without a core-properties relationship is not an error: loading returns 0, prints
// nothing and leaves no record.
TEST(CoreProperties, PackageWithoutTheRelationshipHasNoRecord) {
    XPSDocumentParts parts;
    parts.documents.emplace_back().pages = {XPSPackageBuilder::FixedPage(XPSFlavor::XPS, "")};
    XPSPackageBuilder builder;
    builder.AddDocument(parts);
    const auto opened = DocumentFixtures::OpenBuilt(builder);
    ASSERT_TRUE(opened->opened);
    const auto [code, output] = CodeAndOutput([&] { LoadXPSCoreProperties(opened->document); });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(output, "");
    EXPECT_EQ(opened->document.coreProperties, nullptr);
}

// Of the two core-properties relationships the last one wins, and the relationships of other types
// between them are passed over; its relative target with a dot segment resolves to
// /props/second.xml.
TEST(CoreProperties, TheLastOfSeveralRelationshipsNamesThePart) {
    XPSPackageBuilder builder =
        RelationshipsOnly(RelationshipsMarkup({{XPSPackageBuilder::kCorePropertiesType, "/props/first.xml"},
                                               {"http://example.org/other", "/props/other.xml"},
                                               {XPSPackageBuilder::kCorePropertiesType, "props/./second.xml"},
                                               {"http://example.org/other", "/props/other.xml"}}));
    builder.AddPart("/props/first.xml", CoreProperties("<dc:title>first</dc:title>"));
    builder.AddPart("/props/second.xml", CoreProperties("<dc:title>second</dc:title>"));
    const auto opened = DocumentFixtures::OpenBuilt(builder);
    EXPECT_FALSE(opened->opened); // no fixed document sequence; the package is still readable
    std::string partName;
    EXPECT_EQ(CodeAndOutput([&] { partName = FindXPSCorePropertiesPart(opened->document); }).first, 0);
    EXPECT_EQ(partName, "/props/second.xml");
    const auto [code, output] = CodeAndOutput([&] { LoadXPSCoreProperties(opened->document); });
    EXPECT_EQ(code, 0) << output;
    ASSERT_NE(opened->document.coreProperties, nullptr);
    EXPECT_EQ(opened->document.coreProperties->title, "second");
}

TEST(CoreProperties, RelationshipsWithoutTargetOrTypeAreSkipped) {
    // A Relationship lacking Target, one lacking Type, and an element not named Relationship: none
    // of them names a part.
    XPSPackageBuilder builder = RelationshipsOnly(
        "<Relationships><Relationship Type=\"" + std::string(XPSPackageBuilder::kCorePropertiesType) +
        "\"/><Relationship Target=\"/b.xml\"/><Other Type=\"" +
        std::string(XPSPackageBuilder::kCorePropertiesType) + "\" Target=\"/c.xml\"/></Relationships>");
    const auto opened = DocumentFixtures::OpenBuilt(builder);
    // Starts non-empty so the test shows that the search assigned an empty name rather than
    // leaving the variable alone.
    std::string partName = "unset";
    EXPECT_EQ(CodeAndOutput([&] { partName = FindXPSCorePropertiesPart(opened->document); }).first, 0);
    EXPECT_EQ(partName, "");
}

TEST(CoreProperties, ATargetTooLongForAPartNameNamesNoPart) {
    // 1105 characters long; the search passes it over and keeps the earlier /short.xml.
    const std::string longName = "/" + std::string(1100, 'x') + ".xml";
    XPSPackageBuilder builder =
        RelationshipsOnly(RelationshipsMarkup({{XPSPackageBuilder::kCorePropertiesType, "/short.xml"},
                                               {XPSPackageBuilder::kCorePropertiesType, longName}}));
    const auto opened = DocumentFixtures::OpenBuilt(builder);
    std::string partName;
    EXPECT_EQ(CodeAndOutput([&] { partName = FindXPSCorePropertiesPart(opened->document); }).first, 0);
    EXPECT_EQ(partName, "/short.xml");
}

// A package with no document: the root relationships markup (left out when empty), the part stored
// at /core.xml (a placeholder when empty), and the code LoadXPSCoreProperties must return.
struct FailureCase {
    const char *name;
    std::string relationships; // empty: no relationships part at all
    std::string coreProperties;
    int code;
};

void PrintTo(const FailureCase &c, std::ostream *os) {
    *os << c.name;
}

const std::string kNamesCoreXml =
    RelationshipsMarkup({{XPSPackageBuilder::kCorePropertiesType, "/core.xml"}});

// A relationships part whose root is misnamed or that holds only a space gives
// kXPSNoRelationships; markup that cannot be parsed, a DOCTYPE included, gives kXMLSyntaxError; a
// missing relationships part or a missing named part gives kZipMissingPart.
const FailureCase kFailureCases[] = {
    {"RelationshipsRootMisnamed", "<Relations/>", "", kXPSNoRelationships},
    {"RelationshipsPartEmpty", " ", "", kXPSNoRelationships},
    {"RelationshipsPartMalformed", "<Relationships><Relationship", "", kXMLSyntaxError},
    {"RelationshipsPartMissing", "", "", kZipMissingPart},
    {"NamedPartMissing", RelationshipsMarkup({{XPSPackageBuilder::kCorePropertiesType, "/absent.xml"}}), "",
     kZipMissingPart},
    {"NamedPartMalformed", kNamesCoreXml, CoreProperties("<dc:title>T</dc:title><dc:subject"),
     kXMLSyntaxError},
    {"NamedPartHasADoctype", kNamesCoreXml, "<!DOCTYPE x><x/>", kXMLSyntaxError},
};

class CorePropertiesFailures : public testing::TestWithParam<FailureCase> {};

TEST_P(CorePropertiesFailures, CodeIsPassedOnAndNoRecordIsKept) {
    const FailureCase &c = GetParam();
    XPSPackageBuilder builder;
    if (!c.relationships.empty())
        builder.AddPart("/_rels/.rels", c.relationships);
    // /core.xml always exists, so a kZipMissingPart code can only come from the relationships part
    // or from a target other than /core.xml.
    builder.AddPart("/core.xml", c.coreProperties.empty() ? std::string("<unused/>") : c.coreProperties);
    const auto opened = DocumentFixtures::OpenBuilt(builder);
    // A record from an earlier read does not survive a failed one.
    opened->document.coreProperties = new XPSCoreProperties;
    const auto [code, output] = CodeAndOutput([&] { LoadXPSCoreProperties(opened->document); });
    EXPECT_EQ(code, c.code) << output;
    EXPECT_EQ(opened->document.coreProperties, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Cases, CorePropertiesFailures, testing::ValuesIn(kFailureCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(CoreProperties, MissingPartSaysWhichPart) {
    XPSPackageBuilder builder =
        RelationshipsOnly(RelationshipsMarkup({{XPSPackageBuilder::kCorePropertiesType, "/absent.xml"}}));
    const auto opened = DocumentFixtures::OpenBuilt(builder);
    const auto [code, output] = CodeAndOutput([&] { LoadXPSCoreProperties(opened->document); });
    EXPECT_EQ(code, kZipMissingPart);
    // The message names the part but, unlike the open errors, does not end with the code; the code
    // is only returned.
    EXPECT_EQ(output, "cannot find all pieces for part '/absent.xml'");
}

TEST(CoreProperties, ReadingAgainReplacesTheRecord) {
    const auto opened = DocumentFixtures::OpenBuilt(PackageWith(CoreProperties("<dc:title>T</dc:title>")));
    Loaded(*opened);
    // Editing the record and loading again must give back the text from the part, so a second load
    // builds a fresh record.
    opened->document.coreProperties->title = "changed";
    EXPECT_EQ(Loaded(*opened).title, "T");
}

// SetXPSCoreProperty takes the record, a namespace URI, a local name and the text, and returns
// whether the pair names a field. lastModifiedBy is accepted under both the core and the elements
// namespace, with the later call winning, and title only under the elements namespace. Names are
// matched with their letter case, an empty namespace matches nothing, and a rejected call leaves
// the field as it was.
TEST(CoreProperties, SetterTakesKnownNamesOnly) {
    XPSCoreProperties p;
    EXPECT_TRUE(SetXPSCoreProperty(p, kElementsNS, "title", "T"));
    EXPECT_TRUE(SetXPSCoreProperty(p, kCoreNS, "lastModifiedBy", "core"));
    EXPECT_EQ(p.lastModifiedBy, "core");
    EXPECT_TRUE(SetXPSCoreProperty(p, kElementsNS, "lastModifiedBy", "elements"));
    EXPECT_EQ(p.lastModifiedBy, "elements");
    EXPECT_FALSE(SetXPSCoreProperty(p, kCoreNS, "title", "X"));
    EXPECT_FALSE(SetXPSCoreProperty(p, kElementsNS, "Title", "X"));
    EXPECT_FALSE(SetXPSCoreProperty(p, "", "title", "X"));
    EXPECT_EQ(p.title, "T");
}

} // namespace
