/*
 * Checks how opening an XPS package reacts to broken input. SoundParts and Package build a small
 * two-page package; each test swaps one part's markup or patches the records of the built ZIP
 * archive, opens the result through DocumentFixtures, and compares what was printed. Failure
 * messages are printed run together with no separator and end in the negative code, as in "error
 * processing fixed document-111". Records that only overstate sizes must still open, and a cancel
 * request must stop the reading silently with kXPSCancelled.
 */
#include "CapturedCall.h"
#include "DocumentFixtures.h"
#include "ZipDamage.h"
#include "document/XPSDocumentInternal.h"
#include "document/XProgressInfo.h"
#include "package/XPSPackageInternal.h"

#include <gtest/gtest.h>

#include <functional>

using namespace DocumentFixtures;

namespace {

// The parts of a well-formed package; its fixed document is deflated in three pieces by default.
struct SoundParts {
    // Each field is the markup of one part, so a test can swap a single part through a member
    // pointer; the document lists 1.fpage and 2.fpage, which resolve to /d/1.fpage and /d/2.fpage.
    std::string relationships = RootRelationships(XPSFlavor::XPS, "/seq.fdseq");
    std::string sequence = SequenceMarkup(XPSFlavor::XPS, {"/d/doc.fdoc"});
    std::string documentRelationships = RelationshipsMarkup({});
    std::string document =
        FixedDocumentMarkup(XPSFlavor::XPS, PageContentMarkup("1.fpage") + PageContentMarkup("2.fpage"));
    XPSPartOptions documentOptions = XPSPartOptions(ZipMethod::Deflated, 3);
    bool zip64 = false;
};

// Writes the four parts at fixed names; only the fixed document takes its options, so only it is
// split into pieces.
XPSPackageBuilder Package(const SoundParts &parts) {
    XPSPackageBuilder builder;
    builder.SetZip64(parts.zip64);
    builder.AddPart("/_rels/.rels", parts.relationships);
    builder.AddPart("/seq.fdseq", parts.sequence);
    builder.AddPart("/d/_rels/doc.fdoc.rels", parts.documentRelationships);
    builder.AddPart("/d/doc.fdoc", parts.document, parts.documentOptions);
    return builder;
}

// Entries are looked up by their ZIP names, which have no leading slash; each piece of a split
// part has its own entry, such as d/doc.fdoc/[1].piece.
size_t EntryOf(const ZipArchive &archive, std::string_view name) {
    return archive.layout.IndexOf(name);
}

} // namespace

TEST(XPSDocumentErrors, SoundPackageOpens) {
    SoundParts parts;
    const auto opened = OpenBuilt(Package(parts));
    ASSERT_TRUE(opened->opened) << opened->output;
    EXPECT_EQ(opened->document.pageCount, 2);
    // The same parts must open with ZIP64 records as well.
    parts.zip64 = true;
    const auto zip64 = OpenBuilt(Package(parts));
    ASSERT_TRUE(zip64->opened) << zip64->output;
    EXPECT_EQ(zip64->document.pageCount, 2);
}

// Records that overstate what the archive holds, as packages that other readers open have them: an end record
// whose comment is missing, a stored part whose compressed size is larger than its data, a deflated part
// whose recorded size is larger than its stream inflates to.
TEST(XPSDocumentErrors, PackagesWithOverstatedRecordsOpen) {
    const struct {
        const char *what;
        std::function<void(ZipArchive &)> damage;
        std::string printed;
    } cases[] = {
        {"end record declares a comment of 10 bytes and has none",
         [](ZipArchive &a) { PatchU16(a, a.layout.endRecord + 20, 10); }, ""},
        {"stored sequence with its compressed size raised by 4",
         [](ZipArchive &a) {
             // The sequence is stored in this package, so raising its compressed size claims 4
             // bytes beyond its data.
             const ZipEntryLayout &e = a.layout.entries[EntryOf(a, "seq.fdseq")];
             SetCentralSizes(a, EntryOf(a, "seq.fdseq"), e.compressedSize + 4, e.uncompressedSize);
         },
         ""},
        {"deflated relationships with their size raised by 4",
         [](ZipArchive &a) {
             // The relationships part stays deflated; claiming 4 more bytes than it inflates to
             // still opens but prints a message containing "inflates to".
             const ZipEntryLayout &e = a.layout.entries[EntryOf(a, "_rels/.rels")];
             SetCentralSizes(a, EntryOf(a, "_rels/.rels"), e.compressedSize, e.uncompressedSize + 4);
         },
         "inflates to"},
    };
    // Each case builds its own package with the sequence stored and no fixed-document
    // relationships part, which also shows the package opens without that part; the end-record
    // case patches the comment-length field at offset 20 of the end record.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const SoundParts parts;
        XPSPackageBuilder stored;
        stored.AddPart("/_rels/.rels", parts.relationships);
        stored.AddPart("/seq.fdseq", parts.sequence, XPSPartOptions(ZipMethod::Stored));
        stored.AddPart("/d/doc.fdoc", parts.document, parts.documentOptions);
        ZipArchive archive = stored.Build();
        c.damage(archive);
        const auto opened = OpenArchive(archive);
        ASSERT_TRUE(opened->opened) << opened->output;
        EXPECT_EQ(opened->document.pageCount, 2);
        EXPECT_EQ(PageNames(opened->document), (std::vector<std::string>{"/d/1.fpage", "/d/2.fpage"}));
        if (c.printed.empty())
            EXPECT_EQ(opened->output, "");
        else
            EXPECT_NE(opened->output.find(c.printed), std::string::npos) << opened->output;
    }
}

TEST(XPSDocumentErrors, NoStartPartFailsWithMinus108) {
    // Every way of not finding the start part prints exactly this message, with nothing before it.
    const std::string message = "cannot find fixed document sequence start part-108";
    struct Case {
        const char *what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;

    XPSPackageBuilder noRels;
    noRels.AddPart("/seq.fdseq", SequenceMarkup(XPSFlavor::XPS, {"/d.fdoc"}));
    cases.push_back({"no relationships part", noRels.Build().bytes});

    XPSPackageBuilder otherTypes;
    otherTypes.AddPart(
        "/_rels/.rels",
        RelationshipsMarkup({{XPSPackageBuilder::kCorePropertiesType, "/core.xml"},
                             {XPSPackageBuilder::DocumentStructureType(XPSFlavor::XPS), "/s"}}));
    cases.push_back({"no fixedrepresentation relationship", otherTypes.Build().bytes});

    XPSPackageBuilder incomplete;
    // One relationship has the fixed-representation type but no target, the other a target but no
    // type, so neither counts.
    incomplete.AddPart("/_rels/.rels",
                       "<Relationships><Relationship Type=\"http://schemas.microsoft.com/xps/2005/06/"
                       "fixedrepresentation\"/><Relationship Target=\"/seq.fdseq\"/></Relationships>");
    cases.push_back({"relationships without target or type", incomplete.Build().bytes});

    XPSPackageBuilder caseMismatch;
    caseMismatch.AddPart(
        "/_rels/.rels",
        RelationshipsMarkup({{"http://schemas.microsoft.com/xps/2005/06/FixedRepresentation", "/s"}}));
    // The type is compared with its letter case, so the capitalised form is not taken.
    cases.push_back({"type in other letter case", caseMismatch.Build().bytes});

    // Filler bytes that do not form a ZIP archive; like an empty file or a cut directory, they end
    // in the start-part failure rather than a ZIP code.
    std::vector<uint8_t> noise(4096);
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = static_cast<uint8_t>(i * 37 + 11);
    cases.push_back({"not a ZIP archive", noise});
    cases.push_back({"empty file", {}});

    ZipArchive truncated = Package(SoundParts()).Build();
    // Cutting the archive 10 bytes into the central directory leaves a directory that cannot be
    // read.
    Truncate(truncated, truncated.layout.centralDirectory + 10);
    cases.push_back({"archive cut inside its directory", truncated.bytes});

    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Only the bytes matter here, so the layout is left empty.
        const auto opened = OpenArchive(ZipArchive{c.bytes, {}});
        EXPECT_FALSE(opened->opened);
        EXPECT_EQ(opened->output, message);
        EXPECT_EQ(opened->document.pageCount, 0);
    }
}

TEST(XPSDocumentErrors, BrokenPackagesFailWithTheirCodes) {
    struct Case {
        const char *what;
        bool zip64;
        std::function<void(ZipArchive &)> damage;
        int code;
        std::string messageStart; // printed before the code, up to any signature value
        std::string messageEnd;   // printed between the package message and the code
    };
    const std::string fixedDocument = "error processing fixed document";
    // Each case damages one record and names the code expected; the output is matched at both ends
    // because some messages hold text the test does not fix, such as what follows "zlib inflate
    // error: ".
    const Case cases[] = {
        {"central directory signature", false,
         [](ZipArchive &a) { SetCentralHeaderSignature(a, 1, 0x12345678); }, kZipBadCentralSignature,
         "wrong zip central directory signature (0x12345678)", ""},
        {"local header signature of the fixed document", false,
         [](ZipArchive &a) { SetLocalHeaderSignature(a, EntryOf(a, "d/doc.fdoc/[1].piece"), 0); },
         kZipBadLocalSignature, "wrong zip local file signature (0x0)", fixedDocument},
        {"compression method 12", false, [](ZipArchive &a) { SetMethod(a, EntryOf(a, "seq.fdseq"), 12); },
         kZipUnknownMethod, "", ""},
        {"inflate runs out of room", false,
         [](ZipArchive &a) {
             const ZipEntryLayout &e = a.layout.entries[EntryOf(a, "_rels/.rels")];
             // Halving the recorded size leaves inflate too little room for the data, which fails
             // with kZipInflateFailed.
             SetCentralSizes(a, EntryOf(a, "_rels/.rels"), e.compressedSize, e.uncompressedSize / 2);
         },
         kZipInflateFailed, "zlib inflate error: ", ""},
        {"ZIP64 locator signature", true, [](ZipArchive &a) { SetZip64LocatorSignature(a, 0); },
         kZipNoZip64Locator, "", ""},
        {"ZIP64 end record signature", true, [](ZipArchive &a) { SetZip64EndRecordSignature(a, 0); },
         kZipBadZip64EndSignature, "", ""},
        {"ZIP64 end record beyond 2 GiB", true,
         [](ZipArchive &a) { SetZip64EndRecordOffset(a, uint64_t{1} << 31); }, kZipBadDirectory, "", ""},
    };
    // The ZIP64 cases build the package with ZIP64 records, since those records exist only then; 1
    // << 31 places the ZIP64 end record at 2 GiB, which fails as kZipBadDirectory.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SoundParts parts;
        parts.zip64 = c.zip64;
        ZipArchive archive = Package(parts).Build();
        c.damage(archive);
        const auto opened = OpenArchive(archive);
        EXPECT_FALSE(opened->opened);
        const std::string code = std::to_string(c.code);
        EXPECT_EQ(opened->output.substr(0, c.messageStart.size()), c.messageStart) << opened->output;
        const std::string end = c.messageEnd + code;
        // Checked first so that the substr below cannot start past the end of the output and throw
        // std::out_of_range.
        ASSERT_GE(opened->output.size(), end.size()) << opened->output;
        EXPECT_EQ(opened->output.substr(opened->output.size() - end.size()), end) << opened->output;
    }
}

TEST(XPSDocumentErrors, MissingPieceOfAFixedDocumentFailsWithMinus99) {
    SoundParts parts;
    // The {1} option makes one of the three pieces go missing, as the expected message shows; the
    // part's message is followed by the fixed-document message and the code.
    parts.documentOptions = XPSPartOptions(ZipMethod::Stored, 3, {1});
    const auto opened = OpenBuilt(Package(parts));
    EXPECT_FALSE(opened->opened);
    EXPECT_EQ(opened->output,
              "cannot find all pieces for part '/d/doc.fdoc'error processing fixed document-99");
}

TEST(XPSDocumentErrors, MalformedMarkupFailsWithMinus111AfterNamingThePart) {
    // Width=816 has no quotes, which XML does not allow, so this markup cannot be parsed.
    const std::string broken = "<FixedDocument><PageContent Source=\"1.fpage\" Width=816/></FixedDocument>";
    struct Case {
        const char *what;
        std::string SoundParts::*part;
        std::string markup;
        std::string output;
    };
    // A DOCTYPE is refused as a syntax error too. A broken relationships part of the fixed
    // document prints the code twice, once from the parser and once after its own message.
    const Case cases[] = {
        {"package relationships", &SoundParts::relationships, "<!DOCTYPE x><Relationships/>", "-111"},
        {"sequence", &SoundParts::sequence, broken, "-111"},
        {"fixed document relationships", &SoundParts::documentRelationships, "<Relationships><!- x -->",
         "-111Cannot process FixedDocument rels part-111"},
        {"fixed document", &SoundParts::document, broken, "error processing fixed document-111"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SoundParts parts;
        // The member pointer picks which part of an otherwise sound package gets the broken
        // markup.
        parts.*c.part = c.markup;
        const auto opened = OpenBuilt(Package(parts));
        EXPECT_FALSE(opened->opened);
        EXPECT_EQ(opened->output, c.output);
    }
}

// A cancelled conversion stops reading its package, while the directory is read and while the parts that
// list the pages are walked: nothing is printed and no page is listed.
TEST(XPSDocumentErrors, ACancelStopsTheReadingOfThePackage) {
    const std::vector<uint8_t> bytes = Package(SoundParts()).Build().bytes;
    // With false the cancel comes before the central directory is read, with true after it, so the
    // entries stay empty only in the first run.
    for (const bool directoryRead : {false, true}) {
        SCOPED_TRACE(directoryRead ? "walk" : "directory");
        XPSDocument document;
        XProgressInfo progress;
        SetXPSProgressInfo(document, &progress);
        document.package.SetStream(
            std::make_unique<XMemoryStream>(bytes.data(), static_cast<int64_t>(bytes.size())));
        if (directoryRead)
            FindZipEndOfCentralDirectory(document.package);
        progress.cancelRequested.store(1);
        const auto [code, printed] = CodeAndOutput([&] {
            if (!directoryRead)
                FindZipEndOfCentralDirectory(document.package);
            ReadXPSDocumentStructure(document);
        });
        EXPECT_EQ(code, kXPSCancelled);
        EXPECT_EQ(printed, "");
        EXPECT_EQ(document.pageCount, 0);
        EXPECT_EQ(document.package.entries.empty(), !directoryRead);
    }
    // Opening says nothing of a cancel either.
    XPSDocument document;
    XProgressInfo progress;
    // A cancel requested before opening makes OpenXPSDocumentFromStream return false without
    // printing a code.
    progress.cancelRequested.store(1);
    SetXPSProgressInfo(document, &progress);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(OpenXPSDocumentFromStream(
        document, std::make_unique<XMemoryStream>(bytes.data(), static_cast<int64_t>(bytes.size()))));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}
