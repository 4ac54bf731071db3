/*
 * Tests ZipWriter and XPSPackageBuilder by checking the archives they build with the unzip,
 * zipinfo and xmllint command-line tools, and against their own layout records. TempArchive writes
 * a built ZipArchive to a scratch file and wraps the shell commands that test it, extract entries
 * and list names or header details. The ZipWriter tests cover stored and deflated entries, zip64,
 * data descriptors, comments and the record offsets in ZipLayout. The ZipDamage tests show that
 * each patch helper breaks or rewrites the field it targets. The XPSPackageBuilder tests cover
 * piece names, entry orders, duplicate names and the parts and relationships of whole documents.
 */
#include "FileBytes.h"
#include "ScratchFile.h"
#include "ShellCommand.h"
#include "XPSPackageBuilder.h"
#include "ZipDamage.h"
#include "stream/ZipWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

// Runs a shell command built only from fixed text and paths this test made; standard error included.
ToolResult RunShell(const std::string &command) {
    // Returns both the output and the exit status, so failed checks can show the tool's messages.
    return RunCommandWithStatus(command + " 2>&1");
}

// Single quotes keep the shell from splitting or expanding the path.
std::string Quoted(const std::string &path) {
    return "'" + path + "'";
}

// An archive written to a scratch file, removed when the object goes.
class TempArchive {
public:
    // The archive is written once, when the object is built; every query below runs a tool again
    // on that same file.
    explicit TempArchive(const ZipArchive &archive) : m_File("archive.zip") {
        archive.WriteTo(m_File.Path());
    }

    const std::string &Path() const { return m_File.Path(); }
    // unzip -tqq tests every entry's data and CRC without listing, so the exit code alone tells
    // pass from fail.
    ToolResult Test() const { return RunShell("unzip -tqq " + Quoted(Path())); }
    // unzip -p command that writes one entry to standard output.
    std::string ExtractCommand(const std::string &entry) const {
        // unzip treats names as wildcards; brackets are escaped so piece names match literally.
        std::string pattern;
        // For example, [0].piece is passed as \[0\].piece; * and ? are escaped the same way.
        for (char c : entry) {
            if (c == '[' || c == ']' || c == '*' || c == '?')
                pattern += '\\';
            pattern += c;
        }
        return "unzip -p " + Quoted(Path()) + " " + Quoted(pattern);
    }
    std::string Extract(const std::string &entry) const { return RunShell(ExtractCommand(entry)).output; }
    // zipinfo -1 prints one name per line, so splitting on newlines gives the names in archive
    // order.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        const std::string listing = RunShell("zipinfo -1 " + Quoted(Path())).output;
        size_t start = 0;
        for (size_t end; (end = listing.find('\n', start)) != std::string::npos; start = end + 1)
            names.push_back(listing.substr(start, end - start));
        return names;
    }
    std::string Details() const { return RunShell("zipinfo -v " + Quoted(Path())).output; }

private:
    ScratchFile m_File;
};

// A linear congruential sequence from a fixed seed gives the same bytes on every run; each byte is
// bits 16 to 23 of the state, and the uint32_t multiplication wraps by definition.
std::vector<uint8_t> Binary(size_t size) {
    std::vector<uint8_t> data(size);
    uint32_t x = 12345;
    for (uint8_t &b : data) {
        x = x * 1103515245 + 12345;
        b = static_cast<uint8_t>(x >> 16);
    }
    return data;
}

std::string AsText(const std::vector<uint8_t> &data) {
    return {data.begin(), data.end()};
}

// Reads a little-endian 32-bit value; the top byte is widened to uint32_t first because shifting a
// promoted int left by 24 could reach its sign bit.
uint32_t U32At(const std::vector<uint8_t> &bytes, uint64_t offset) {
    return bytes[offset] | bytes[offset + 1] << 8 | bytes[offset + 2] << 16 |
           uint32_t(bytes[offset + 3]) << 24;
}

// The text repeats, so deflate makes it smaller, which LayoutPointsAtEveryRecord relies on.
const std::string kText = "<FixedPage>hello hello hello hello hello hello hello</FixedPage>";

struct ZipShape {
    const char *label;
    ZipMethod method;
    bool zip64;
    bool dataDescriptors;
};

// Seven combinations of method, zip64 and data descriptors, each used to build the same three
// entries.
const ZipShape kShapes[] = {
    {"stored", ZipMethod::Stored, false, false},
    {"deflated", ZipMethod::Deflated, false, false},
    {"stored zip64", ZipMethod::Stored, true, false},
    {"deflated zip64", ZipMethod::Deflated, true, false},
    {"stored descriptors", ZipMethod::Stored, false, true},
    {"deflated descriptors", ZipMethod::Deflated, false, true},
    {"deflated zip64 descriptors", ZipMethod::Deflated, true, true},
};

// Each shape gets a short text, a larger binary blob and an empty entry, the edge case for sizes
// and CRC.
ZipArchive BuildShape(const ZipShape &shape, const std::vector<uint8_t> &binary) {
    ZipWriter zip;
    zip.SetZip64(shape.zip64);
    zip.SetDataDescriptors(shape.dataDescriptors);
    zip.Add("Documents/1/Pages/1.fpage", kText, shape.method);
    zip.Add("Resources/blob.bin", binary, shape.method);
    zip.Add("empty", std::string_view(), shape.method);
    return zip.Build();
}

} // namespace

// Every shape must pass unzip's own test and give back each entry byte for byte, with the empty
// entry as an empty string.
TEST(ZipWriter, ArchivesPassAnIndependentCheckAndExtractExactly) {
    const std::vector<uint8_t> binary = Binary(70000);
    for (const ZipShape &shape : kShapes) {
        SCOPED_TRACE(shape.label);
        TempArchive file(BuildShape(shape, binary));
        const ToolResult check = file.Test();
        EXPECT_EQ(check.exitCode, 0) << check.output;
        EXPECT_EQ(file.Extract("Documents/1/Pages/1.fpage"), kText);
        EXPECT_EQ(file.Extract("Resources/blob.bin"), AsText(binary));
        EXPECT_EQ(file.Extract("empty"), "");
    }
}

// Looks for lines in zipinfo -v output: the method, the extended local header flag that marks data
// descriptors, the zip64 extra field with ID 0x0001 whose 24 bytes hold three 8-byte values, and
// version 4.5, which the ZIP format requires for zip64.
TEST(ZipWriter, HeadersStateMethodDescriptorsAndZip64AsAsked) {
    const std::vector<uint8_t> binary = Binary(1000);
    for (const ZipShape &shape : kShapes) {
        SCOPED_TRACE(shape.label);
        TempArchive file(BuildShape(shape, binary));
        const std::string details = file.Details();
        const bool stored = shape.method == ZipMethod::Stored;
        EXPECT_NE(details.find(stored ? "compression method:                             none (stored)"
                                      : "compression method:                             deflated"),
                  std::string::npos);
        EXPECT_EQ(details.find("extended local header:                          yes") != std::string::npos,
                  shape.dataDescriptors);
        EXPECT_EQ(details.find("ID 0x0001 (PKWARE 64-bit sizes) and 24 data bytes") != std::string::npos,
                  shape.zip64);
        EXPECT_EQ(details.find("minimum software version required to extract:   4.5") != std::string::npos,
                  shape.zip64);
    }
}

// Each layout offset must land on the standard ZIP signature of its record: local header
// 0x04034b50, central header 0x02014b50, data descriptor 0x08074b50 and end record 0x06054b50.
TEST(ZipWriter, LayoutPointsAtEveryRecord) {
    for (bool zip64 : {false, true}) {
        SCOPED_TRACE(zip64 ? "zip64" : "plain");
        ZipWriter zip;
        zip.SetZip64(zip64);
        zip.SetDataDescriptors(true);
        zip.SetComment("a comment");
        zip.Add("a", kText, ZipMethod::Stored);
        zip.Add("b", kText, ZipMethod::Deflated);
        const ZipArchive archive = zip.Build();
        const ZipLayout &layout = archive.layout;

        ASSERT_EQ(layout.entries.size(), 2u);
        EXPECT_EQ(layout.IndexOf("b"), 1u);
        for (const ZipEntryLayout &e : layout.entries) {
            EXPECT_EQ(U32At(archive.bytes, e.localHeader), 0x04034b50u);
            EXPECT_EQ(U32At(archive.bytes, e.centralHeader), 0x02014b50u);
            EXPECT_EQ(U32At(archive.bytes, e.dataDescriptor), 0x08074b50u);
            // The descriptor follows the data with no gap, so its offset is the data start plus
            // the compressed size.
            EXPECT_EQ(e.dataDescriptor, e.data + e.compressedSize);
            EXPECT_EQ(e.uncompressedSize, kText.size());
        }
        const ZipEntryLayout &stored = layout.entries[0];
        // A stored entry's data is the raw text, so its first 5 bytes match kText.
        EXPECT_EQ(std::string(archive.bytes.begin() + stored.data, archive.bytes.begin() + stored.data + 5),
                  kText.substr(0, 5));
        EXPECT_LT(layout.entries[1].compressedSize, kText.size());
        // The central directory begins with the first entry's central header.
        EXPECT_EQ(layout.centralDirectory, layout.entries[0].centralHeader);
        EXPECT_EQ(layout.zip64, zip64);
        if (zip64) {
            EXPECT_EQ(U32At(archive.bytes, layout.zip64EndRecord), 0x06064b50u);
            EXPECT_EQ(U32At(archive.bytes, layout.zip64Locator), 0x07064b50u);
            // The zip64 locator is 20 bytes long and sits right before the end record.
            EXPECT_EQ(layout.zip64Locator + 20, layout.endRecord);
        }
        EXPECT_EQ(U32At(archive.bytes, layout.endRecord), 0x06054b50u);
        // The end record is 22 bytes plus the 9-byte comment "a comment", and nothing follows it,
        // so endRecord + 31 is the file size.
        EXPECT_EQ(layout.endRecord + 22 + 9, archive.bytes.size());
    }
}

// 65535 entries fill the end record's 16-bit count, and ZIP reserves that all-ones value to mean
// the real count is in the zip64 record, so the writer must switch to zip64 by itself. Names start
// at e0, so the last one is e65534.
TEST(ZipWriter, TooManyEntriesForTheEndRecordSwitchToZip64) {
    ZipWriter zip;
    for (int i = 0; i < 0xFFFF; ++i)
        zip.Add("e" + std::to_string(i), std::string_view(), ZipMethod::Stored);
    const ZipArchive archive = zip.Build();
    EXPECT_TRUE(archive.layout.zip64);
    TempArchive file(archive);
    EXPECT_EQ(file.Test().exitCode, 0);
    const std::vector<std::string> names = file.Names();
    ASSERT_EQ(names.size(), 0xFFFFu);
    EXPECT_EQ(names.back(), "e65534");
}

// A comment set after Add still reaches the archive; unzip -z prints it.
TEST(ZipWriter, CommentFollowsTheEndRecord) {
    ZipWriter zip;
    zip.Add("a", kText);
    zip.SetComment("made for a test");
    TempArchive file(zip.Build());
    EXPECT_EQ(RunShell("unzip -z " + Quoted(file.Path())).output.find("made for a test") != std::string::npos,
              true);
}

// The file must hold exactly archive.bytes, with nothing added or changed.
TEST(ZipWriter, WriteToStoresTheBuiltBytes) {
    ZipWriter zip;
    zip.Add("a", kText);
    const ZipArchive archive = zip.Build();
    TempArchive file(archive);
    EXPECT_EQ(ReadFileBytes(file.Path()), AsText(archive.bytes));
}

// Central sizes are checked by field below: unzip takes sizes from the local header.
TEST(ZipDamage, EachDamageBreaksTheArchive) {
    // Each case patches one field of a two-entry archive (a stored, b deflated). unzip's test must
    // pass before the patch and fail after it, which shows the helper hits a field that matters;
    // the zip64 cases repeat a patch on the zip64 layout.
    struct Case {
        const char *label;
        bool zip64;
        std::function<void(ZipArchive &)> damage;
    };
    const Case cases[] = {
        {"local signature", false, [](ZipArchive &a) { SetLocalHeaderSignature(a, 1, 0x04034b51); }},
        {"central signature", false, [](ZipArchive &a) { SetCentralHeaderSignature(a, 0, 0); }},
        {"end record signature", false, [](ZipArchive &a) { SetEndRecordSignature(a, 0x06054b51); }},
        {"crc", false, [](ZipArchive &a) { SetCrc(a, 1, 0xDEADBEEF); }},
        {"crc zip64", true, [](ZipArchive &a) { SetCrc(a, 1, 0xDEADBEEF); }},
        {"method 12", false, [](ZipArchive &a) { SetMethod(a, 0, 12); }},
        {"local offset", false, [](ZipArchive &a) { SetCentralLocalHeaderOffset(a, 1, 7); }},
        {"local offset zip64", true, [](ZipArchive &a) { SetCentralLocalHeaderOffset(a, 1, 7); }},
        {"directory offset", false, [](ZipArchive &a) { SetCentralDirectoryOffset(a, 3); }},
        {"directory offset zip64", true, [](ZipArchive &a) { SetCentralDirectoryOffset(a, 3); }},
        {"entry count", false, [](ZipArchive &a) { SetEntryCount(a, 5); }},
        {"entry count zip64", true, [](ZipArchive &a) { SetEntryCount(a, 5); }},
        {"zip64 end record signature", true, [](ZipArchive &a) { SetZip64EndRecordSignature(a, 0); }},
        {"zip64 end record offset", true, [](ZipArchive &a) { SetZip64EndRecordOffset(a, 1u << 20); }},
        {"truncated in data", false, [](ZipArchive &a) { Truncate(a, a.layout.entries[1].data + 10); }},
    };
    const std::vector<uint8_t> binary = Binary(5000);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // Each case builds a fresh archive, so no damage carries over into the next case.
        ZipWriter zip;
        zip.SetZip64(c.zip64);
        zip.Add("a", kText, ZipMethod::Stored);
        zip.Add("b", binary, ZipMethod::Deflated);
        ZipArchive archive = zip.Build();
        // The undamaged archive must pass first; otherwise a failure after the patch would prove
        // nothing.
        ASSERT_EQ(TempArchive(archive).Test().exitCode, 0);
        c.damage(archive);
        EXPECT_NE(TempArchive(archive).Test().exitCode, 0);
    }
}

// The central sizes are read back through zipinfo -v because extraction does not use them; in the
// zip64 layout the same helper must still write where zipinfo reads.
TEST(ZipDamage, CentralSizesLandInTheFieldsAToolReads) {
    for (bool zip64 : {false, true}) {
        SCOPED_TRACE(zip64 ? "zip64" : "plain");
        ZipWriter zip;
        zip.SetZip64(zip64);
        zip.Add("a", kText, ZipMethod::Stored);
        ZipArchive archive = zip.Build();
        SetCentralSizes(archive, 0, 1234, 98765);
        const std::string details = TempArchive(archive).Details();
        EXPECT_NE(details.find("compressed size:                                1234 bytes"),
                  std::string::npos);
        EXPECT_NE(details.find("uncompressed size:                              98765 bytes"),
                  std::string::npos);
    }
}

// The patch helpers refuse what they cannot do: a 4-byte write that starts 3 bytes from the end
// runs past the archive, this plain archive has no zip64 locator, and a size of 2^32 does not fit
// its 32-bit fields.
TEST(ZipDamage, PatchesOutsideTheArchiveAreRefused) {
    ZipWriter zip;
    zip.Add("a", kText);
    ZipArchive archive = zip.Build();
    EXPECT_THROW(PatchU32(archive, archive.bytes.size() - 3, 0), std::out_of_range);
    EXPECT_THROW(SetZip64LocatorSignature(archive, 0), std::logic_error);
    EXPECT_THROW(SetCentralSizes(archive, 0, 1ull << 32, 1), std::logic_error);
}

// A part split into n pieces is stored as entries named part/[i].piece, with the last named
// [n-1].last.piece, and the leading slash is dropped. Joining the pieces in order gives back the
// data; 10001 bytes do not divide evenly by 3 or 7, so uneven pieces are covered too.
TEST(XPSPackageBuilder, PiecesJoinBackIntoThePart) {
    const std::vector<uint8_t> data = Binary(10001);
    for (int pieces : {1, 3, 7}) {
        SCOPED_TRACE(pieces);
        XPSPackageBuilder builder;
        builder.AddPart("/Documents/1/Pages/1.fpage", data, {ZipMethod::Deflated, pieces});
        TempArchive file(builder.Build());
        ASSERT_EQ(file.Test().exitCode, 0);

        std::vector<std::string> expected;
        std::string joined;
        for (int i = 0; i < pieces; ++i) {
            const std::string name = "Documents/1/Pages/1.fpage/[" + std::to_string(i) + "]." +
                                     (i + 1 == pieces ? "last.piece" : "piece");
            expected.push_back(name);
            joined += file.Extract(name);
        }
        EXPECT_EQ(file.Names(), expected);
        EXPECT_EQ(joined, AsText(data));
    }
}

// Two bytes in four pieces leave some pieces empty, yet all four are written and still join to ab.
TEST(XPSPackageBuilder, MorePiecesThanBytesGivesEmptyPieces) {
    XPSPackageBuilder builder;
    builder.AddPart("/p", "ab", {ZipMethod::Stored, 4});
    TempArchive file(builder.Build());
    EXPECT_EQ(file.Test().exitCode, 0);
    EXPECT_EQ(file.Names().size(), 4u);
    EXPECT_EQ(file.Extract("p/[0].piece") + file.Extract("p/[1].piece") + file.Extract("p/[2].piece") +
                  file.Extract("p/[3].last.piece"),
              "ab");
}

// The third option lists piece indexes to leave out, and the other pieces keep their numbers. So a
// keeps [0] and [2], and b, whose left-out piece is its last, keeps only [0].
TEST(XPSPackageBuilder, MissingPiecesAreLeftOut) {
    XPSPackageBuilder builder;
    builder.AddPart("/a", kText, {ZipMethod::Deflated, 3, {1}});
    builder.AddPart("/b", kText, {ZipMethod::Deflated, 2, {1}});
    TempArchive file(builder.Build());
    EXPECT_EQ(file.Names(), (std::vector<std::string>{"a/[0].piece", "a/[2].last.piece", "b/[0].piece"}));
}

// AsAdded keeps each part's pieces together. Interleaved takes one piece of each part in turn: a0,
// b, c0 in the first round, a1, c1 in the second, and a2 to finish. Shuffled gives a permutation
// fixed by its seed: seed 7 gives the same list twice, and at least one of seeds 1 to 4 changes
// the order.
TEST(XPSPackageBuilder, EntryOrders) {
    const auto names = [](XPSEntryOrder order, uint32_t seed) {
        XPSPackageBuilder builder;
        builder.AddPart("/a", kText, {ZipMethod::Deflated, 3});
        builder.AddPart("/b", kText);
        builder.AddPart("/c", kText, {ZipMethod::Stored, 2});
        builder.SetEntryOrder(order, seed);
        std::vector<std::string> list;
        for (const ZipEntryLayout &e : builder.Build().layout.entries)
            list.push_back(e.name);
        return list;
    };
    const std::vector<std::string> asAdded{"a/[0].piece", "a/[1].piece", "a/[2].last.piece",
                                           "b",           "c/[0].piece", "c/[1].last.piece"};
    EXPECT_EQ(names(XPSEntryOrder::AsAdded, 1), asAdded);
    EXPECT_EQ(names(XPSEntryOrder::Interleaved, 1),
              (std::vector<std::string>{"a/[0].piece", "b", "c/[0].piece", "a/[1].piece", "c/[1].last.piece",
                                        "a/[2].last.piece"}));

    const std::vector<std::string> shuffled = names(XPSEntryOrder::Shuffled, 7);
    EXPECT_EQ(names(XPSEntryOrder::Shuffled, 7), shuffled);
    EXPECT_TRUE(std::is_permutation(shuffled.begin(), shuffled.end(), asAdded.begin(), asAdded.end()));
    bool anyDiffers = false;
    for (uint32_t seed = 1; seed <= 4; ++seed)
        anyDiffers = anyDiffers || names(XPSEntryOrder::Shuffled, seed) != asAdded;
    EXPECT_TRUE(anyDiffers);
}

// Names are not merged: an exact repeat and a name that differs only in case each become their own
// entry.
TEST(XPSPackageBuilder, DuplicateNamesMakeTwoEntries) {
    XPSPackageBuilder builder;
    builder.AddPart("/Dup.xml", "one");
    builder.AddPart("/dup.XML", "two");
    builder.AddPart("/Dup.xml", "three");
    TempArchive file(builder.Build());
    EXPECT_EQ(file.Names(), (std::vector<std::string>{"Dup.xml", "dup.XML", "Dup.xml"}));
}

// For both flavours the minimal document gives these parts in this order. Its root relationship
// names the flavour's fixed representation type, and every XML part passes xmllint.
TEST(XPSPackageBuilder, MinimalDocumentLinksEveryPartForBothFlavours) {
    for (XPSFlavor flavor : {XPSFlavor::XPS, XPSFlavor::OpenXPS}) {
        SCOPED_TRACE(flavor == XPSFlavor::XPS ? "XPS" : "OpenXPS");
        XPSDocumentParts document;
        document.flavor = flavor;
        std::vector<XPSPageParts> &pages = document.documents.emplace_back().pages;
        // The first page has the default size, which shows as 816 by 1056 in its PageContent; the
        // second asks for 500 by 600, which is written into its own markup.
        pages = {XPSPackageBuilder::FixedPage(flavor, ""),
                 XPSPackageBuilder::FixedPage(flavor, "<Canvas/>", "500", "600")};
        XPSPackageBuilder builder;
        builder.AddDocument(document);
        builder.AddPart("/Resources/font.odttf", Binary(300), ZipMethod::Stored);
        TempArchive file(builder.Build());
        ASSERT_EQ(file.Test().exitCode, 0);

        EXPECT_EQ(file.Names(), (std::vector<std::string>{
                                    "[Content_Types].xml", "_rels/.rels", "FixedDocumentSequence.fdseq",
                                    "Documents/1/FixedDocument.fdoc", "Documents/1/Pages/1.fpage",
                                    "Documents/1/Pages/2.fpage", "Resources/font.odttf"}));
        const std::string ns(XPSPackageBuilder::Namespace(flavor));
        const std::string rels = file.Extract("_rels/.rels");
        EXPECT_NE(rels.find("Type=\"" + std::string(XPSPackageBuilder::FixedRepresentationType(flavor)) +
                            "\" Target=\"/FixedDocumentSequence.fdseq\""),
                  std::string::npos);
        const std::string fdseq = file.Extract("FixedDocumentSequence.fdseq");
        EXPECT_NE(fdseq.find("xmlns=\"" + ns + "\""), std::string::npos);
        EXPECT_NE(fdseq.find("<DocumentReference Source=\"/Documents/1/FixedDocument.fdoc\"/>"),
                  std::string::npos);
        const std::string fdoc = file.Extract("Documents/1/FixedDocument.fdoc");
        EXPECT_NE(fdoc.find("<PageContent Source=\"Pages/1.fpage\" Width=\"816\" Height=\"1056\"/>"),
                  std::string::npos);
        EXPECT_NE(fdoc.find("<PageContent Source=\"Pages/2.fpage\""), std::string::npos);
        EXPECT_EQ(file.Extract("Documents/1/Pages/2.fpage"), *pages[1].markup);
        EXPECT_NE(pages[1].markup->find("Width=\"500\" Height=\"600\""), std::string::npos);

        const std::string types = file.Extract("[Content_Types].xml");
        // Every extension in the package needs a Default content type, including the binary
        // font's.
        for (const char *ext : {"rels", "fdseq", "fdoc", "fpage", "odttf"})
            EXPECT_NE(types.find("<Default Extension=\"" + std::string(ext) + "\""), std::string::npos)
                << ext;

        // The font is binary, so only the XML parts are piped from unzip into xmllint.
        for (const std::string &part : file.Names()) {
            if (part == "Resources/font.odttf")
                continue;
            const ToolResult lint = RunShell(file.ExtractCommand(part) + " | xmllint --noout -");
            EXPECT_EQ(lint.exitCode, 0) << part << lint.output;
        }
    }
}

// AddDocument's options reach every part it writes: each part is split into two stored pieces,
// which the part lambda joins back together. Clearing pageWidth drops Width from PageContent. Core
// properties get a root relationship and an Override content type, and the structure part is
// linked from the fixed document's own relationships part.
TEST(XPSPackageBuilder, OptionalDocumentPartsGetTheirRelationships) {
    XPSDocumentParts document;
    document.flavor = XPSFlavor::OpenXPS;
    XPSFixedDocumentParts &fixed = document.documents.emplace_back();
    fixed.pages = {XPSPackageBuilder::FixedPage(document.flavor, "")};
    fixed.pageWidth.clear();
    document.coreProperties = "<coreProperties/>";
    fixed.documentStructure = "<DocumentStructure/>";
    XPSPackageBuilder builder;
    builder.AddDocument(document, {ZipMethod::Stored, 2});
    TempArchive file(builder.Build());
    ASSERT_EQ(file.Test().exitCode, 0);

    const auto part = [&](const std::string &name) {
        return file.Extract(name + "/[0].piece") + file.Extract(name + "/[1].last.piece");
    };
    EXPECT_NE(part("_rels/.rels")
                  .find("Type=\"" + std::string(XPSPackageBuilder::kCorePropertiesType) +
                        "\" Target=\"/docProps/core.xml\""),
              std::string::npos);
    EXPECT_NE(part("Documents/1/_rels/FixedDocument.fdoc.rels")
                  .find("Type=\"http://schemas.openxps.org/oxps/v1.0/documentstructure\" "
                        "Target=\"/Documents/1/Structure/DocStructure.struct\""),
              std::string::npos);
    EXPECT_EQ(part("Documents/1/Structure/DocStructure.struct"), "<DocumentStructure/>");
    EXPECT_EQ(part("docProps/core.xml"), "<coreProperties/>");
    EXPECT_NE(part("Documents/1/FixedDocument.fdoc")
                  .find("<PageContent Source=\"Pages/1.fpage\" Height=\"1056\"/>"),
              std::string::npos);
    EXPECT_NE(file.Extract("[Content_Types].xml")
                  .find("<Override PartName=\"/docProps/core.xml\" "
                        "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>"),
              std::string::npos);
}

// Package builds the whole archive in one call. Per-page width and height override the document's,
// and an empty height leaves that attribute out. Link targets become LinkTarget children of
// PageContent. A page with no markup gets a PageContent but no part, as the missing
// Documents/2/Pages/1.fpage shows, while empty markup still gives an empty part.
TEST(XPSPackageBuilder, PackageLaysOutEachFixedDocumentWithItsPagesAndResources) {
    XPSDocumentParts document;
    document.flavor = XPSFlavor::OpenXPS;
    XPSFixedDocumentParts &first = document.documents.emplace_back();
    first.pages.emplace_back(XPSPackageBuilder::FixedPage(document.flavor, ""),
                             std::vector<std::string>{"Intro", "Top"});
    XPSPageParts &wide = first.pages.emplace_back(XPSPackageBuilder::FixedPage(document.flavor, "<Canvas/>"));
    wide.width = "900";
    wide.height = "";
    XPSFixedDocumentParts &second = document.documents.emplace_back();
    second.pageWidth = "50";
    second.pageHeight = "60";
    second.pages.emplace_back();
    second.pages.emplace_back("");
    // An empty structure still gets its part and relationship, and the relative structureTarget is
    // written into the relationship as given.
    second.documentStructure = "";
    second.structureTarget = "Structure/DocStructure.struct";
    document.resources = {{"/Resources/a.dict", "<ResourceDictionary/>"}};
    TempArchive file(XPSPackageBuilder::Package(document));
    ASSERT_EQ(file.Test().exitCode, 0);

    EXPECT_EQ(file.Names(),
              (std::vector<std::string>{"[Content_Types].xml", "_rels/.rels", "FixedDocumentSequence.fdseq",
                                        "Documents/1/FixedDocument.fdoc", "Documents/1/Pages/1.fpage",
                                        "Documents/1/Pages/2.fpage", "Documents/2/FixedDocument.fdoc",
                                        "Documents/2/_rels/FixedDocument.fdoc.rels",
                                        "Documents/2/Structure/DocStructure.struct",
                                        "Documents/2/Pages/2.fpage", "Resources/a.dict"}));
    struct Case {
        const char *part;
        std::string expected;
    };
    const Case cases[] = {
        {"FixedDocumentSequence.fdseq", "<DocumentReference Source=\"/Documents/1/FixedDocument.fdoc\"/>"
                                        "<DocumentReference Source=\"/Documents/2/FixedDocument.fdoc\"/>"},
        {"Documents/1/FixedDocument.fdoc",
         "<PageContent Source=\"Pages/1.fpage\" Width=\"816\" Height=\"1056\"><PageContent.LinkTargets>"
         "<LinkTarget Name=\"Intro\"/><LinkTarget Name=\"Top\"/></PageContent.LinkTargets></PageContent>"},
        {"Documents/1/FixedDocument.fdoc", "<PageContent Source=\"Pages/2.fpage\" Width=\"900\"/>"},
        {"Documents/2/FixedDocument.fdoc",
         "<PageContent Source=\"Pages/1.fpage\" Width=\"50\" Height=\"60\"/>"},
        {"Documents/2/_rels/FixedDocument.fdoc.rels",
         "Type=\"http://schemas.openxps.org/oxps/v1.0/documentstructure\" "
         "Target=\"Structure/DocStructure.struct\""},
        {"Resources/a.dict", "<ResourceDictionary/>"},
    };
    for (const Case &c : cases)
        EXPECT_NE(file.Extract(c.part).find(c.expected), std::string::npos) << c.part << ": " << c.expected;
    EXPECT_EQ(file.Extract("Documents/2/Structure/DocStructure.struct"), "");
    EXPECT_EQ(file.Extract("Documents/2/Pages/2.fpage"), "");
    // Index 0 names the same part as kDocumentPart.
    EXPECT_EQ(XPSPackageBuilder::DocumentPartName(0), XPSPackageBuilder::kDocumentPart);
}

// The builder's zip64, descriptor and comment settings carry through to the archive: the first
// entry gets a data descriptor at a nonzero offset, and unzip -z shows the comment.
TEST(XPSPackageBuilder, PackageOptionsReachTheArchive) {
    XPSPackageBuilder builder;
    XPSDocumentParts document;
    document.documents.emplace_back().pages = {XPSPackageBuilder::FixedPage(XPSFlavor::XPS, "")};
    builder.AddDocument(document);
    builder.SetZip64(true);
    builder.SetDataDescriptors(true);
    builder.SetComment("note");
    const ZipArchive archive = builder.Build();
    EXPECT_TRUE(archive.layout.zip64);
    EXPECT_NE(archive.layout.entries[0].dataDescriptor, 0u);
    TempArchive file(archive);
    EXPECT_EQ(file.Test().exitCode, 0);
    EXPECT_NE(RunShell("unzip -z " + Quoted(file.Path())).output.find("note"), std::string::npos);
}
