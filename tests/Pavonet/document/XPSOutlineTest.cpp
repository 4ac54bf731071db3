/*
 * Tests BuildXPSOutline by packaging fixed documents whose structure parts hold generated
 * OutlineEntry markup, then opening the package and comparing the outline tree it builds. Test
 * data flows from Entry lists through OutlineEntries and Structure into a FixedDocumentFixture.
 * Package turns the fixtures into a builder, and OutlineShape or BuildOutline opens the package
 * and runs the build. Shape flattens the node tree to text so that nesting can be checked as one
 * string. Parameterized suites cover nesting by level, target resolution and structures that give
 * no outline, and single tests cover several documents, errors, rebuilding and very long or deep
 * outlines.
 */
#include "CapturedCall.h"
#include "DocumentFixtures.h"

#include "document/XPSDocumentInternal.h"
#include "outline/XNamedDestination.h"
#include "outline/XOutlineNode.h"
#include "package/XPSPackageInternal.h"
#include "xml/XXMLDocument.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The default target ends in #1, and no fixture page has a link target named 1, so it resolves by
// its digits to page index 1.
struct Entry {
    std::optional<std::string> level; // OutlineLevel; none leaves it out
    std::optional<std::string> target = "FixedDocumentSequence.fdseq#1";
    std::optional<std::string> description; // none leaves it out
};

// Entries titled by the given descriptions, all at level 1 unless given.
std::string OutlineEntries(const std::vector<Entry> &entries) {
    // Values go into the attributes unescaped, so test values must not contain quotes or markup
    // characters.
    std::string xml;
    for (const Entry &entry : entries) {
        xml += "<OutlineEntry";
        if (entry.level)
            xml += " OutlineLevel=\"" + *entry.level + "\"";
        if (entry.target)
            xml += " OutlineTarget=\"" + *entry.target + "\"";
        if (entry.description)
            xml += " Description=\"" + *entry.description + "\"";
        xml += "/>";
    }
    return xml;
}

// Builds the DocumentStructure, DocumentStructure.Outline, DocumentOutline chain in the structure
// namespace; the OutlineAbsent cases break this chain one link at a time.
std::string Structure(std::string_view entries) {
    return "<DocumentStructure xmlns=\"http://schemas.microsoft.com/xps/2005/06/documentstructure\">"
           "<DocumentStructure.Outline><DocumentOutline xml:lang=\"en-US\">" +
           std::string(entries) + "</DocumentOutline></DocumentStructure.Outline></DocumentStructure>";
}

// Entries at the given levels titled "a", "b", ... in order.
std::string LeveledStructure(const std::vector<std::string> &levels) {
    std::vector<Entry> entries;
    // Every target here is #1, so every node points at page index 1.
    for (size_t i = 0; i < levels.size(); ++i)
        entries.push_back({levels[i], "#1", std::string(1, char('a' + i))});
    return Structure(OutlineEntries(entries));
}

// The defaults give a one-page document whose page has the link target start; this matters because
// a package with no link targets gets no outline at all.
struct FixedDocumentFixture {
    // Link target names of each page.
    std::vector<std::vector<std::string>> pages = {{"start"}};
    // The structure part's markup; none: no structure relationship.
    std::optional<std::string> structure;
    // Where the structure relationship points, relative to the fixed document.
    std::string structureTarget = "Structure/DocStructure.struct";
};

// Sets each field explicitly, with defaults that match the struct's, so callers pass only what a
// test varies.
FixedDocumentFixture Doc(std::optional<std::string> structure,
                         std::vector<std::vector<std::string>> pages = {{"start"}},
                         std::string structureTarget = "Structure/DocStructure.struct") {
    FixedDocumentFixture fixture;
    fixture.pages = std::move(pages);
    fixture.structure = std::move(structure);
    fixture.structureTarget = std::move(structureTarget);
    return fixture;
}

// Each fixture becomes one fixed document, in order. Pages carry only their link target names, and
// clearing pageWidth and pageHeight leaves the size attributes off every PageContent.
XPSPackageBuilder Package(const std::vector<FixedDocumentFixture> &documents) {
    XPSDocumentParts parts;
    for (const FixedDocumentFixture &document : documents) {
        XPSFixedDocumentParts &fixed = parts.documents.emplace_back();
        fixed.pageWidth.clear();
        fixed.pageHeight.clear();
        for (const std::vector<std::string> &targets : document.pages)
            fixed.pages.emplace_back().linkTargets = targets;
        fixed.documentStructure = document.structure;
        fixed.structureTarget = document.structureTarget;
    }
    XPSPackageBuilder builder;
    builder.AddDocument(parts);
    return builder;
}

// The tree as titles, each node's children in parentheses: "a(b c) d".
std::string Shape(const XOutlineNode *node) {
    // Recurses once per nesting level, so it is used only on shallow trees. An empty title still
    // prints, so a node whose only child has an empty title gives a().
    std::string text;
    for (; node; node = node->nextSibling.get()) {
        if (!text.empty())
            text += ' ';
        text += node->title;
        if (node->firstChild)
            text += '(' + Shape(node->firstChild.get()) + ')';
    }
    return text;
}

// Opens the package and builds its outline; returns the code thrown, 0 for none.
int BuildOutline(DocumentFixtures::OpenedDocument &opened) {
    // A failed open is recorded but not fatal, so the build still runs and its code is returned. A
    // successful build must print nothing; the message that comes with a thrown code is not
    // checked.
    EXPECT_TRUE(opened.opened) << opened.output;
    const auto [code, output] = CodeAndOutput([&] { BuildXPSOutline(opened.document); });
    if (code == 0) {
        EXPECT_EQ(output, "");
    }
    return code;
}

std::string OutlineShape(const std::vector<FixedDocumentFixture> &documents) {
    // Expects a clean build, so it fits only cases that must succeed; an absent outline gives the
    // empty string.
    const auto opened = DocumentFixtures::OpenBuilt(Package(documents));
    EXPECT_EQ(BuildOutline(*opened), 0);
    return Shape(opened->document.outline);
}

// levels are OutlineLevel strings in entry order, titled a, b, c and so on, and shape is the
// expected Shape text.
struct NestingCase {
    const char *name;
    std::vector<std::string> levels;
    std::string shape;
};

// Lets gtest show a failing case by its name instead of dumping its bytes.
void PrintTo(const NestingCase &c, std::ostream *os) {
    *os << c.name;
}

// Traced from the expected shapes: in 1, 3, 2 the entry b jumps two levels yet becomes a's first
// child, and c at level 2 then joins a's children after b. A level of 0 puts the entry beside the
// last node at the deepest level, an unreadable level counts as 0, and a level too large to hold
// still nests only one level deeper.
const NestingCase kNestingCases[] = {
    {"TwoTopLevelNodesWithChildren", {"1", "2", "2", "1", "2"}, "a(b c) d(e)"},
    {"JumpNestsOneLevelDeeper", {"1", "3", "2"}, "a(b c)"},
    {"FlatList", {"1", "1", "1"}, "a b c"},
    {"DeeperThenBackToTheTop", {"1", "2", "3", "2", "1"}, "a(b(c) d) e"},
    {"FirstEntryDeeperThanTheNext", {"2", "1", "2"}, "a b(c)"},
    {"ShallowerThanTheTreeIsDeep", {"1", "2", "3", "3", "1", "3"}, "a(b(c d)) e(f)"},
    {"LevelZeroFollowsTheLastNodeOfTheDeepestLevel", {"1", "2", "0"}, "a(b c)"},
    {"ChildOfANodeWithChildrenComesAfterThem", {"1", "2", "3", "-1", "2"}, "a(b(c d e))"},
    {"HugeLevelNestsOneDeeper", {"1", "99999999999999999999", "1"}, "a(b) c"},
    {"UnreadableLevelIsZero", {"1", "x", "2"}, "a b(c)"},
};

class OutlineNesting : public testing::TestWithParam<NestingCase> {};

TEST_P(OutlineNesting, EntriesNestByTheirLevels) {
    const NestingCase &c = GetParam();
    EXPECT_EQ(OutlineShape({Doc(LeveledStructure(c.levels))}), c.shape);
}

// Each case's name becomes its test name, so names must be unique and usable as gtest identifiers.
INSTANTIATE_TEST_SUITE_P(Cases, OutlineNesting, testing::ValuesIn(kNestingCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Entry a has no OutlineLevel and is treated as level 1, so b at 2 nests under it and c at 1
// becomes its sibling; topLevel is 1 only on the nodes in the top row.
TEST(Outline, MissingLevelCountsAsOneAndMarksTopLevel) {
    const auto opened = DocumentFixtures::OpenBuilt(Package(
        {Doc(Structure(OutlineEntries({{std::nullopt, "#1", "a"}, {"2", "#1", "b"}, {"1", "#1", "c"}})))}));
    ASSERT_EQ(BuildOutline(*opened), 0);
    const XOutlineNode *a = opened->document.outline;
    ASSERT_EQ(Shape(a), "a(b) c");
    EXPECT_EQ(a->topLevel, 1);
    EXPECT_EQ(a->firstChild->topLevel, 0);
    EXPECT_EQ(a->nextSibling->topLevel, 1);
}

// Only OutlineEntry elements that have both a Description and an OutlineTarget become nodes; the
// Other element has both and is still skipped because of its name.
TEST(Outline, EntriesLackingDescriptionOrTargetAndOtherElementsAreSkipped) {
    const std::string entries = OutlineEntries({{"1", "#1", "a"},
                                                {"2", "#1", std::nullopt},
                                                {"2", std::nullopt, "x"},
                                                {"2", "#1", ""},
                                                {"1", "#1", "c"}});
    const std::string shape =
        OutlineShape({Doc(Structure("<Other Description=\"y\" OutlineTarget=\"#1\"/>" + entries))});
    // An empty description is a description: that entry stays, with an empty title.
    EXPECT_EQ(shape, "a() c");
}

// kind is the expected destination kind, and page is an index over all pages of the package.
struct TargetCase {
    const char *name;
    std::string target;
    int kind;
    int page;
    std::string targetName; // for named destinations
};

void PrintTo(const TargetCase &c, std::ostream *os) {
    *os << c.name;
}

// Pages 0 to 4 hold start, twice, nothing, twice and Intro. The text after the last # (or the
// whole text if there is no #) is looked up by exact name, and the first page holding that name
// wins, so twice gives page 1. Failing that, its leading digits give the page, so #12abc gives 12;
// anything else goes to page 0.
const TargetCase kTargetCases[] = {
    {"FragmentNamesALinkTarget", "FixedDocSeq.fdseq#Intro", XDestination::kNamed, 4, "Intro"},
    {"LastHashCounts", "a#b#Intro", XDestination::kNamed, 4, "Intro"},
    {"WholeTextWithoutHash", "Intro", XDestination::kNamed, 4, "Intro"},
    {"FirstTargetOfADuplicateName", "#twice", XDestination::kNamed, 1, "twice"},
    {"TargetOfTheFirstPage", "#start", XDestination::kNamed, 0, "start"},
    {"DigitsGiveThePageIndex", "FixedDocSeq.fdseq#7", XDestination::kGoto, 7, ""},
    {"LeadingDigitsOnly", "#12abc", XDestination::kGoto, 12, ""},
    {"UnknownNameGoesToTheFirstPage", "#Outro", XDestination::kGoto, 0, ""},
    {"SignIsNotADigit", "#-3", XDestination::kGoto, 0, ""},
    {"EmptyFragment", "doc#", XDestination::kGoto, 0, ""},
    {"NamesAreCaseSensitive", "#intro", XDestination::kGoto, 0, ""},
};

class OutlineTargets : public testing::TestWithParam<TargetCase> {};

TEST_P(OutlineTargets, TargetsResolveToNamedTargetsOrPages) {
    const TargetCase &c = GetParam();
    const auto opened =
        DocumentFixtures::OpenBuilt(Package({Doc(Structure(OutlineEntries({{"1", c.target, "t"}})),
                                                 {{"start"}, {"twice"}, {}, {"twice"}, {"Intro"}})}));
    ASSERT_EQ(BuildOutline(*opened), 0);
    const XOutlineNode *node = opened->document.outline;
    ASSERT_NE(node, nullptr);
    ASSERT_NE(node->destination, nullptr);
    ASSERT_EQ(node->destination->kind, c.kind);
    // The cast is taken for both kinds because a named destination is read through its goto base;
    // both kinds carry a zero rectangle.
    const auto &destination = static_cast<const XGotoDestination &>(*node->destination);
    EXPECT_EQ(destination.page, c.page);
    EXPECT_EQ(destination.topLeft, XPoint(0, 0));
    EXPECT_EQ(destination.bottomRight, XPoint(0, 0));
    if (c.kind == XDestination::kNamed) {
        EXPECT_EQ(static_cast<const XNamedDestination &>(destination).name, c.targetName);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, OutlineTargets, testing::ValuesIn(kTargetCases),
                         [](const auto &info) { return std::string(info.param.name); });

// The entries exist, but no page has a link target, so the outline stays null.
TEST(Outline, DocumentWithoutLinkTargetsHasNoOutline) {
    const auto opened = DocumentFixtures::OpenBuilt(Package({Doc(LeveledStructure({"1", "2"}), {{}, {}})}));
    ASSERT_EQ(BuildOutline(*opened), 0);
    EXPECT_EQ(opened->document.outline, nullptr);
}

// The top rows of each fixed document's outline are joined in document order. A document with no
// structure part or no entries adds nothing, and the last document's lone level-3 entry still
// lands in the top row as a.
TEST(Outline, FixedDocumentsJoinAtTheTopLevel) {
    const std::string second =
        Structure(OutlineEntries({{"1", "#1", "x"}, {"2", "#1", "y"}, {"1", "#1", "z"}}));
    EXPECT_EQ(OutlineShape({Doc(LeveledStructure({"1", "2", "1"})), Doc(std::nullopt), Doc(second),
                            Doc(Structure("")), Doc(LeveledStructure({"3"}))}),
              "a(b) c x(y) z a");
}

// Link targets are indexed over the whole package. The first document's single page is index 0,
// and two is on the second document's second page, so the entry in the first document resolves to
// page 2.
TEST(Outline, LinkTargetsOfEveryDocumentCount) {
    const auto opened = DocumentFixtures::OpenBuilt(Package(
        {Doc(Structure(OutlineEntries({{"1", "#two", "a"}})), {{"one"}}), Doc(std::nullopt, {{}, {"two"}})}));
    ASSERT_EQ(BuildOutline(*opened), 0);
    ASSERT_NE(opened->document.outline, nullptr);
    const auto &destination = static_cast<const XNamedDestination &>(*opened->document.outline->destination);
    EXPECT_EQ(destination.page, 2);
}

struct NoOutlineCase {
    const char *name;
    std::string structure;
};

void PrintTo(const NoOutlineCase &c, std::ostream *os) {
    *os << c.name;
}

// One level-1 entry pointing at #1, reused inside the broken structures below.
const std::string kEntry = OutlineEntries({{"1", "#1", "a"}});

// Each case breaks one link of the outline chain: a wrong root, an outline that is not the root's
// first child, a missing DocumentOutline, names prefixed into another namespace, or an empty part
// or empty outline.
const NoOutlineCase kNoOutlineCases[] = {
    {"EmptyPart", ""},
    {"OtherRoot", "<Structure><DocumentStructure.Outline><DocumentOutline>" + kEntry +
                      "</DocumentOutline></DocumentStructure.Outline></Structure>"},
    {"OutlineNotFirstChild", "<DocumentStructure><Story/><DocumentStructure.Outline><DocumentOutline>" +
                                 kEntry +
                                 "</DocumentOutline></DocumentStructure.Outline></DocumentStructure>"},
    {"NoOutlineElement", "<DocumentStructure><DocumentStructure.Outline/></DocumentStructure>"},
    {"PrefixedNames",
     "<s:DocumentStructure xmlns:s=\"urn:s\"><s:DocumentStructure.Outline><s:DocumentOutline>" + kEntry +
         "</s:DocumentOutline></s:DocumentStructure.Outline></s:DocumentStructure>"},
    {"NoEntries", Structure("")},
};

class OutlineAbsent : public testing::TestWithParam<NoOutlineCase> {};

TEST_P(OutlineAbsent, StructureWithoutTheOutlineChainGivesNoOutline) {
    const auto opened = DocumentFixtures::OpenBuilt(Package({Doc(GetParam().structure)}));
    ASSERT_EQ(BuildOutline(*opened), 0);
    EXPECT_EQ(opened->document.outline, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Cases, OutlineAbsent, testing::ValuesIn(kNoOutlineCases),
                         [](const auto &info) { return std::string(info.param.name); });

// The second document fails either on bad XML or on a relationship to a part the package lacks.
// Its code is thrown, while the first document's a(b) stays as the outline.
TEST(Outline, UnreadableStructurePartPassesItsCodeOnAndKeepsEarlierDocuments) {
    struct Case {
        FixedDocumentFixture broken;
        int code;
    };
    const Case cases[] = {
        {Doc(Structure(kEntry + "<OutlineEntry")), kXMLSyntaxError},
        {Doc(LeveledStructure({"1"}), {{"start"}}, "Structure/Missing.struct"), kZipMissingPart},
    };
    for (const Case &c : cases) {
        const auto opened =
            DocumentFixtures::OpenBuilt(Package({Doc(LeveledStructure({"1", "2"})), c.broken}));
        EXPECT_EQ(BuildOutline(*opened), c.code);
        EXPECT_EQ(Shape(opened->document.outline), "a(b)");
    }
}

// The second build gives a b, not a b a b, so the nodes from the first build are dropped rather
// than added to.
TEST(Outline, BuildingAgainReplacesTheOutline) {
    const auto opened = DocumentFixtures::OpenBuilt(Package({Doc(LeveledStructure({"1", "1"}))}));
    ASSERT_EQ(BuildOutline(*opened), 0);
    ASSERT_EQ(BuildOutline(*opened), 0);
    EXPECT_EQ(Shape(opened->document.outline), "a b");
}

// Entry i targets #i, and the only link target is start, so each entry resolves by its digits to
// page i; reserve only avoids growing the string again and again.
TEST(Outline, LongFlatOutlineIsReadInFull) {
    constexpr int kEntries = 100000;
    std::string entries;
    entries.reserve(kEntries * 60);
    for (int i = 0; i < kEntries; ++i)
        entries += "<OutlineEntry OutlineLevel=\"1\" OutlineTarget=\"#" + std::to_string(i) +
                   "\" Description=\"e" + std::to_string(i) + "\"/>";
    const auto opened = DocumentFixtures::OpenBuilt(Package({Doc(Structure(entries))}));
    ASSERT_EQ(BuildOutline(*opened), 0);
    int count = 0;
    for (const XOutlineNode *node = opened->document.outline; node; node = node->nextSibling.get()) {
        ASSERT_EQ(node->firstChild, nullptr);
        ASSERT_EQ(static_cast<const XGotoDestination &>(*node->destination).page, count);
        ++count;
    }
    EXPECT_EQ(count, kEntries);
}

// Each entry sits one level below the one before it, which makes a chain 100000 nodes deep;
// building it and freeing it when the test ends must both complete.
TEST(Outline, DeepOutlineIsReadAndFreedWithoutRecursion) {
    constexpr int kDepth = 100000;
    std::string entries;
    entries.reserve(kDepth * 60);
    for (int i = 0; i < kDepth; ++i)
        entries += "<OutlineEntry OutlineLevel=\"" + std::to_string(i + 1) +
                   "\" OutlineTarget=\"#1\" Description=\"d" + std::to_string(i) + "\"/>";
    // Then back to the top: this entry must be found after the whole chain.
    entries += "<OutlineEntry OutlineLevel=\"1\" OutlineTarget=\"#1\" Description=\"last\"/>";
    const auto opened = DocumentFixtures::OpenBuilt(Package({Doc(Structure(entries))}));
    ASSERT_EQ(BuildOutline(*opened), 0);
    const XOutlineNode *root = opened->document.outline;
    ASSERT_NE(root, nullptr);
    int depth = 0;
    // A loop walks the chain here instead of Shape, which would recurse once per level.
    for (const XOutlineNode *node = root; node; node = node->firstChild.get()) {
        ASSERT_EQ(node->title, "d" + std::to_string(depth));
        ++depth;
    }
    EXPECT_EQ(depth, kDepth);
    ASSERT_NE(root->nextSibling, nullptr);
    EXPECT_EQ(root->nextSibling->title, "last");
}

// The entry is wrapped in 200000 nested g elements; the build reports no error and yields no
// outline.
TEST(Outline, DeeplyNestedMarkupGivesNoOutline) {
    constexpr int kDepth = 200000;
    std::string nested;
    nested.reserve(kDepth * 8);
    for (int i = 0; i < kDepth; ++i)
        nested += "<g>";
    nested += kEntry;
    for (int i = 0; i < kDepth; ++i)
        nested += "</g>";
    EXPECT_EQ(OutlineShape({Doc(Structure(nested))}), "");
}

// FindXPSDocumentOutline takes a tree root and a link target; if either is null it returns null,
// and given both it builds from the DocumentStructure root directly, here giving a.
TEST(Outline, FindingTheOutlineOfNoTreeGivesNothing) {
    XPSLinkTarget target;
    target.name = "t";
    EXPECT_EQ(FindXPSDocumentOutline(nullptr, &target), nullptr);
    XXMLDocument tree;
    const std::string markup = LeveledStructure({"1"});
    tree.Parse(markup.data(), markup.size());
    EXPECT_EQ(FindXPSDocumentOutline(tree.firstChild, nullptr), nullptr);
    EXPECT_EQ(Shape(FindXPSDocumentOutline(tree.firstChild, &target).get()), "a");
}

} // namespace
