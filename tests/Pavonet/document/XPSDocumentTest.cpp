/*
 * Opens XPS and OpenXPS packages assembled in memory and checks the XPSDocument record that
 * opening produces: defaults, the page list, fixed-document references, structure part names and
 * link targets. Most tests fill an XPSPackageBuilder with parts, either from the builder's own
 * helpers or from markup fixtures, open it through OpenBuilt, then read the result through
 * OpenBuilt's opened flag, captured output and document, plus the PageNames, ReferenceNames and
 * LinkTargets helpers. The cases cover names resolved against the directory of the part that holds
 * them, duplicates and loops walked once, the part-name length limit, locale-free size parsing,
 * very deep or very long markup, UTF-16 parts, and failures on missing files or a null stream.
 */
#include "DocumentFixtures.h"
#include "ScratchFile.h"
#include "document/XPSDocumentInternal.h"
#include "package/XPSPackageInternal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <unistd.h>

using namespace DocumentFixtures;

namespace {

// One fixed document with three pages built the same way in the given flavor, for tests that only
// need a small ordinary document.
XPSDocumentParts ThreePages(XPSFlavor flavor) {
    return XPSPackageBuilder::SamePages(flavor, 3, "");
}

// Copies the views into owned strings so an expected list can be compared with EXPECT_EQ against
// the name lists the helpers produce.
std::vector<std::string> Names(std::initializer_list<std::string_view> names) {
    return {names.begin(), names.end()};
}

// Label for SCOPED_TRACE so a failure shows which flavor ran; every value other than XPS reads as
// "OpenXPS".
std::string Flavor(XPSFlavor flavor) {
    return flavor == XPSFlavor::XPS ? "XPS" : "OpenXPS";
}

} // namespace

// A fresh document already owns its font lock record, has no pages, and starts at resolution 96,
// quality 1.0 and compression 0. The two setters then change exactly those fields, with
// SetXPSImageCompression taking the compression first and the quality second.
TEST(XPSDocument, NewDocumentHasDefaultsAndAFaceLock) {
    XPSDocument document;
    ASSERT_NE(document.fontLocks, nullptr);
    EXPECT_EQ(document.resolution, 96.0);
    EXPECT_EQ(document.imageQuality, 1.0);
    EXPECT_EQ(document.imageCompression, 0);
    EXPECT_EQ(document.pageCount, 0);
    EXPECT_EQ(document.pages, nullptr);

    SetXPSResolution(document, 300.0);
    SetXPSImageCompression(document, 1, 0.75);
    EXPECT_EQ(document.resolution, 300.0);
    EXPECT_EQ(document.imageCompression, 1);
    EXPECT_EQ(document.imageQuality, 0.75);
}

// Both forms of a new page give an empty record that knows its document and the document's lock record;
// the pages the walk adds carry them too.
TEST(XPSDocument, NewPagesKnowTheirDocumentAndItsLockRecord) {
    XPSDocument document;
    const XPSPage fromDocument(document);
    const XPSPage fromParts(document.fontLocks.get(), &document);
    // Both constructors are held to the same expectations, so either one can build a page without
    // changing its starting state.
    for (const XPSPage *page : {&fromDocument, &fromParts}) {
        EXPECT_EQ(page->document, &document);
        EXPECT_EQ(page->fontLocks, document.fontLocks.get());
        EXPECT_TRUE(page->name.empty());
        EXPECT_EQ(page->tree, nullptr);
        EXPECT_EQ(page->next, nullptr);
        EXPECT_EQ(page->package, nullptr);
        EXPECT_EQ(page->index, 0);
        EXPECT_EQ(page->width, 0);
        EXPECT_EQ(page->height, 0);
        EXPECT_EQ(page->linksRecorded, 0);
        EXPECT_EQ(page->links, nullptr);
    }

    // The builder is filled inside a lambda that is called at once, so OpenBuilt gets a finished
    // builder in a single expression.
    const auto opened = OpenBuilt([] {
        XPSPackageBuilder builder;
        builder.AddDocument(ThreePages(XPSFlavor::XPS));
        return builder;
    }());
    ASSERT_TRUE(opened->opened) << opened->output;
    // Pages added by opening also point at the document's package, which a page built by hand
    // leaves null.
    for (const XPSPage *page = opened->document.pages.get(); page; page = page->next.get()) {
        EXPECT_EQ(page->document, &opened->document);
        EXPECT_EQ(page->fontLocks, opened->document.fontLocks.get());
        EXPECT_EQ(page->package, &opened->document.package);
    }
}

// Both flavors must give the same result: nothing printed, the builder's standard sequence as
// start part, three pages in order with indexes 0 to 2 and size 816 by 1056, and no page tree
// parsed yet.
TEST(XPSDocument, XPSAndOpenXPSPackagesOpenAlike) {
    for (XPSFlavor flavor : {XPSFlavor::XPS, XPSFlavor::OpenXPS}) {
        SCOPED_TRACE(Flavor(flavor));
        XPSDocumentParts parts = ThreePages(flavor);
        // With a structure part set, the first reference's structurePartName must name the
        // builder's standard structure part.
        parts.documents[0].documentStructure = "<DocumentStructure/>";
        XPSPackageBuilder builder;
        builder.AddDocument(parts);
        const auto opened = OpenBuilt(builder);
        const XPSDocument &document = opened->document;

        ASSERT_TRUE(opened->opened) << opened->output;
        EXPECT_EQ(opened->output, "");
        EXPECT_EQ(document.startPartName, XPSPackageBuilder::kSequencePart);
        EXPECT_EQ(document.pageCount, 3);
        EXPECT_EQ(PageNames(document),
                  Names({XPSPackageBuilder::PagePartName(0), XPSPackageBuilder::PagePartName(1),
                         XPSPackageBuilder::PagePartName(2)}));
        ASSERT_EQ(ReferenceNames(document), Names({XPSPackageBuilder::kDocumentPart}));
        EXPECT_EQ(document.documentReferences->structurePartName, XPSPackageBuilder::kDocumentStructurePart);

        // The index is counted alongside the walk, so each page's stored index must equal its
        // position in the list.
        int index = 0;
        for (const XPSPage *page = document.pages.get(); page; page = page->next.get(), ++index) {
            EXPECT_EQ(page->index, index);
            EXPECT_EQ(page->width, 816);
            EXPECT_EQ(page->height, 1056);
            EXPECT_EQ(page->package, &document.package);
            EXPECT_EQ(page->document, &document);
            EXPECT_EQ(page->fontLocks, document.fontLocks.get());
            EXPECT_EQ(page->tree, nullptr);
        }
        EXPECT_EQ(document.lastPage->index, 2);
        // Once opening ends, the walk's working state is cleared.
        EXPECT_EQ(document.walkBase, nullptr);
        EXPECT_EQ(document.walkPartName, nullptr);
    }
}

// The package is written to a scratch file and opened by path. Nothing may be printed, and the
// path is kept both as the given string and as a filesystem path in fileURL.
TEST(XPSDocument, OpensAFileByPath) {
    XPSPackageBuilder builder;
    builder.AddDocument(ThreePages(XPSFlavor::OpenXPS));
    ScratchFile file("document.xps");
    builder.WriteTo(file.Path());

    XPSDocument document;
    testing::internal::CaptureStdout();
    const bool opened = OpenXPSDocument(document, file.Path());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_TRUE(opened);
    EXPECT_EQ(document.pageCount, 3);
    EXPECT_EQ(document.path, file.Path());
    EXPECT_EQ(document.fileURL, std::filesystem::path(file.Path()));
}

// A path that cannot be opened prints "-101" and adds no pages, while an empty path fails without
// printing anything.
TEST(XPSDocument, MissingFilePrintsMinus101AndEmptyPathFailsQuietly) {
    XPSDocument missing;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(OpenXPSDocument(missing, "/nonexistent/folder/file.xps"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "-101");
    EXPECT_EQ(missing.pageCount, 0);

    XPSDocument empty;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(OpenXPSDocument(empty, ""));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// A null stream makes opening return false.
TEST(XPSDocument, NullStreamDoesNotOpen) {
    XPSDocument document;
    EXPECT_FALSE(OpenXPSDocumentFromStream(document, nullptr));
}

// Declared sizes are numbers as markup writes them, their fraction cut.
TEST(XPSDocument, DeclaredPageSizesReadAsNumbersLocaleFreeWithTheirFractionCut) {
    struct Case {
        std::string width, height;
        int32_t expectedWidth, expectedHeight;
    };
    // Worked values: "8.16e2" reads as 816.0 and stays 816, "12.99E1" is 129.9 cut to 129, and
    // "-0.9" cuts toward zero to 0. A leading space and a plus sign are accepted. "0x20" gives 0,
    // so hex is not read, and "1,5" stops at the comma and gives 1. Values beyond int32 clamp to
    // its max or min, while "1e999", "NaN" and "inf" give 0.
    const Case cases[] = {
        {"816.5", "1056.9", 816, 1056},
        {"8.16e2", "1.056e3", 816, 1056},
        {"1e7", "1E3", 10000000, 1000},
        {"12.99E1", "2e-1", 129, 0},
        {"", "", 0, 0}, // attributes left out
        {"abc", "-", 0, 0},
        {" 42", "+7", 42, 7},
        {"-5", "-0.9", -5, 0},
        {"0x20", "1,5", 0, 1},
        {"99999999999", "-99999999999", std::numeric_limits<int32_t>::max(),
         std::numeric_limits<int32_t>::min()},
        {"1e300", "1e999", std::numeric_limits<int32_t>::max(), 0},
        {"NaN", "inf", 0, 0},
    };
    // Each case declares its width and height on the fixed document, and the single page must take
    // that declared size.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.width + " x " + c.height);
        XPSDocumentParts parts;
        XPSFixedDocumentParts &document = parts.documents.emplace_back();
        document.pages.emplace_back(XPSPackageBuilder::FixedPage(XPSFlavor::XPS, ""));
        document.pageWidth = c.width;
        document.pageHeight = c.height;
        XPSPackageBuilder builder;
        builder.AddDocument(parts);
        const auto opened = OpenBuilt(builder);
        ASSERT_TRUE(opened->opened) << opened->output;
        ASSERT_EQ(opened->document.pageCount, 1);
        EXPECT_EQ(opened->document.pages->width, c.expectedWidth);
        EXPECT_EQ(opened->document.pages->height, c.expectedHeight);
    }
}

TEST(XPSDocument, SeveralFixedDocumentsMakeOnePageListInSequenceOrder) {
    XPSPackageBuilder builder;
    // The three references use three forms: "../A/a.fdoc" climbs from /Sequence/ to /A/,
    // "/B/b.fdoc" is absolute, and "C/c.fdoc" stays under /Sequence/.
    builder.AddPart("/_rels/.rels", RootRelationships(XPSFlavor::XPS, "Sequence/seq.fdseq"));
    builder.AddPart("/Sequence/seq.fdseq",
                    SequenceMarkup(XPSFlavor::XPS, {"../A/a.fdoc", "/B/b.fdoc", "C/c.fdoc"}));
    builder.AddPart("/A/a.fdoc", FixedDocumentMarkup(XPSFlavor::XPS, PageContentMarkup("p1.fpage") +
                                                                         PageContentMarkup("p2.fpage")));
    builder.AddPart("/B/b.fdoc", FixedDocumentMarkup(XPSFlavor::XPS, PageContentMarkup("Pages/p1.fpage")));
    // This relationships part sits in /B/_rels/ beside b.fdoc, so its target "Structure/b.struct"
    // resolves against /B/.
    builder.AddPart("/B/_rels/b.fdoc.rels",
                    RelationshipsMarkup({{kXPSDocumentStructureType, "Structure/b.struct"}}));
    // From /Sequence/C/, "../../A/p2.fpage" climbs two levels to /A/p2.fpage, a page the first
    // document already lists, while "/C/p3.fpage" is absolute.
    builder.AddPart("/Sequence/C/c.fdoc",
                    FixedDocumentMarkup(XPSFlavor::XPS, PageContentMarkup("../../A/p2.fpage") +
                                                            PageContentMarkup("/C/p3.fpage")));
    const auto opened = OpenBuilt(builder);
    const XPSDocument &document = opened->document;

    ASSERT_TRUE(opened->opened) << opened->output;
    EXPECT_EQ(document.startPartName, "/Sequence/seq.fdseq");
    EXPECT_EQ(ReferenceNames(document), Names({"/A/a.fdoc", "/B/b.fdoc", "/Sequence/C/c.fdoc"}));
    // The second document's relationships resolve against its own directory.
    EXPECT_EQ(document.documentReferences->structurePartName, "");
    EXPECT_EQ(document.documentReferences->next->structurePartName, "/B/Structure/b.struct");
    // /A/p2.fpage is listed twice and kept once, at its first place.
    EXPECT_EQ(PageNames(document), Names({"/A/p1.fpage", "/A/p2.fpage", "/B/Pages/p1.fpage", "/C/p3.fpage"}));
    // There are five PageContent entries but only four pages, because the repeated one is dropped;
    // indexes run from 0 to 3.
    EXPECT_EQ(document.pageCount, 4);
    EXPECT_EQ(document.lastPage->index, 3);
}

TEST(XPSDocument, RelativeSourcesResolveAgainstTheirPartAndStayInsideThePackage) {
    struct Case {
        std::string source, expected;
    };
    // Every source resolves against /Documents/1/. "." and empty segments vanish, and ".." never
    // climbs above the root, so five steps up from /Documents/1/ end at "/etc/passwd", still a
    // name inside the package. A leading "/" ignores the base. Percent escapes are kept as
    // written, so "%2e%2e" is not read as "..".
    const Case cases[] = {
        {"Pages/1.fpage", "/Documents/1/Pages/1.fpage"},
        {"../Resources/x.fpage", "/Documents/Resources/x.fpage"},
        {"./Pages//2.fpage", "/Documents/1/Pages/2.fpage"},
        {"../../../../../etc/passwd", "/etc/passwd"},
        {"/../../Pages/3.fpage", "/Pages/3.fpage"},
        {"%2e%2e/%2e%2e/x.fpage", "/Documents/1/%2e%2e/%2e%2e/x.fpage"},
        {"Pages/a%20b.fpage", "/Documents/1/Pages/a%20b.fpage"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.source);
        XPSPackageBuilder builder;
        builder.AddPart("/_rels/.rels", RootRelationships(XPSFlavor::XPS, "seq.fdseq"));
        builder.AddPart("/seq.fdseq", SequenceMarkup(XPSFlavor::XPS, {"Documents/1/FixedDocument.fdoc"}));
        builder.AddPart("/Documents/1/FixedDocument.fdoc",
                        FixedDocumentMarkup(XPSFlavor::XPS, PageContentMarkup(c.source)));
        const auto opened = OpenBuilt(builder);
        ASSERT_TRUE(opened->opened) << opened->output;
        EXPECT_EQ(PageNames(opened->document), Names({c.expected}));
    }
}

TEST(XPSDocument, DuplicateReferencesAndPagesAreListedOnce) {
    XPSPackageBuilder builder;
    builder.AddPart("/_rels/.rels", RootRelationships(XPSFlavor::XPS, "/seq.fdseq"));
    // The three spellings all become "/d/1.fdoc" once resolved and cleaned of "./", so only one
    // reference is kept. "p.fpage" and "/d/p.fpage" both name /d/p.fpage, which leaves two pages.
    builder.AddPart("/seq.fdseq", SequenceMarkup(XPSFlavor::XPS, {"/d/1.fdoc", "d/1.fdoc", "/d/./1.fdoc"}));
    builder.AddPart("/d/1.fdoc", FixedDocumentMarkup(XPSFlavor::XPS, PageContentMarkup("p.fpage") +
                                                                         PageContentMarkup("q.fpage") +
                                                                         PageContentMarkup("/d/p.fpage")));
    const auto opened = OpenBuilt(builder);
    ASSERT_TRUE(opened->opened) << opened->output;
    EXPECT_EQ(ReferenceNames(opened->document), Names({"/d/1.fdoc"}));
    EXPECT_EQ(PageNames(opened->document), Names({"/d/p.fpage", "/d/q.fpage"}));
}

TEST(XPSDocument, LinkTargetsAreCollectedInDocumentOrderWithTheirPages) {
    // Targets are listed across both fixed documents in markup order, each written as name@page
    // index. p2 has no target, so the indexes jump from 0 to 2, and the second document continues
    // the page numbering at 3.
    const std::string first = PageContentMarkup("p1.fpage", {"Intro", "Top"}) +
                              PageContentMarkup("p2.fpage") + PageContentMarkup("p3.fpage", {"Chapter2"});
    const std::string second = PageContentMarkup("p4.fpage", {"Appendix"});
    XPSPackageBuilder builder = SequenceOf(XPSFlavor::OpenXPS, {{"/a.fdoc", first}, {"/b.fdoc", second}});
    const auto opened = OpenBuilt(builder);
    ASSERT_TRUE(opened->opened) << opened->output;
    EXPECT_EQ(LinkTargets(opened->document), Names({"Intro@0", "Top@0", "Chapter2@2", "Appendix@3"}));
    // Right after opening, every target still has placed and its coordinates at zero.
    for (const XPSLinkTarget *t = opened->document.linkTargets.get(); t; t = t->next.get()) {
        EXPECT_EQ(t->placed, 0);
        EXPECT_EQ(t->x0, 0);
        EXPECT_EQ(t->y1, 0);
    }
}

TEST(XPSDocument, LinkTargetBeforeAnyPageIsDroppedAndOneUnderARepeatedPageKeepsThatPage) {
    // Worked case: "Orphan" comes before any page and is dropped. The repeated p1 adds no page,
    // but its target "OneAgain" attaches to page 0. The 1,100-character source is past the
    // part-name limit, and the last PageContent has no Source, so neither makes a page and both of
    // their targets are dropped. That leaves two pages and three targets.
    const std::string body = "<LinkTarget Name=\"Orphan\"/>" + PageContentMarkup("p1.fpage", {"One"}) +
                             PageContentMarkup("p2.fpage", {"Two"}) +
                             PageContentMarkup("p1.fpage", {"OneAgain"}) +
                             PageContentMarkup(std::string(1100, 'x'), {"TooLong"}) +
                             "<PageContent><LinkTarget Name=\"NoSource\"/></PageContent>";
    const auto opened = OpenBuilt(SequenceOf(XPSFlavor::XPS, {{"/a.fdoc", body}}));
    ASSERT_TRUE(opened->opened) << opened->output;
    EXPECT_EQ(opened->document.pageCount, 2);
    EXPECT_EQ(LinkTargets(opened->document), Names({"One@0", "Two@1", "OneAgain@0"}));
}

TEST(XPSDocument, NamesBeyondThePartNameLimitAreRefusedNotCut) {
    // "/" + name is exactly 1,023 bytes: the longest part name there is.
    const std::string longest(1022, 'p');
    // The second name is 1,024 bytes after the "/", one past the limit, so it is skipped rather
    // than cut. In the third, "/../" cancels the long segment.
    XPSPackageBuilder builder = SequenceOf(
        XPSFlavor::XPS, {{"/a.fdoc", PageContentMarkup(longest) + PageContentMarkup(longest + "q") +
                                         PageContentMarkup(longest + "/../short.fpage")}});
    const auto opened = OpenBuilt(builder);
    ASSERT_TRUE(opened->opened) << opened->output;
    // The second name would be cut to the first; the third shortens to fit once cleaned.
    EXPECT_EQ(PageNames(opened->document), Names({"/" + longest, "/short.fpage"}));
}

TEST(XPSDocument, RelationshipsResolveAgainstTheDirectoryOfThePartTheyDescribe) {
    // In both flavors, /Docs/_rels/d.fdoc.rels describes /Docs/d.fdoc, so its structure target
    // "Str/d.struct" resolves to /Docs/Str/d.struct. Likewise the sequence's "../Docs/d.fdoc"
    // resolves from /Seq/.
    for (XPSFlavor flavor : {XPSFlavor::XPS, XPSFlavor::OpenXPS}) {
        SCOPED_TRACE(Flavor(flavor));
        XPSPackageBuilder builder;
        builder.AddPart("/_rels/.rels", RootRelationships(flavor, "Seq/s.fdseq"));
        builder.AddPart("/Seq/s.fdseq", SequenceMarkup(flavor, {"../Docs/d.fdoc"}));
        builder.AddPart("/Docs/d.fdoc", FixedDocumentMarkup(flavor, PageContentMarkup("1.fpage")));
        builder.AddPart(
            "/Docs/_rels/d.fdoc.rels",
            RelationshipsMarkup({{XPSPackageBuilder::DocumentStructureType(flavor), "Str/d.struct"}}));
        const auto opened = OpenBuilt(builder);
        ASSERT_TRUE(opened->opened) << opened->output;
        EXPECT_EQ(opened->document.startPartName, "/Seq/s.fdseq");
        ASSERT_EQ(ReferenceNames(opened->document), Names({"/Docs/d.fdoc"}));
        EXPECT_EQ(opened->document.documentReferences->structurePartName, "/Docs/Str/d.struct");
        EXPECT_EQ(PageNames(opened->document), Names({"/Docs/1.fpage"}));
    }
}

TEST(XPSDocument, TheLastFixedRepresentationRelationshipWins) {
    // The root relationships hold an XPS and an OpenXPS fixed-representation entry with an
    // unrelated core-properties entry between them. The later fixed representation becomes the
    // start part, so only /2.fdoc's page is listed.
    XPSPackageBuilder builder;
    builder.AddPart("/_rels/.rels",
                    RelationshipsMarkup({{kXPSFixedRepresentationType, "/first.fdseq"},
                                         {kCorePropertiesRelationshipType, "/core.xml"},
                                         {kOpenXPSFixedRepresentationType, "/second.fdseq"}}));
    builder.AddPart("/first.fdseq", SequenceMarkup(XPSFlavor::XPS, {"/1.fdoc"}));
    builder.AddPart("/second.fdseq", SequenceMarkup(XPSFlavor::XPS, {"/2.fdoc"}));
    builder.AddPart("/1.fdoc", FixedDocumentMarkup(XPSFlavor::XPS, PageContentMarkup("one.fpage")));
    builder.AddPart("/2.fdoc", FixedDocumentMarkup(XPSFlavor::XPS, PageContentMarkup("two.fpage")));
    const auto opened = OpenBuilt(builder);
    ASSERT_TRUE(opened->opened) << opened->output;
    EXPECT_EQ(opened->document.startPartName, "/second.fdseq");
    EXPECT_EQ(PageNames(opened->document), Names({"/two.fpage"}));
}

TEST(XPSDocument, MissingPartsAreSkippedQuietly) {
    // A reference to an absent fixed document is still recorded, but it adds no pages and prints
    // nothing.
    XPSPackageBuilder builder;
    builder.AddPart("/_rels/.rels", RootRelationships(XPSFlavor::XPS, "/seq.fdseq"));
    builder.AddPart("/seq.fdseq", SequenceMarkup(XPSFlavor::XPS, {"/missing.fdoc", "/present.fdoc"}));
    builder.AddPart("/present.fdoc", FixedDocumentMarkup(XPSFlavor::XPS, PageContentMarkup("p.fpage")));
    const auto opened = OpenBuilt(builder);
    ASSERT_TRUE(opened->opened) << opened->output;
    EXPECT_EQ(opened->output, "");
    EXPECT_EQ(ReferenceNames(opened->document), Names({"/missing.fdoc", "/present.fdoc"}));
    EXPECT_EQ(PageNames(opened->document), Names({"/p.fpage"}));

    // A start part that is not in the package still counts as opened, with zero pages.
    XPSPackageBuilder noSequence;
    noSequence.AddPart("/_rels/.rels", RootRelationships(XPSFlavor::XPS, "/nowhere.fdseq"));
    const auto empty = OpenBuilt(noSequence);
    EXPECT_TRUE(empty->opened);
    EXPECT_EQ(empty->document.pageCount, 0);
}

TEST(XPSDocument, ElementsActWhicheverPartHoldsThem) {
    // A PageContent placed directly in the sequence becomes a page ahead of the referenced
    // document's pages, and its target lands on page 0: elements are handled by their own kind,
    // not by which part holds them.
    XPSPackageBuilder builder;
    builder.AddPart("/_rels/.rels", RootRelationships(XPSFlavor::XPS, "/seq.fdseq"));
    builder.AddPart("/seq.fdseq", "<FixedDocumentSequence>" + PageContentMarkup("Early.fpage", {"E"}) +
                                      "<DocumentReference Source=\"d.fdoc\"/></FixedDocumentSequence>");
    builder.AddPart("/d.fdoc", FixedDocumentMarkup(XPSFlavor::XPS, PageContentMarkup("p.fpage")));
    const auto opened = OpenBuilt(builder);
    ASSERT_TRUE(opened->opened) << opened->output;
    EXPECT_EQ(PageNames(opened->document), Names({"/Early.fpage", "/p.fpage"}));
    EXPECT_EQ(LinkTargets(opened->document), Names({"E@0"}));
}

TEST(XPSDocument, ReferencesThatLeadBackEndTheWalk) {
    // The fixed document names itself, the sequence, and itself in other letter cases; each part is
    // walked once, so its pages are listed once under their first spelling.
    const std::string body =
        "<DocumentReference Source=\"1.fdoc\"/><DocumentReference Source=\"/seq.fdseq\"/>"
        "<DocumentReference Source=\"/D/1.FDOC\"/><DocumentReference Source=\"../d/1.fdoc\"/>" +
        PageContentMarkup("p.fpage") + "<DocumentReference Source=\"/d/2.fdoc\"/>";
    XPSPackageBuilder builder;
    builder.AddPart("/_rels/.rels", RootRelationships(XPSFlavor::XPS, "/seq.fdseq"));
    builder.AddPart("/seq.fdseq", SequenceMarkup(XPSFlavor::XPS, {"/d/1.fdoc"}));
    builder.AddPart("/d/1.fdoc", FixedDocumentMarkup(XPSFlavor::XPS, body));
    builder.AddPart("/d/2.fdoc",
                    FixedDocumentMarkup(XPSFlavor::XPS, "<DocumentReference Source=\"/D/1.fdoc\"/>" +
                                                            PageContentMarkup("q.fpage")));
    const auto opened = OpenBuilt(builder);
    ASSERT_TRUE(opened->opened) << opened->output;
    // References are recorded under each distinct spelling, in the order they are met, compared
    // exactly: "/D/1.FDOC" and "/D/1.fdoc" are kept apart from "/d/1.fdoc", while "../d/1.fdoc"
    // resolves to the already listed "/d/1.fdoc". The sequence named from inside the document is
    // recorded but walked no further.
    EXPECT_EQ(ReferenceNames(opened->document),
              Names({"/d/1.fdoc", "/seq.fdseq", "/D/1.FDOC", "/d/2.fdoc", "/D/1.fdoc"}));
    EXPECT_EQ(PageNames(opened->document), Names({"/d/p.fpage", "/d/q.fpage"}));
}

TEST(XPSDocument, DeepAndWideMarkupIsWalkedWithoutRecursion) {
    // 100,000 nested Canvas elements wrap a page. Opening must still finish, keep the deep page
    // and its target at index 0, and list the page after the nesting second.
    constexpr int kDepth = 100000;
    std::string body;
    for (int i = 0; i < kDepth; ++i)
        body += "<Canvas>";
    body += PageContentMarkup("deep.fpage", {"Deep"});
    for (int i = 0; i < kDepth; ++i)
        body += "</Canvas>";
    body += PageContentMarkup("after.fpage");
    const auto opened = OpenBuilt(SequenceOf(XPSFlavor::XPS, {{"/a.fdoc", body}}));
    ASSERT_TRUE(opened->opened) << opened->output;
    EXPECT_EQ(PageNames(opened->document), Names({"/deep.fpage", "/after.fpage"}));
    EXPECT_EQ(LinkTargets(opened->document), Names({"Deep@0"}));
}

TEST(XPSDocument, HugePageCountsAreListedAndFreed) {
    // 200,000 pages, each with its own target. The last page's index and name are checked, as is
    // finding the last target by reference. Destroying the document at the end of the test also
    // frees these long lists.
    constexpr int kPages = 200000;
    std::string body;
    // Each entry is under 90 bytes, so reserving up front avoids repeated regrowth of the string.
    body.reserve(kPages * 90);
    for (int i = 0; i < kPages; ++i) {
        const std::string n = std::to_string(i);
        body += "<PageContent Source=\"" + n + ".fpage\"><LinkTarget Name=\"T" + n + "\"/></PageContent>";
    }
    const auto opened = OpenBuilt(SequenceOf(XPSFlavor::OpenXPS, {{"/a.fdoc", body}}));
    ASSERT_TRUE(opened->opened) << opened->output;
    EXPECT_EQ(opened->document.pageCount, kPages);
    EXPECT_EQ(opened->document.lastPage->index, kPages - 1);
    EXPECT_EQ(opened->document.lastPage->name, "/" + std::to_string(kPages - 1) + ".fpage");
    EXPECT_EQ(GetXPSLinkTargetPage(opened->document, "#T199999"), kPages - 1);
}

TEST(XPSDocument, UTF16PartsAreRead) {
    const std::string markup = FixedDocumentMarkup(XPSFlavor::XPS, PageContentMarkup("u.fpage", {"U"}));
    // Turns ASCII markup into UTF-16 little-endian: a byte-order mark, then each byte followed by
    // a zero byte. Page names and targets must come out as if the part were plain text.
    std::string utf16 = "\xFF\xFE";
    for (char c : markup) {
        utf16 += c;
        utf16 += '\0';
    }
    XPSPackageBuilder builder;
    builder.AddPart("/_rels/.rels", RootRelationships(XPSFlavor::XPS, "/seq.fdseq"));
    builder.AddPart("/seq.fdseq", SequenceMarkup(XPSFlavor::XPS, {"/a.fdoc"}));
    builder.AddPart("/a.fdoc", utf16);
    const auto opened = OpenBuilt(builder);
    ASSERT_TRUE(opened->opened) << opened->output;
    EXPECT_EQ(PageNames(opened->document), Names({"/u.fpage"}));
    EXPECT_EQ(LinkTargets(opened->document), Names({"U@0"}));
}

TEST(XPSDocument, RelationshipsPartNamesSitInARelsFolderBesideThePart) {
    // The relationships part name is formed by putting "_rels/" before the last segment and adding
    // ".rels". A name with no slash is treated as sitting at the root.
    EXPECT_EQ(BuildXPSRelsPartName("/Documents/1/FixedDocument.fdoc"),
              "/Documents/1/_rels/FixedDocument.fdoc.rels");
    EXPECT_EQ(BuildXPSRelsPartName("/seq.fdseq"), "/_rels/seq.fdseq.rels");
    EXPECT_EQ(BuildXPSRelsPartName("name"), "/_rels/name.rels");
}
