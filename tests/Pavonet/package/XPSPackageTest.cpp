/*
 * Exercises the ZIP reader behind XPSPackage. Archives are built with XPSPackageBuilder or
 * ZipWriter, or byte by byte, and some are damaged through their recorded layout; each is then
 * wrapped in a MemoryPackage or written to a scratch file. Every test keeps the same order of
 * calls: attach a stream, load the directory with FindZipEndOfCentralDirectory, then look parts up
 * by name with ReadXPSPart or XPSPartExists. The tests check part bytes, entry counts, thrown
 * codes and the exact text printed to stdout. The table-driven and exhaustive cases require
 * damaged input to end only in the original bytes or in a code from kArchiveCodes.
 */
#include "package/XPSPackage.h"
#include "package/XPSPackageInternal.h"

#include "CapturedCall.h"
#include "ScratchFile.h"
#include "XException.h"
#include "XPSPackageBuilder.h"
#include "ZipDamage.h"
#include "ZipReaderCodes.h"
#include "stream/XFileStream.h"
#include "stream/XMemoryStream.h"
#include "stream/ZipWriter.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Codes a damaged archive may end in; anything else (or a crash) is a fault.
const std::set<int> kArchiveCodes = ZipReaderCodes();

// A package over archive bytes held in memory.
struct MemoryPackage {
    // `bytes` is declared before `package`, so it is filled before SetStream receives its address,
    // and it is destroyed only after the package and its stream are gone.
    explicit MemoryPackage(std::vector<uint8_t> archive) : bytes(std::move(archive)) {
        package.SetStream(std::make_unique<XMemoryStream>(bytes.data(), static_cast<int64_t>(bytes.size())));
    }

    std::vector<uint8_t> bytes;
    XPSPackage package;
};

// Copies exactly `length` bytes, so the 0 byte the reader appends is left out and any embedded
// zeros are kept; a missing part throws out of here.
std::string ReadText(XPSPackage &package, std::string_view partName) {
    const auto part = ReadXPSPart(package, partName, XPSPartKind::Markup);
    return std::string(reinterpret_cast<const char *>(part->data.get()), static_cast<size_t>(part->length));
}

// Opens the archive; returns 0 or the code the directory read threw.
int Open(MemoryPackage &memory) {
    // No stream is attached here, because MemoryPackage has already done that; a stream without an
    // end record still gives 0.
    return ThrownCode([&] { FindZipEndOfCentralDirectory(memory.package); });
}

std::string Repeated(std::string_view text, size_t times) {
    std::string out;
    for (size_t i = 0; i < times; ++i)
        out += text;
    return out;
}

// A linear congruential generator that keeps only the top byte of each state, because the low bits
// of such a generator repeat with short periods. A given seed gives the same bytes on every run,
// so failures reproduce.
std::vector<uint8_t> PseudoRandomBytes(size_t count, uint32_t seed) {
    std::vector<uint8_t> bytes(count);
    for (uint8_t &b : bytes) {
        seed = seed * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(seed >> 24);
    }
    return bytes;
}

// 200 paths of 28 bytes each give 5,600 bytes of repetitive markup, which deflates well and is
// long enough to split into many pieces.
const std::string kPageMarkup = "<FixedPage Width=\"816\" Height=\"1056\">" +
                                Repeated("<Path Data=\"M 0,0 L 10,10\"/>", 200) + "</FixedPage>";

} // namespace

TEST(ZipReader, StoredAndDeflatedPartsReadBackFromAFile) {
    XPSPackageBuilder builder;
    builder.AddPart("/stored.xml", "<a>stored</a>", XPSPartOptions(ZipMethod::Stored));
    builder.AddPart("/Pages/1.fpage", kPageMarkup, XPSPartOptions(ZipMethod::Deflated));
    ScratchFile file("package.xps");
    builder.WriteTo(file.Path());

    XPSPackage package;
    // The file opener must succeed first; FindZipEndOfCentralDirectory then reads the directory
    // through the stream that opener attached.
    ASSERT_TRUE(OpenXPSPackageFile(package, file.Path().c_str()));
    FindZipEndOfCentralDirectory(package);
    EXPECT_EQ(package.entryCount, 2);

    const auto part = ReadXPSPart(package, "/Pages/1.fpage", XPSPartKind::Markup);
    EXPECT_EQ(part->name, "/Pages/1.fpage");
    ASSERT_EQ(part->length, static_cast<int64_t>(kPageMarkup.size()));
    // A std::string built from the raw pointer stops at the first 0 byte, so this checks that the
    // terminator comes right after the markup.
    EXPECT_EQ(std::string(reinterpret_cast<char *>(part->data.get())), kPageMarkup);
    EXPECT_EQ(ReadText(package, "/stored.xml"), "<a>stored</a>");
    EXPECT_EQ(ReadText(package, "/Pages/1.fpage"), kPageMarkup);
}

TEST(ZipReader, MissingFileFailsWithMinus101) {
    XPSPackage package;
    // The code is thrown rather than returned as false.
    EXPECT_EQ(ThrownCode([&] { OpenXPSPackageFile(package, "/nonexistent/folder/file.xps"); }),
              kStreamCannotOpenFile);
}

// The further openers return what opening the file returns, and open the same archive.
TEST(ZipReader, EveryOpenerOpensTheFileAndReportsTheOpen) {
    XPSPackageBuilder builder;
    builder.AddPart("/a.xml", "opened");
    // The byte 0xFF is not valid UTF-8, so each opener must pass the name to the file system
    // unchanged for the open to succeed.
    ScratchFile file("package \xff name.xps");
    builder.WriteTo(file.Path());
    // Three entry points, taking a C string, a string_view and a filesystem::path, which must all
    // behave alike.
    const std::function<bool(XPSPackage &, const std::string &)> openers[] = {
        [](XPSPackage &p, const std::string &path) { return OpenXPSPackageFile(p, path.c_str()); },
        [](XPSPackage &p, const std::string &path) { return OpenXPSPackageFile(p, std::string_view(path)); },
        [](XPSPackage &p, const std::string &path) {
            return OpenXPSPackagePath(p, std::filesystem::path(path));
        },
    };
    for (size_t i = 0; i < std::size(openers); ++i) {
        SCOPED_TRACE(i);
        XPSPackage package;
        ASSERT_TRUE(openers[i](package, file.Path()));
        FindZipEndOfCentralDirectory(package);
        EXPECT_EQ(ReadText(package, "/a.xml"), "opened");

        XPSPackage missing;
        // A failed open leaves the package with no stream at all.
        EXPECT_EQ(ThrownCode([&] { openers[i](missing, file.Path() + ".absent"); }), kStreamCannotOpenFile);
        EXPECT_EQ(missing.stream, nullptr);
    }
    // A name cut at a NUL would be another file's: refused.
    XPSPackage package;
    // Cut at the embedded NUL, this name would be the existing file and would open; only refusing
    // it gives kStreamCannotOpenFile.
    const std::string withNul = file.Path() + std::string(1, '\0') + "x";
    EXPECT_EQ(ThrownCode([&] { OpenXPSPackageFile(package, std::string_view(withNul)); }),
              kStreamCannotOpenFile);
    EXPECT_EQ(ThrownCode([&] { OpenXPSPackagePath(package, std::filesystem::path(withNul)); }),
              kStreamCannotOpenFile);
    EXPECT_EQ(package.stream, nullptr);
}

// Resetting gives the state of a new record; clearing the directory, or adopting another stream, leaves no
// entry of the old archive behind.
TEST(ZipReader, ResetAndClearLeaveNoEntryOfTheOldArchive) {
    XPSPackageBuilder first;
    first.AddPart("/a.xml", "first");
    first.AddPart("/b.xml", "first too");
    MemoryPackage memory(first.Build().bytes);
    ASSERT_EQ(Open(memory), 0);
    ASSERT_EQ(memory.package.entryCount, 2);

    // Clearing drops the entries but keeps the stream, which is why the second Open can rebuild
    // the same directory.
    ClearXPSPackageDirectory(memory.package);
    EXPECT_EQ(memory.package.entryCount, 0);
    EXPECT_TRUE(memory.package.entries.empty());
    EXPECT_FALSE(XPSPartExists(memory.package, "/a.xml"));
    ASSERT_NE(memory.package.stream, nullptr);
    ASSERT_EQ(Open(memory), 0); // the stream is kept: the directory reads again
    EXPECT_EQ(ReadText(memory.package, "/b.xml"), "first too");

    // A stream without an end record has no entries, not the previous archive's.
    const std::vector<uint8_t> noArchive(600, 'x');
    memory.package.SetStream(
        std::make_unique<XMemoryStream>(noArchive.data(), static_cast<int64_t>(noArchive.size())));
    ASSERT_EQ(Open(memory), 0);
    EXPECT_EQ(memory.package.entryCount, 0);
    EXPECT_FALSE(XPSPartExists(memory.package, "/a.xml"));

    ASSERT_EQ(Open(memory), 0);
    // A nonzero `reserved` shows that Reset zeroes it as well as dropping the stream and setting
    // archiveSize to -1.
    memory.package.reserved = 7;
    ResetXPSPackage(memory.package);
    EXPECT_EQ(memory.package.stream, nullptr);
    EXPECT_EQ(memory.package.entryCount, 0);
    EXPECT_TRUE(memory.package.entries.empty());
    EXPECT_EQ(memory.package.reserved, 0u);
    EXPECT_EQ(memory.package.archiveSize, -1);
}

TEST(ZipReader, PartDataEndsWithAZeroByteAlsoWhenEmpty) {
    for (ZipMethod method : {ZipMethod::Stored, ZipMethod::Deflated}) {
        XPSPackageBuilder builder;
        builder.AddPart("/empty", "", XPSPartOptions(method));
        MemoryPackage memory(builder.Build().bytes);
        ASSERT_EQ(Open(memory), 0);
        const auto part = ReadXPSPart(memory.package, "/empty", XPSPartKind::Markup);
        EXPECT_EQ(part->length, 0);
        // Even an empty part gets a buffer, holding just the 0 byte, so data[length] can be read.
        ASSERT_NE(part->data, nullptr);
        EXPECT_EQ(part->data[0], 0);
    }
}

TEST(ZipReader, Zip64RecordsGiveTheCountAndOffset) {
    XPSPackageBuilder builder;
    builder.SetZip64(true);
    builder.AddPart("/a.xml", "first", XPSPartOptions(ZipMethod::Stored));
    builder.AddPart("/b.xml", kPageMarkup);
    builder.AddPart("/c.xml", "third", XPSPartOptions(ZipMethod::Stored, 2));
    const ZipArchive archive = builder.Build();
    // Guards that the builder really wrote ZIP64 records; otherwise the test would pass on plain
    // ones.
    ASSERT_TRUE(archive.layout.zip64);

    MemoryPackage memory(archive.bytes);
    ASSERT_EQ(Open(memory), 0);
    // /c.xml is split into 2 pieces, so three parts give 1 + 1 + 2 = 4 directory entries.
    EXPECT_EQ(memory.package.entryCount, 4);
    EXPECT_EQ(ReadText(memory.package, "/a.xml"), "first");
    EXPECT_EQ(ReadText(memory.package, "/b.xml"), kPageMarkup);
    EXPECT_EQ(ReadText(memory.package, "/c.xml"), "third");
}

TEST(ZipReader, DataDescriptorsLeaveTheDirectorySizesInCharge) {
    XPSPackageBuilder builder;
    // With data descriptors the sizes follow each entry's data, and the parts must still read
    // using the sizes in the central directory.
    builder.SetDataDescriptors(true);
    builder.AddPart("/a.xml", "described", XPSPartOptions(ZipMethod::Stored));
    builder.AddPart("/b.xml", kPageMarkup);
    MemoryPackage memory(builder.Build().bytes);
    ASSERT_EQ(Open(memory), 0);
    EXPECT_EQ(ReadText(memory.package, "/a.xml"), "described");
    EXPECT_EQ(ReadText(memory.package, "/b.xml"), kPageMarkup);
}

namespace {

// A one-entry stored archive written byte by byte, for central-directory extra fields that the
// archive writer does not make.
struct RawEntry {
    // The *32 fields go only into the central header, while the local header always records the
    // true size of `data`, so only the directory can be made to disagree.
    std::string name = "a.txt";
    std::string data = "hello";
    uint32_t compressed32 = 5;
    uint32_t uncompressed32 = 5;
    uint32_t offset32 = 0;
    // Bytes placed after the name in the central header, as its extra-field block.
    std::vector<uint8_t> centralExtra;
};

// Little-endian, as ZIP requires, keeping only the low 16 bits of `v`.
void Put16(std::vector<uint8_t> &out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t> &out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}
void Put64(std::vector<uint8_t> &out, uint64_t v) {
    Put32(out, static_cast<uint32_t>(v));
    Put32(out, static_cast<uint32_t>(v >> 32));
}

// Builds, following the ZIP format, a local header (version 20, no flags, method 0 for stored,
// zero time and date) with the name and data, then one central header with versions 45, then the
// end record. The CRC-32 is computed by zlib over `data` and written into both headers.
std::vector<uint8_t> RawArchive(const RawEntry &e) {
    const uint32_t crc = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef *>(e.data.data()), static_cast<uInt>(e.data.size())));
    std::vector<uint8_t> out;
    Put32(out, 0x04034b50);
    Put16(out, 20);
    Put16(out, 0);
    Put16(out, 0);
    Put32(out, 0);
    Put32(out, crc);
    Put32(out, static_cast<uint32_t>(e.data.size()));
    Put32(out, static_cast<uint32_t>(e.data.size()));
    Put16(out, static_cast<uint32_t>(e.name.size()));
    Put16(out, 0);
    out.insert(out.end(), e.name.begin(), e.name.end());
    out.insert(out.end(), e.data.begin(), e.data.end());

    // The central directory starts where the data ends; this offset and the size computed below go
    // into the end record.
    const uint32_t directory = static_cast<uint32_t>(out.size());
    Put32(out, 0x02014b50);
    Put16(out, 45);
    Put16(out, 45);
    Put16(out, 0);
    Put16(out, 0);
    // Time and date, written as one zero 32-bit word.
    Put32(out, 0);
    Put32(out, crc);
    Put32(out, e.compressed32);
    Put32(out, e.uncompressed32);
    Put16(out, static_cast<uint32_t>(e.name.size()));
    Put16(out, static_cast<uint32_t>(e.centralExtra.size()));
    // File comment length, disk number start and internal attributes, followed by the 32-bit
    // external attributes.
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, 0);
    Put32(out, 0);
    Put32(out, e.offset32);
    out.insert(out.end(), e.name.begin(), e.name.end());
    out.insert(out.end(), e.centralExtra.begin(), e.centralExtra.end());
    const uint32_t directorySize = static_cast<uint32_t>(out.size()) - directory;

    Put32(out, 0x06054b50);
    // The two 16-bit disk numbers as one zero word, then 1 entry on this disk and 1 in total.
    Put32(out, 0);
    Put16(out, 1);
    Put16(out, 1);
    Put32(out, directorySize);
    Put32(out, directory);
    // No archive comment, so the end record is the last 22 bytes of the archive.
    Put16(out, 0);
    return out;
}

// The archive of `entry` opens, and its one entry is the 5 stored bytes "hello" at offset 0.
void ExpectOneHelloEntryAtTheStart(const RawEntry &entry) {
    // Sizes and offset are all checked, so a value taken from the extra field must be the 5 or 0
    // written there.
    MemoryPackage memory(RawArchive(entry));
    ASSERT_EQ(Open(memory), 0);
    ASSERT_EQ(memory.package.entryCount, 1);
    EXPECT_EQ(memory.package.entries[0].uncompressedSize, 5);
    EXPECT_EQ(memory.package.entries[0].compressedSize, 5);
    EXPECT_EQ(memory.package.entries[0].localHeaderOffset, 0);
    EXPECT_EQ(ReadText(memory.package, "a.txt"), "hello");
    EXPECT_EQ(ReadText(memory.package, "/a.txt"), "hello");
}

} // namespace

TEST(ZipReader, ShortZip64FieldHoldsOnlyTheValuesMarkedWide) {
    // The compressed size and the offset are 0xFFFFFFFF in the header, so the field holds those two
    // values in that order; a second field claiming more bytes than the block holds is cut at its end.
    RawEntry entry;
    entry.compressed32 = 0xFFFFFFFF;
    entry.offset32 = 0xFFFFFFFF;
    // Extra field id 1 with length 16 holds two 64-bit values, the compressed size 5 and then the
    // offset 0; the uncompressed size stays the 5 in the header.
    Put16(entry.centralExtra, 1);
    Put16(entry.centralExtra, 16);
    Put64(entry.centralExtra, 5);
    Put64(entry.centralExtra, 0);
    // This second field claims 65,535 bytes while only 4 follow it.
    Put16(entry.centralExtra, 0x5455);
    Put16(entry.centralExtra, 0xFFFF);
    Put32(entry.centralExtra, 0);

    ExpectOneHelloEntryAtTheStart(entry);
}

TEST(ZipReader, Zip64FieldClaimingMoreThanTheBlockIsCutAtItsEnd) {
    RawEntry entry;
    entry.uncompressed32 = 0xFFFFFFFF;
    // The field claims 65,535 bytes but holds only the 8-byte uncompressed size, which replaces
    // the 0xFFFFFFFF in the header.
    Put16(entry.centralExtra, 1);
    Put16(entry.centralExtra, 0xFFFF);
    Put64(entry.centralExtra, 5);

    ExpectOneHelloEntryAtTheStart(entry);
}

TEST(ZipReader, FullZip64FieldReplacesAllThreeValues) {
    RawEntry entry;
    // None of these header values is 0xFFFFFFFF, yet a 24-byte field still supplies all three: 5,
    // 5 and 0 replace 7, 9 and 1234.
    entry.compressed32 = 7;
    entry.uncompressed32 = 9;
    entry.offset32 = 1234;
    Put16(entry.centralExtra, 1);
    Put16(entry.centralExtra, 24);
    Put64(entry.centralExtra, 5);
    Put64(entry.centralExtra, 5);
    Put64(entry.centralExtra, 0);
    ExpectOneHelloEntryAtTheStart(entry);
}

TEST(ZipReader, WideHeaderValueWithoutZip64FieldIsRefused) {
    RawEntry entry;
    // The header marks the compressed size as wide, but there is no extra field to take the value
    // from.
    entry.compressed32 = 0xFFFFFFFF;
    MemoryPackage memory(RawArchive(entry));
    EXPECT_EQ(Open(memory), kZipBadDirectory);
}

// One row of the piece-order suite: the order in which the builder writes entries, and the method
// every entry uses.
struct PieceOrderCase {
    const char *label;
    XPSEntryOrder order;
    ZipMethod method;
};

// Lets gtest print a row by its label instead of by its raw bytes.
void PrintTo(const PieceOrderCase &c, std::ostream *os) {
    *os << c.label;
}

class ZipReaderPieces : public testing::TestWithParam<PieceOrderCase> {};

TEST_P(ZipReaderPieces, InterleavedPiecesJoinInIndexOrder) {
    // 10,007 is not a multiple of 12, so the image cannot be cut into 12 equal pieces.
    const std::vector<uint8_t> image = PseudoRandomBytes(10007, 7);
    XPSPackageBuilder builder;
    builder.SetEntryOrder(GetParam().order, 3);
    builder.AddPart("/Pages/1.fpage", kPageMarkup, XPSPartOptions(GetParam().method, 3));
    builder.AddPart("/Resources/image.png", image, XPSPartOptions(GetParam().method, 12));
    builder.AddPart("/whole.xml", "whole", XPSPartOptions(GetParam().method));
    MemoryPackage memory(builder.Build().bytes);
    ASSERT_EQ(Open(memory), 0);
    // 3 pieces of the page, 12 of the image and 1 whole entry make 16 entries.
    EXPECT_EQ(memory.package.entryCount, 16);

    EXPECT_EQ(ReadText(memory.package, "/Pages/1.fpage"), kPageMarkup);
    const auto part = ReadXPSPart(memory.package, "/Resources/image.png", XPSPartKind::Image);
    ASSERT_EQ(part->length, static_cast<int64_t>(image.size()));
    // Compared over the exact length, because random image bytes may contain zeros that would cut
    // a string short.
    EXPECT_TRUE(std::equal(image.begin(), image.end(), part->data.get()));
    EXPECT_EQ(part->data[part->length], 0);
    EXPECT_EQ(ReadText(memory.package, "/whole.xml"), "whole");
}

// The shuffled order runs with both methods, so joining pieces by index rather than by directory
// position is checked for stored and deflated entries.
INSTANTIATE_TEST_SUITE_P(
    Orders, ZipReaderPieces,
    testing::Values(PieceOrderCase{"AsAdded", XPSEntryOrder::AsAdded, ZipMethod::Stored},
                    PieceOrderCase{"Interleaved", XPSEntryOrder::Interleaved, ZipMethod::Deflated},
                    PieceOrderCase{"Shuffled", XPSEntryOrder::Shuffled, ZipMethod::Deflated},
                    PieceOrderCase{"ShuffledStored", XPSEntryOrder::Shuffled, ZipMethod::Stored}),
    [](const testing::TestParamInfo<PieceOrderCase> &info) { return info.param.label; });

TEST(ZipReader, SingleLastPieceIsAWholePart) {
    XPSPackageBuilder builder;
    builder.AddPart("/Pages/1.fpage", kPageMarkup, XPSPartOptions(ZipMethod::Deflated, 1));
    MemoryPackage memory(builder.Build().bytes);
    ASSERT_EQ(Open(memory), 0);
    ASSERT_EQ(memory.package.entries.size(), 1u);
    // A single piece carries the ".last" marker at index 0, and the plain part name must still
    // find it.
    EXPECT_EQ(memory.package.entries[0].name, "Pages/1.fpage/[0].last.piece");
    EXPECT_TRUE(XPSPartExists(memory.package, "/Pages/1.fpage"));
    EXPECT_EQ(ReadText(memory.package, "/Pages/1.fpage"), kPageMarkup);
}

TEST(ZipReader, MissingPieceFailsWithMinus99NamingThePart) {
    // Missing piece 1 leaves a gap in the middle; missing piece 2 removes the last piece, so the
    // run never reaches its end.
    for (int missing : {1, 2}) {
        XPSPackageBuilder builder;
        builder.AddPart("/Pages/1.fpage", kPageMarkup, XPSPartOptions(ZipMethod::Deflated, 3, {missing}));
        MemoryPackage memory(builder.Build().bytes);
        ASSERT_EQ(Open(memory), 0);
        // A run missing a later piece still counts as present, unlike /c.xml in
        // PartExistsForEntriesAndPieceRunsOnly, which lacks piece 0; the gap is found only when
        // reading.
        EXPECT_TRUE(XPSPartExists(memory.package, "/Pages/1.fpage"));
        testing::internal::CaptureStdout();
        const int code =
            ThrownCode([&] { ReadXPSPart(memory.package, "/Pages/1.fpage", XPSPartKind::Markup); });
        // This message has no trailing newline, unlike the warnings checked further down.
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "cannot find all pieces for part '/Pages/1.fpage'");
        EXPECT_EQ(code, kZipMissingPart) << "missing piece " << missing;
    }
}

TEST(ZipReader, NamesMatchIgnoringAsciiCaseOnly) {
    XPSPackageBuilder builder;
    builder.AddPart("/documents/1/fixeddocument.fdoc", "<FixedDocument/>");
    // The name holds two bytes outside ASCII; the later lookup changes only those bytes, so that
    // lookup needs more than ASCII case folding to match.
    builder.AddPart("/Resources/caf\xc3\xa9.png", "accent", XPSPartOptions(ZipMethod::Stored));
    builder.AddPart("/Pages/Zeta.fpage", "<FixedPage/>", XPSPartOptions(ZipMethod::Deflated, 2));
    MemoryPackage memory(builder.Build().bytes);
    ASSERT_EQ(Open(memory), 0);

    EXPECT_EQ(ReadText(memory.package, "/Documents/1/FixedDocument.fdoc"), "<FixedDocument/>");
    EXPECT_EQ(ReadText(memory.package, "DOCUMENTS/1/FIXEDDOCUMENT.FDOC"), "<FixedDocument/>");
    EXPECT_EQ(ReadText(memory.package, "/RESOURCES/CAF\xc3\xa9.PNG"), "accent");
    EXPECT_FALSE(XPSPartExists(memory.package, "/Resources/CAF\xc3\x89.png"));
    EXPECT_EQ(ReadText(memory.package, "/pages/zeta.FPAGE"), "<FixedPage/>");
    // FindZipEntry matches piece entry names the same way and returns the spelling stored in the
    // archive.
    EXPECT_EQ(FindZipEntry(memory.package, "pages/zeta.fpage/[1].LAST.PIECE")->name,
              "Pages/Zeta.fpage/[1].last.piece");
}

TEST(ZipReader, PartExistsForEntriesAndPieceRunsOnly) {
    XPSPackageBuilder builder;
    builder.AddPart("/a.xml", "a");
    builder.AddPart("/b.xml", "bbbb", XPSPartOptions(ZipMethod::Deflated, 2));
    // /c.xml loses piece 0, so none of its pieces count and the part does not exist.
    builder.AddPart("/c.xml", "cccc", XPSPartOptions(ZipMethod::Deflated, 3, {0}));
    MemoryPackage memory(builder.Build().bytes);
    ASSERT_EQ(Open(memory), 0);

    EXPECT_TRUE(XPSPartExists(memory.package, "/a.xml"));
    EXPECT_TRUE(XPSPartExists(memory.package, "a.xml"));
    EXPECT_TRUE(XPSPartExists(memory.package, "/b.xml"));
    EXPECT_FALSE(XPSPartExists(memory.package, "/c.xml"));
    EXPECT_FALSE(XPSPartExists(memory.package, "/d.xml"));
    // Only one leading slash is dropped, so "//a.xml" and the empty name match nothing.
    EXPECT_FALSE(XPSPartExists(memory.package, "//a.xml"));
    EXPECT_FALSE(XPSPartExists(memory.package, ""));
}

TEST(ZipReader, AbsentPartFailsWithMinus99) {
    XPSPackageBuilder builder;
    builder.AddPart("/a.xml", "a");
    MemoryPackage memory(builder.Build().bytes);
    ASSERT_EQ(Open(memory), 0);
    testing::internal::CaptureStdout();
    // An absent part gets the same code and message as a part with a missing piece.
    EXPECT_EQ(ThrownCode([&] { ReadXPSPart(memory.package, "/_rels/.rels", XPSPartKind::Markup); }),
              kZipMissingPart);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "cannot find all pieces for part '/_rels/.rels'");
}

TEST(ZipReader, LongPartNamesFormPieceNamesWithoutLimit) {
    // 1 + 2,800 + 10 = 2,811 bytes before any piece suffix is added.
    const std::string name = "/" + Repeated("folder/", 400) + "page.fpage";
    XPSPackageBuilder builder;
    builder.AddPart(name, "deep", XPSPartOptions(ZipMethod::Deflated, 2));
    MemoryPackage memory(builder.Build().bytes);
    ASSERT_EQ(Open(memory), 0);
    EXPECT_EQ(ReadText(memory.package, name), "deep");
}

TEST(ZipReader, EndRecordIsFoundBehindAnyComment) {
    const std::string signature("PK\x05\x06", 4);
    // The 65,535-byte comment (8,191 × 8 + 7) is the longest a 16-bit comment length can declare.
    // Other rows hide the end-record signature inside the comment, once with fewer than the 18
    // bytes a record needs after it, and once followed by a longer text.
    const std::vector<std::string> comments = {"",
                                               "x",
                                               Repeated("c", 600),
                                               Repeated("comment ", 8191) + "1234567",
                                               "mentions " + signature + " inside",
                                               signature +
                                                   " and then a long text that follows the signature"};
    for (const std::string &comment : comments) {
        XPSPackageBuilder builder;
        builder.AddPart("/a.xml", "a");
        builder.SetComment(comment);
        MemoryPackage memory(builder.Build().bytes);
        ASSERT_EQ(Open(memory), 0) << "comment of " << comment.size() << " bytes";
        EXPECT_EQ(memory.package.entryCount, 1) << "comment of " << comment.size() << " bytes";
        EXPECT_EQ(ReadText(memory.package, "/a.xml"), "a");
    }
}

TEST(ZipReader, EndRecordInsideACommentWinsWhenItsOwnCommentFits) {
    // A complete empty end record at the very end of the comment is nearest the end of the file.
    const std::string fake = std::string("PK\x05\x06", 4) + std::string(18, '\0');
    XPSPackageBuilder builder;
    builder.AddPart("/a.xml", "a");
    builder.SetComment("tail " + fake);
    MemoryPackage memory(builder.Build().bytes);
    ASSERT_EQ(Open(memory), 0);
    // The fake record wins, so the archive appears empty instead of holding /a.xml.
    EXPECT_EQ(memory.package.entryCount, 0);
}

// An end record that declares a longer comment than the file holds is still the archive's end record.
TEST(ZipReader, EndRecordWhoseCommentIsMissingIsTaken) {
    const struct {
        uint16_t declared;
        std::string comment;
    } cases[] = {
        {10, ""}, {0xFFFF, ""}, {100, "short"}, {1, ""}, {40, std::string("mentions PK\x05\x06", 14)}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.declared);
        XPSPackageBuilder builder;
        builder.AddPart("/a.xml", "a");
        builder.AddPart("/b.xml", "b", XPSPartOptions(ZipMethod::Stored));
        builder.SetComment(c.comment);
        ZipArchive archive = builder.Build();
        // Offset 20 of the end record holds its 16-bit comment length.
        PatchU16(archive, archive.layout.endRecord + 20, c.declared);
        MemoryPackage memory(archive.bytes);
        ASSERT_EQ(Open(memory), 0);
        EXPECT_EQ(memory.package.entryCount, 2);
        EXPECT_EQ(ReadText(memory.package, "/a.xml"), "a");
        EXPECT_EQ(ReadText(memory.package, "/b.xml"), "b");
    }
}

TEST(ZipReader, StoredInnerArchiveDoesNotHideTheOuterDirectory) {
    XPSPackageBuilder inner;
    inner.AddPart("/inner.xml", "inner");
    const ZipArchive innerArchive = inner.Build();

    XPSPackageBuilder outer;
    outer.AddPart("/a.xml", "a");
    // Stored uncompressed, the inner archive puts its own end record among the outer file's bytes,
    // ahead of the outer one; the count of 2 shows the outer directory was used.
    outer.AddPart("/nested.zip", innerArchive.bytes, XPSPartOptions(ZipMethod::Stored));
    MemoryPackage memory(outer.Build().bytes);
    ASSERT_EQ(Open(memory), 0);
    EXPECT_EQ(memory.package.entryCount, 2);
    EXPECT_EQ(ReadText(memory.package, "/a.xml"), "a");
}

TEST(ZipReader, SmallestArchivesOpen) {
    const ZipArchive empty = ZipWriter().Build();
    // An archive with no entries consists of only its 22-byte end record.
    ASSERT_EQ(empty.bytes.size(), 22u);
    MemoryPackage emptyPackage(empty.bytes);
    ASSERT_EQ(Open(emptyPackage), 0);
    EXPECT_EQ(emptyPackage.package.entryCount, 0);

    ZipWriter writer;
    writer.Add("a", "1", ZipMethod::Stored);
    const ZipArchive tiny = writer.Build();
    // One stored byte under a one-letter name keeps the whole archive within 512 bytes.
    ASSERT_LE(tiny.bytes.size(), 512u);
    MemoryPackage tinyPackage(tiny.bytes);
    ASSERT_EQ(Open(tinyPackage), 0);
    EXPECT_EQ(ReadText(tinyPackage.package, "/a"), "1");
}

TEST(ZipReader, FileWithoutEndRecordHasNoEntries) {
    const std::vector<std::vector<uint8_t>> files = {
        {}, std::vector<uint8_t>(21, 0), PseudoRandomBytes(5000, 1), std::vector<uint8_t>(100000, 'P')};
    for (const std::vector<uint8_t> &bytes : files) {
        MemoryPackage memory(bytes);
        // A stream without an end record is not an open error; it simply has no entries.
        ASSERT_EQ(Open(memory), 0);
        EXPECT_EQ(memory.package.entryCount, 0);
        EXPECT_FALSE(XPSPartExists(memory.package, "/_rels/.rels"));
        testing::internal::CaptureStdout();
        EXPECT_EQ(ThrownCode([&] { ReadXPSPart(memory.package, "/_rels/.rels", XPSPartKind::Markup); }),
                  kZipMissingPart);
        testing::internal::GetCapturedStdout();
    }
}

TEST(ZipReader, WrongEndRecordOffsetFailsWithMinus97) {
    XPSPackageBuilder builder;
    builder.AddPart("/a.xml", "a");
    MemoryPackage memory(builder.Build().bytes);
    testing::internal::CaptureStdout();
    // Offset 0 holds the first local header, so the signature found there is the local one,
    // printed as 0x4034b50 without a leading zero.
    EXPECT_EQ(ThrownCode([&] { ReadZipCentralDirectory(memory.package, 0); }), kZipBadEndRecordSignature);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "wrong zip end of central directory signature (0x4034b50)");
}

namespace {

// The archive every broken case starts from: entry 0 "a.xml" stored, entry 1 "b.xml" deflated.
ZipArchive BaseArchive(bool zip64) {
    XPSPackageBuilder builder;
    builder.SetZip64(zip64);
    // "stored text" is 11 bytes, the size several rows below write back unchanged.
    builder.AddPart("/a.xml", "stored text", XPSPartOptions(ZipMethod::Stored));
    builder.AddPart("/b.xml", kPageMarkup, XPSPartOptions(ZipMethod::Deflated));
    return builder.Build();
}

// Open rows must fail while the directory is loaded; Read rows must open and then fail while
// reading `part`.
enum class Stage { Open, Read };

struct BrokenCase {
    const char *label;
    bool zip64;
    std::function<void(ZipArchive &)> damage;
    Stage stage;
    const char *part; // read after a successful open
    int code;
    const char *message; // printed before the code is thrown
};

uint64_t Size(const ZipArchive &a) {
    return a.bytes.size();
}
const ZipEntryLayout &Entry(const ZipArchive &a, size_t i) {
    return a.layout.entries[i];
}

// Each row damages BaseArchive through its recorded layout. Every row that writes a count, size or
// offset of 2^31 or more expects kZipBadDirectory at open, and a count of 0xFFFF or a directory
// offset of 0xFFFFFFFF with no ZIP64 locator expects kZipNoZip64Locator. A count too large makes
// the directory walk go past the real central headers onto the ZIP64 end record or the end record,
// whose signatures the messages print. Offset 32 of a central header is its comment length.
const BrokenCase kBrokenCases[] = {
    {"CountFFFFWithoutLocator", false, [](ZipArchive &a) { SetEntryCount(a, 0xFFFF); }, Stage::Open, "",
     kZipNoZip64Locator, ""},
    {"Zip64LocatorSignature", true, [](ZipArchive &a) { SetZip64LocatorSignature(a, 0x07064b51); },
     Stage::Open, "", kZipNoZip64Locator, ""},
    {"Zip64EndRecordSignature", true, [](ZipArchive &a) { SetZip64EndRecordSignature(a, 0); }, Stage::Open,
     "", kZipBadZip64EndSignature, ""},
    {"Zip64EndRecordOffset2GiB", true, [](ZipArchive &a) { SetZip64EndRecordOffset(a, 1ull << 31); },
     Stage::Open, "", kZipBadDirectory, ""},
    {"Zip64EndRecordOffsetHighHalf", true, [](ZipArchive &a) { SetZip64EndRecordOffset(a, 1ull << 32); },
     Stage::Open, "", kZipBadDirectory, ""},
    {"Zip64EndRecordOffsetPastTheEnd", true, [](ZipArchive &a) { SetZip64EndRecordOffset(a, Size(a) - 4); },
     Stage::Open, "", kZipBadZip64EndSignature, ""},
    {"Zip64Count2GiB", true, [](ZipArchive &a) { SetEntryCount(a, 1ull << 31); }, Stage::Open, "",
     kZipBadDirectory, ""},
    {"Zip64CountBeyondTheFile", true, [](ZipArchive &a) { SetEntryCount(a, 0x7FFFFFFF); }, Stage::Open, "",
     kZipBadCentralSignature, "wrong zip central directory signature (0x6064b50)"},
    {"Zip64DirectoryOffset2GiB", true, [](ZipArchive &a) { SetCentralDirectoryOffset(a, 1ull << 31); },
     Stage::Open, "", kZipBadDirectory, ""},
    {"DirectoryOffset2GiB", false, [](ZipArchive &a) { SetCentralDirectoryOffset(a, 0x80000000); },
     Stage::Open, "", kZipBadDirectory, ""},
    {"DirectoryOffsetFFFFFFFFWithoutLocator", false,
     [](ZipArchive &a) { SetCentralDirectoryOffset(a, 0xFFFFFFFF); }, Stage::Open, "", kZipNoZip64Locator,
     ""},
    {"DirectoryOffsetPastTheEnd", false, [](ZipArchive &a) { SetCentralDirectoryOffset(a, Size(a) + 100); },
     Stage::Open, "", kZipBadCentralSignature, "wrong zip central directory signature (0xffffffff)"},
    {"CentralHeaderSignature", false, [](ZipArchive &a) { SetCentralHeaderSignature(a, 1, 0x02014b51); },
     Stage::Open, "", kZipBadCentralSignature, "wrong zip central directory signature (0x2014b51)"},
    {"CountBeyondTheRecords", false, [](ZipArchive &a) { SetEntryCount(a, 3); }, Stage::Open, "",
     kZipBadCentralSignature, "wrong zip central directory signature (0x6054b50)"},
    {"Zip64EntrySize2GiB", true, [](ZipArchive &a) { SetCentralSizes(a, 1, 1ull << 31, 1ull << 31); },
     Stage::Open, "", kZipBadDirectory, ""},
    {"Zip64EntryOffset2GiB", true, [](ZipArchive &a) { SetCentralLocalHeaderOffset(a, 0, 1ull << 31); },
     Stage::Open, "", kZipBadDirectory, ""},
    {"EntrySizeWithSignBit", false, [](ZipArchive &a) { SetCentralSizes(a, 0, 0x80000000, 11); }, Stage::Open,
     "", kZipBadDirectory, ""},
    {"CentralRecordPastTheEnd", false,
     [](ZipArchive &a) { PatchU16(a, Entry(a, 1).centralHeader + 32, 0xFFFF); }, Stage::Open, "",
     kZipBadDirectory, ""},
    {"LocalHeaderSignature", false, [](ZipArchive &a) { SetLocalHeaderSignature(a, 0, 0x04034b00); },
     Stage::Read, "/a.xml", kZipBadLocalSignature, "wrong zip local file signature (0x4034b00)"},
    {"MethodTwelve", false, [](ZipArchive &a) { SetMethod(a, 1, 12); }, Stage::Read, "/b.xml",
     kZipUnknownMethod, ""},
    {"DeflatedSizeTooSmall", false,
     [](ZipArchive &a) {
         // One byte less than the data inflates to, so the output buffer fills before the deflate
         // stream ends, which zlib reports as a buffer error. Later rows record 0x7FFFFFFF, far
         // above the Markup limit, and expect kZipBadSize. Another row sets the first deflate byte
         // to 0xFF, whose block-type bits 11 are reserved, hence "invalid block type".
         SetCentralSizes(a, 1, Entry(a, 1).compressedSize, Entry(a, 1).uncompressedSize - 1);
     },
     Stage::Read, "/b.xml", kZipInflateFailed, "zlib inflate error: buffer error"},
    {"DeflateBomb", false,
     [](ZipArchive &a) { SetCentralSizes(a, 1, Entry(a, 1).compressedSize, 0x7FFFFFFF); }, Stage::Read,
     "/b.xml", kZipBadSize, ""},
    {"Zip64DeflateBomb", true,
     [](ZipArchive &a) { SetCentralSizes(a, 1, Entry(a, 1).compressedSize, 0x7FFFFFFF); }, Stage::Read,
     "/b.xml", kZipBadSize, ""},
    {"CorruptDeflateData", false, [](ZipArchive &a) { a.bytes[Entry(a, 1).data] = 0xFF; }, Stage::Read,
     "/b.xml", kZipInflateFailed, "zlib inflate error: invalid block type"},
    {"LocalHeaderOffsetPastTheEnd", false, [](ZipArchive &a) { SetCentralLocalHeaderOffset(a, 0, Size(a)); },
     Stage::Read, "/a.xml", kZipBadSize, ""},
    {"StoredDataPastTheEnd", false, [](ZipArchive &a) { SetCentralSizes(a, 0, Size(a), Size(a)); },
     Stage::Read, "/a.xml", kZipBadSize, ""},
    {"StoredUncompressedSizePastTheEnd", false, [](ZipArchive &a) { SetCentralSizes(a, 0, 11, Size(a)); },
     Stage::Read, "/a.xml", kZipBadSize, ""},
    {"DeflatedDataCutShort", false,
     [](ZipArchive &a) {
         // Eight fewer compressed bytes, so the input runs out before the stream ends, again a
         // zlib buffer error. Later rows set offset 28 of a local header, its extra-field length,
         // to 0xFFFF, and point entry 0 at its own central header, whose signature the local read
         // then prints.
         SetCentralSizes(a, 1, Entry(a, 1).compressedSize - 8, Entry(a, 1).uncompressedSize);
     },
     Stage::Read, "/b.xml", kZipInflateFailed, "zlib inflate error: buffer error"},
    {"LocalExtraPastTheEnd", false, [](ZipArchive &a) { PatchU16(a, Entry(a, 1).localHeader + 28, 0xFFFF); },
     Stage::Read, "/b.xml", kZipBadSize, ""},
    {"LocalHeaderPointsAtCentralHeader", false,
     [](ZipArchive &a) { SetCentralLocalHeaderOffset(a, 0, Entry(a, 0).centralHeader); }, Stage::Read,
     "/a.xml", kZipBadLocalSignature, "wrong zip local file signature (0x2014b50)"},
};

void PrintTo(const BrokenCase &c, std::ostream *os) {
    *os << c.label;
}

class ZipReaderBroken : public testing::TestWithParam<BrokenCase> {};

} // namespace

TEST_P(ZipReaderBroken, FailsWithItsCodeAndMessage) {
    const BrokenCase &c = GetParam();
    ZipArchive archive = BaseArchive(c.zip64);
    c.damage(archive);
    MemoryPackage memory(archive.bytes);

    testing::internal::CaptureStdout();
    const int openCode = Open(memory);
    int code = openCode;
    // The part is read only after a successful open, so an Open row never reaches ReadXPSPart.
    if (c.stage == Stage::Read && openCode == 0)
        code = ThrownCode([&] { ReadXPSPart(memory.package, c.part, XPSPartKind::Markup); });
    const std::string printed = testing::internal::GetCapturedStdout();

    // Without this, a Read row that failed at open would pass whenever the open code happened to
    // equal the expected code.
    if (c.stage == Stage::Read) {
        EXPECT_EQ(openCode, 0);
    }
    EXPECT_EQ(code, c.code);
    // An empty expected message means nothing at all may be printed.
    EXPECT_EQ(printed, c.message);
}

INSTANTIATE_TEST_SUITE_P(Cases, ZipReaderBroken, testing::ValuesIn(kBrokenCases),
                         [](const testing::TestParamInfo<BrokenCase> &info) { return info.param.label; });

TEST(ZipReader, OtherPartsStayReadableBesideABrokenOne) {
    ZipArchive archive = BaseArchive(false);
    // Method 12 on entry 0 makes /a.xml unreadable; /b.xml must still read, so one failed read
    // leaves the package usable.
    SetMethod(archive, 0, 12);
    MemoryPackage memory(archive.bytes);
    ASSERT_EQ(Open(memory), 0);
    EXPECT_EQ(ThrownCode([&] { ReadXPSPart(memory.package, "/a.xml", XPSPartKind::Markup); }), kZipUnknownMethod);
    EXPECT_EQ(ReadText(memory.package, "/b.xml"), kPageMarkup);
}

namespace {

// The warning gives the CRC-32 computed over `data` first and the recorded one second, each as
// eight hex digits.
std::string CrcWarning(const char *entry, std::string_view data, uint32_t recorded) {
    const auto actual = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef *>(data.data()), static_cast<uInt>(data.size())));
    char text[160];
    std::snprintf(text, sizeof text, "warning: zip entry '%s' has CRC-32 0x%08x, not 0x%08x as recorded\n",
                  entry, actual, recorded);
    return text;
}

// Both sizes are in decimal, the bytes produced first and the recorded size second.
std::string ShortInflateWarning(const char *entry, size_t produced, int64_t recorded) {
    return "warning: zip entry '" + std::string(entry) + "' inflates to " + std::to_string(produced) +
           " bytes, not " + std::to_string(recorded) + " as recorded\n";
}

} // namespace

// Sizes that other readers look past: a stored entry is its uncompressed size whatever compressed size is
// recorded, and a deflated stream that ends before its recorded size gives what it inflates to.
TEST(ZipReader, RecordedSizesThatOverstateTheDataAreReadLeniently) {
    struct Case {
        const char *label;
        bool zip64;
        std::function<void(ZipArchive &)> damage;
        const char *part;
        std::function<std::string(const ZipArchive &)> text;    // the part as read
        std::function<std::string(const ZipArchive &)> printed; // the warnings
    };
    // `text` and `printed` take the damaged archive because the expected values depend on its
    // layout, such as a recorded CRC or size.
    auto none = [](const ZipArchive &) { return std::string(); };
    auto stored = [](const ZipArchive &) { return std::string("stored text"); };
    auto deflated = [](const ZipArchive &) { return kPageMarkup; };
    auto oneLonger = [](const ZipArchive &a) {
        return ShortInflateWarning("b.xml", kPageMarkup.size(), Entry(a, 1).uncompressedSize + 1);
    };
    // The stored rows show the compressed size is ignored: 15 and 0 both give the 11 bytes.
    // Lowering the uncompressed size to 10 reads "stored tex", whose CRC-32 then differs from the
    // recorded one. The deflated rows raise the recorded uncompressed size and get the real markup
    // plus a short-inflate warning.
    const Case cases[] = {
        {"stored, compressed size raised by 4", false, [](ZipArchive &a) { SetCentralSizes(a, 0, 15, 11); },
         "/a.xml", stored, none},
        {"stored, compressed size 0", false, [](ZipArchive &a) { SetCentralSizes(a, 0, 0, 11); }, "/a.xml",
         stored, none},
        {"stored, ZIP64 compressed size raised by 4", true,
         [](ZipArchive &a) { SetCentralSizes(a, 0, 15, 11); }, "/a.xml", stored, none},
        {"stored, uncompressed size lowered", false, [](ZipArchive &a) { SetCentralSizes(a, 0, 11, 10); },
         "/a.xml", [](const ZipArchive &) { return std::string("stored tex"); },
         [](const ZipArchive &a) { return CrcWarning("a.xml", "stored tex", Entry(a, 0).crc); }},
        {"deflated, uncompressed size one too large", false,
         [](ZipArchive &a) {
             // Records one byte more than the data inflates to; inflation stops at the end of the
             // stream, 1 byte short.
             SetCentralSizes(a, 1, Entry(a, 1).compressedSize, Entry(a, 1).uncompressedSize + 1);
         },
         "/b.xml", deflated, oneLonger},
        {"deflated, ZIP64 uncompressed size one too large", true,
         [](ZipArchive &a) {
             SetCentralSizes(a, 1, Entry(a, 1).compressedSize, Entry(a, 1).uncompressedSize + 1);
         },
         "/b.xml", deflated, oneLonger},
        {"deflated, both sizes overstated", false,
         [](ZipArchive &a) {
             // The 4 extra compressed bytes lie past the end of the stream and are never needed;
             // the output is 4,000 bytes shorter than recorded.
             SetCentralSizes(a, 1, Entry(a, 1).compressedSize + 4, Entry(a, 1).uncompressedSize + 4000);
         },
         "/b.xml", deflated,
         [](const ZipArchive &a) {
             return ShortInflateWarning("b.xml", kPageMarkup.size(), Entry(a, 1).uncompressedSize + 4000);
         }},
        {"deflated, size and CRC-32 wrong", false,
         [](ZipArchive &a) {
             // With the CRC's lowest bit flipped and the size raised, both warnings print, the
             // short inflate first and then the checksum.
             SetCrc(a, 1, Entry(a, 1).crc ^ 1);
             SetCentralSizes(a, 1, Entry(a, 1).compressedSize, Entry(a, 1).uncompressedSize + 1);
         },
         "/b.xml", deflated,
         [&](const ZipArchive &a) {
             // Captures oneLonger by reference; it lives in the enclosing scope, which outlasts
             // every call of this lambda.
             return oneLonger(a) + CrcWarning("b.xml", kPageMarkup, Entry(a, 1).crc ^ 1);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        ZipArchive archive = BaseArchive(c.zip64);
        c.damage(archive);
        MemoryPackage memory(archive.bytes);
        ASSERT_EQ(Open(memory), 0);
        testing::internal::CaptureStdout();
        std::unique_ptr<XPSPart> part;
        // Thrown codes are caught, so the captured output is still available to show with the
        // failure.
        const int code = ThrownCode([&] { part = ReadXPSPart(memory.package, c.part, XPSPartKind::Markup); });
        const std::string printed = testing::internal::GetCapturedStdout();
        ASSERT_EQ(code, 0) << printed;
        EXPECT_EQ(
            std::string(reinterpret_cast<const char *>(part->data.get()), static_cast<size_t>(part->length)),
            c.text(archive));
        EXPECT_EQ(printed, c.printed(archive));
        // The part still ends with a 0 byte right after the data read.
        EXPECT_EQ(part->data[static_cast<size_t>(part->length)], 0);
    }
}

// A piece that inflates to less than recorded is followed directly by the next piece.
TEST(ZipReader, PieceThatInflatesShortIsJoinedToTheNext) {
    XPSPackageBuilder builder;
    // Three pieces of a 30-byte text; entry 0 is piece [0].
    const std::string whole = "first piece;second piece;third";
    builder.AddPart("/p.xml", whole, XPSPartOptions(ZipMethod::Deflated, 3));
    ZipArchive archive = builder.Build();
    // Piece 0 now claims 7 more bytes than it inflates to; piece 1 must follow the bytes actually
    // produced for the whole text to come back unchanged.
    SetCentralSizes(archive, 0, Entry(archive, 0).compressedSize, Entry(archive, 0).uncompressedSize + 7);
    MemoryPackage memory(archive.bytes);
    ASSERT_EQ(Open(memory), 0);
    testing::internal::CaptureStdout();
    std::string text;
    const int code = ThrownCode([&] { text = ReadText(memory.package, "/p.xml"); });
    const std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_EQ(code, 0) << printed;
    EXPECT_EQ(text, whole);
    // The warning names the piece entry, not the part.
    EXPECT_EQ(printed, ShortInflateWarning("p.xml/[0].piece", size_t(Entry(archive, 0).uncompressedSize),
                                           Entry(archive, 0).uncompressedSize + 7));
}

// Data that has its declared size but not its recorded CRC-32 is read as it is, with a warning.
TEST(ZipReader, ChecksumMismatchIsAWarning) {
    struct Case {
        const char *label;
        std::function<void(ZipArchive &)> damage;
        const char *part;
        std::string text;                 // the part as read
        std::optional<uint32_t> recorded; // unset: the entry's own
    };
    // Byte 3 of "stored text" is 'r'; XOR 0x20 turns it into 'R', keeping the length but changing
    // the CRC-32.
    std::string changed = "stored text";
    changed[3] ^= 0x20;
    const Case cases[] = {
        {"stored", [](ZipArchive &a) { SetCrc(a, 0, 0x12345678); }, "/a.xml", "stored text", 0x12345678},
        {"deflated", [](ZipArchive &a) { SetCrc(a, 1, 0xDEADBEEF); }, "/b.xml", std::string(kPageMarkup),
         0xDEADBEEF},
        {"stored data changed", [](ZipArchive &a) { a.bytes[Entry(a, 0).data + 3] ^= 0x20; }, "/a.xml",
         changed, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        ZipArchive archive = BaseArchive(false);
        // Taken before the damage, so a row with no value of its own expects the original CRC;
        // part[1] picks entry 0 for /a.xml and entry 1 for /b.xml.
        const uint32_t recorded = c.recorded.value_or(Entry(archive, c.part[1] == 'a' ? 0 : 1).crc);
        c.damage(archive);
        MemoryPackage memory(archive.bytes);
        ASSERT_EQ(Open(memory), 0);
        testing::internal::CaptureStdout();
        const std::string text = ReadText(memory.package, c.part);
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(text, c.text);
        // c.part + 1 drops the leading slash, giving the entry name the warning uses.
        EXPECT_EQ(printed, CrcWarning(c.part + 1, c.text, recorded));
    }
}

TEST(ZipReader, PieceSizesAreSummedBeyond32Bits) {
    // Three pieces that each claim 1,431,655,766 bytes, a size their compressed bytes could inflate
    // to; the sum is 2^32 + 2, which must be refused before anything is allocated.
    constexpr int kPieces = 3;
    // Written stored, then each entry is relabelled as deflate (method 8) with 1,431,655,766 bytes
    // recorded; 3 × 1,431,655,766 = 4,294,967,298, which a 32-bit sum would wrap to 2.
    XPSPackageBuilder builder;
    builder.AddPart("/big.bin", PseudoRandomBytes(kPieces * 1400000, 5),
                    XPSPartOptions(ZipMethod::Stored, kPieces));
    ZipArchive archive = builder.Build();
    for (size_t i = 0; i < kPieces; ++i) {
        SetMethod(archive, i, 8);
        SetCentralSizes(archive, i, Entry(archive, i).compressedSize, 1431655766);
    }
    MemoryPackage memory(archive.bytes);
    ASSERT_EQ(Open(memory), 0);
    // Refused with kZipBadSize, the code the other oversize cases use.
    EXPECT_EQ(ThrownCode([&] { ReadXPSPart(memory.package, "/big.bin", XPSPartKind::Markup); }), kZipBadSize);
}

namespace {

// One part of each shape: stored, deflated, two stored pieces and an empty part, plus an archive
// comment, so damage can land in each of these.
ZipArchive MixedArchive(bool zip64) {
    XPSPackageBuilder builder;
    builder.SetZip64(zip64);
    builder.AddPart("/a.xml", "stored", XPSPartOptions(ZipMethod::Stored));
    builder.AddPart("/b.xml", "deflated deflated deflated");
    builder.AddPart("/c.xml", "in two pieces", XPSPartOptions(ZipMethod::Stored, 2));
    builder.AddPart("/e.xml", "", XPSPartOptions(ZipMethod::Stored));
    builder.SetComment("note");
    return builder.Build();
}

// Read in this order; originals and texts share its indices.
const char *const kMixedParts[] = {"/a.xml", "/b.xml", "/c.xml", "/e.xml"};

std::vector<std::string> MixedPartTexts(const ZipArchive &archive) {
    MemoryPackage memory(archive.bytes);
    std::vector<std::string> texts;
    // An archive that does not open gives an empty list, which the callers' size assertion
    // rejects.
    if (Open(memory) == 0) {
        for (const char *name : kMixedParts)
            texts.push_back(ReadText(memory.package, name));
    }
    return texts;
}

// Opens the damaged archive and reads every part: each read gives the original bytes or a known code.
// With `dataChanged`, a read may also give data of the original size, which only fails its checksum, or data
// of another size (a changed size field) read with a warning.
void ExpectOriginalOrKnownCode(const std::vector<uint8_t> &damaged, const std::vector<std::string> &originals,
                               const std::string &what, bool dataChanged = false) {
    MemoryPackage memory(damaged);
    testing::internal::CaptureStdout();
    const int openCode = Open(memory);
    // Messages printed while opening are discarded; only the code is judged.
    testing::internal::GetCapturedStdout();
    if (openCode != 0) {
        EXPECT_TRUE(kArchiveCodes.count(openCode)) << what << ": open gave " << openCode;
        return;
    }
    for (size_t i = 0; i < std::size(kMixedParts); ++i) {
        std::string bytes;
        testing::internal::CaptureStdout();
        const int code = ThrownCode([&] { bytes = ReadText(memory.package, kMixedParts[i]); });
        const std::string printed = testing::internal::GetCapturedStdout();
        // When a byte was changed the content may differ, and only a change of size must come with
        // a warning.
        if (code == 0 && dataChanged) {
            if (bytes.size() != originals[i].size()) {
                EXPECT_NE(printed.find("warning: zip entry"), std::string::npos)
                    << what << ", part " << kMixedParts[i] << " read " << bytes.size() << " bytes silently";
            }
        } else if (code == 0) {
            EXPECT_EQ(bytes, originals[i]) << what << ", part " << kMixedParts[i];
        } else {
            EXPECT_TRUE(kArchiveCodes.count(code)) << what << ", part " << kMixedParts[i] << " gave " << code;
        }
    }
}

} // namespace

TEST(ZipReader, EveryTruncationFailsCleanly) {
    for (bool zip64 : {false, true}) {
        const ZipArchive archive = MixedArchive(zip64);
        // The expected texts come from the intact archive itself, so a read that succeeds must
        // match them byte for byte.
        const std::vector<std::string> originals = MixedPartTexts(archive);
        ASSERT_EQ(originals.size(), std::size(kMixedParts));
        // Lengths run from 0 to the full size inclusive, so the last cut is the intact archive.
        for (size_t length = 0; length <= archive.bytes.size(); ++length) {
            std::vector<uint8_t> cut(archive.bytes.begin(),
                                     archive.bytes.begin() + static_cast<ptrdiff_t>(length));
            ExpectOriginalOrKnownCode(cut, originals, "cut at " + std::to_string(length));
        }
    }
}

TEST(ZipReader, EveryDamagedByteFailsCleanly) {
    for (bool zip64 : {false, true}) {
        const ZipArchive archive = MixedArchive(zip64);
        const std::vector<std::string> originals = MixedPartTexts(archive);
        ASSERT_EQ(originals.size(), std::size(kMixedParts));
        for (size_t at = 0; at < archive.bytes.size(); ++at) {
            // Four values per byte: zero, 0x7F, 0x80 and all ones.
            for (uint8_t value : {0x00, 0x7F, 0x80, 0xFF}) {
                std::vector<uint8_t> damaged = archive.bytes;
                // Writing a byte's existing value would change nothing, so that value is skipped.
                if (damaged[at] == value)
                    continue;
                damaged[at] = value;
                ExpectOriginalOrKnownCode(damaged, originals,
                                          "byte " + std::to_string(at) + " set to " + std::to_string(value),
                                          true);
            }
        }
    }
}

TEST(ZipReader, PartsLargerThanTheirKindAllowsAreRefused) {
    // Deflated spaces: a few hundred kilobytes that inflate to one byte more than a part of the kind may
    // hold.
    const int64_t markupLimit = XPSPartSizeLimit(XPSPartKind::Markup);
    const int64_t profileLimit = XPSPartSizeLimit(XPSPartKind::ColorProfile);
    // 64 << 20 is 67,108,864 bytes, or 64 MiB.
    ASSERT_EQ(markupLimit, int64_t{64} << 20);
    // One byte over the Markup limit; spaces deflate well, which the 1 MiB assertion below relies
    // on.
    const std::string spaces(static_cast<size_t>(markupLimit + 1), ' ');
    const std::string_view profileSpaces = std::string_view(spaces).substr(0, size_t(profileLimit + 1));
    XPSPackageBuilder builder;
    builder.AddPart("/page.fpage", spaces, XPSPartOptions(ZipMethod::Deflated));
    // Split into 2 pieces to show the limit applies to the joined part, not to each piece.
    builder.AddPart("/split.icc", profileSpaces, XPSPartOptions(ZipMethod::Deflated, 2));
    // One byte shorter, exactly at the ColorProfile limit, which must be allowed.
    builder.AddPart("/fits.icc", profileSpaces.substr(1), XPSPartOptions(ZipMethod::Deflated));
    MemoryPackage memory(builder.Build().bytes);
    // The archive stays under 1 MiB although its first part inflates to more than 64 MiB.
    ASSERT_LT(memory.bytes.size(), size_t{1} << 20);
    ASSERT_EQ(Open(memory), 0);

    // The rows show the limit belongs to the kind asked for: the same 64 MiB + 1 bytes fail as
    // Markup and Font but read as Image, and the profile-sized part fails as ColorProfile yet
    // reads as Markup.
    const struct {
        const char *part;
        XPSPartKind kind;
        int code;
        int64_t length;
    } cases[] = {
        {"/page.fpage", XPSPartKind::Markup, kZipBadSize, 0},
        {"/page.fpage", XPSPartKind::Font, kZipBadSize, 0},
        {"/page.fpage", XPSPartKind::Image, 0, markupLimit + 1},
        {"/split.icc", XPSPartKind::ColorProfile, kZipBadSize, 0},
        {"/split.icc", XPSPartKind::Markup, 0, profileLimit + 1},
        {"/fits.icc", XPSPartKind::ColorProfile, 0, profileLimit},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.part);
        int64_t length = 0;
        // `length` is assigned only if the read returns, so a refused row keeps 0.
        EXPECT_EQ(ThrownCode([&] { length = ReadXPSPart(memory.package, c.part, c.kind)->length; }), c.code);
        EXPECT_EQ(length, c.length);
    }
}
