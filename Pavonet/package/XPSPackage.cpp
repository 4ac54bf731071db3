/*
 * Reads the ZIP container of an XPS package. It finds the end of central directory record near the
 * end of the archive, follows the ZIP64 locator when the 16- or 32-bit fields are saturated, and
 * loads the central records into package.entries sorted by name with ASCII case ignored. A part is
 * then found by binary search, either as one entry or as a run of interleaved pieces
 * (name/[0].piece up to name/[n].last.piece). It is checked against the archive size and its
 * kind's limit before any buffer is allocated, then read through its local header as stored or
 * deflated data. All readers share the package's stream position, so each one seeks to its record
 * before reading, and the archive length is measured once and cached until the stream changes.
 */
#include "package/XPSPackage.h"
#include "package/XPSPackageInternal.h"

#include "XAssert.h"
#include "XException.h"
#include "XThrowError.h"
#include "ByteOrder.h"
#include "stream/XFileStream.h"
#include "stream/XStream.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <memory>
#include <new>

namespace {

// Little-endian signatures matched against the first four bytes of the end record, the ZIP64
// locator, the ZIP64 end record, a central header and a local header.
constexpr uint32_t kEndRecordSignature = 0x06054b50;
constexpr uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr uint32_t kZip64EndRecordSignature = 0x06064b50;
constexpr uint32_t kCentralHeaderSignature = 0x02014b50;
constexpr uint32_t kLocalHeaderSignature = 0x04034b50;

// Fixed byte lengths of those records, before their variable name, extra and comment fields.
constexpr int64_t kEndRecordSize = 22;
constexpr int64_t kMaxCommentSize = 0xFFFF;
constexpr int64_t kZip64LocatorSize = 20;
constexpr int64_t kCentralHeaderSize = 46;
constexpr int64_t kLocalHeaderSize = 30;
// The largest size or offset accepted; larger archive values are turned into -1 or go negative
// through int32 casts, and are then refused.
constexpr int64_t kMaxValue = std::numeric_limits<int32_t>::max();

// Deflate cannot expand a byte of input to more than 1032 bytes of output; the constant covers the
// block headers of very short streams.
constexpr int64_t kMaxInflateRatio = 1032;
// Example: a 10-byte deflated entry may declare at most 10 * 1032 + 1024 = 11,344 bytes
// uncompressed.
constexpr int64_t kInflateSlack = 1024;

// Central-directory records read between looks at the cancel flag.
constexpr int64_t kRecordsBetweenCancelChecks = 4096;

// The suffixes that PieceName appends after the index of an interleaved piece, as in
// "Doc/page.fpage/[3].piece".
constexpr char kPieceSuffix[] = "].piece";
constexpr char kLastPieceSuffix[] = "].last.piece";

// Folds only ASCII 'A'-'Z'; other bytes, including UTF-8 sequences, compare as they are.
unsigned char FoldCase(unsigned char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c;
}

// Orders names byte by byte after folding, and a shorter name that is a prefix of the other comes
// first: "a" against "AB" gives -1. SortEntries and FindZipEntry must both use this order for the
// binary search to work.
int CompareIgnoringCase(std::string_view a, std::string_view b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const unsigned char x = FoldCase(static_cast<unsigned char>(a[i]));
        const unsigned char y = FoldCase(static_cast<unsigned char>(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// A 64-bit value from the archive held to the signed 32-bit range: anything larger becomes -1.
int64_t HoldToInt32(uint64_t value) {
    // Example: 0x80000000 becomes -1, while 0x7FFFFFFF is kept.
    return value > static_cast<uint64_t>(kMaxValue) ? -1 : static_cast<int64_t>(value);
}

uint64_t ReadZipUInt64(XStream &stream) {
    // The low word comes first in the stream, so it is read into its own statement, which fixes
    // the order of the two reads.
    const uint64_t low = ReadZipUInt32(stream);
    return low | static_cast<uint64_t>(ReadZipUInt32(stream)) << 32;
}

// Reads and drops bytes one at a time; it does not seek, so it also advances past the end of the
// stream.
void SkipBytes(XStream &stream, int count) {
    for (int i = 0; i < count; ++i)
        stream.ReadByte();
}

// Reads exactly count bytes unless the stream ends first; returns the number read.
int64_t ReadFully(XStream &stream, uint8_t *bytes, int64_t count) {
    // A short read returns fewer than count, and callers treat that as a truncated archive.
    int64_t done = 0;
    while (done < count) {
        const int64_t got = stream.ReadBuffer(bytes + done, count - done);
        if (got <= 0)
            break;
        done += got;
    }
    return done;
}

int64_t ArchiveSize(XPSPackage &package) {
    XASSERT(package.stream);
    // -1 means "not yet measured"; SetStream, ResetXPSPackage and FindZipEndOfCentralDirectory set
    // it so that the stream is measured again.
    if (package.archiveSize < 0) {
        XStream &stream = *package.stream;
        const int64_t here = stream.Tell();
        // Seeks to the end to learn the length, then restores the previous position so that
        // callers in the middle of a read are not disturbed.
        stream.Seek(0, 2);
        package.archiveSize = std::max<int64_t>(stream.Tell(), 0);
        stream.Seek(here, 0);
    }
    return package.archiveSize;
}

// Applies a ZIP64 extended-information field. A field of three or more values is read positionally
// (uncompressed size, compressed size, local header offset); a shorter one holds, in that order, only
// the values whose 32-bit header field is 0xFFFFFFFF.
void ApplyZip64Field(XPSZipEntry &entry, const uint8_t *data, size_t size, bool uncompressedWide,
                     bool compressedWide, bool offsetWide) {
    // A field of 24 bytes or more is taken as the full triple, whatever the header fields say.
    const bool all = size >= 24;
    size_t at = 0;
    auto take = [&](bool wide, int64_t &field) {
        // Each value needs 8 bytes left in the field; a value that is missing keeps the header's
        // 32-bit reading.
        if ((all || wide) && at + 8 <= size) {
            field = HoldToInt32(ReadLittleEndian64(data + at));
            at += 8;
        }
    };
    take(uncompressedWide, entry.uncompressedSize);
    take(compressedWide, entry.compressedSize);
    take(offsetWide, entry.localHeaderOffset);
}

void ApplyExtraFields(XPSZipEntry &entry, const std::vector<uint8_t> &extra, uint32_t uncompressed32,
                      uint32_t compressed32, uint32_t offset32) {
    size_t at = 0;
    while (at + 4 <= extra.size()) {
        const uint16_t id = ReadLittleEndian16(&extra[at]);
        // The declared size is cut to the bytes left, so a length that overstates the field cannot
        // read past the extra data.
        const size_t size = std::min<size_t>(ReadLittleEndian16(&extra[at + 2]), extra.size() - at - 4);
        // Header id 1 is the ZIP64 extended-information field; all other fields are skipped by
        // their size.
        if (id == 1)
            ApplyZip64Field(entry, &extra[at + 4], size, uncompressed32 == 0xFFFFFFFF,
                            compressed32 == 0xFFFFFFFF, offset32 == 0xFFFFFFFF);
        at += 4 + size;
    }
}

void SortEntries(XPSPackage &package) {
    // A stable sort keeps duplicates that differ only in case in directory order, so lower_bound
    // finds the first of them.
    std::stable_sort(
        package.entries.begin(), package.entries.end(),
        [](const XPSZipEntry &a, const XPSZipEntry &b) { return CompareIgnoringCase(a.name, b.name) < 0; });
    package.entryCount = static_cast<int64_t>(package.entries.size());
}

void ReadCentralDirectoryRecords(XPSPackage &package, int64_t directoryOffset, int64_t count) {
    XStream &stream = *package.stream;
    const int64_t size = ArchiveSize(package);
    // How many 46-byte records could fit between the directory and the end of the archive; the
    // reservation never exceeds this, whatever count the end record declares.
    const int64_t room = std::max<int64_t>(size - directoryOffset, 0) / kCentralHeaderSize;
    package.entries.reserve(static_cast<size_t>(std::min(count, room)));

    int64_t recordOffset = directoryOffset;
    stream.Seek(recordOffset, 0);
    std::vector<uint8_t> extra;
    for (int64_t i = 0; i < count; ++i) {
        // Checks at records 0, 4096, 8192 and so on, so a cancelled read stops without paying the
        // check on every record.
        if (i % kRecordsBetweenCancelChecks == 0)
            ThrowIfXPSCancelled(package);
        const uint32_t signature = ReadZipUInt32(stream);
        if (signature != kCentralHeaderSignature)
            ThrowFormattedError(kZipBadCentralSignature, "wrong zip central directory signature (0x%x)",
                                signature);
        // Skips the version, flag, method, time and date fields to reach the CRC.
        SkipBytes(stream, 12);
        XPSZipEntry entry;
        entry.crc = ReadZipUInt32(stream);
        const uint32_t compressed32 = ReadZipUInt32(stream);
        const uint32_t uncompressed32 = ReadZipUInt32(stream);
        const uint16_t nameLength = ReadZipUInt16(stream);
        const uint16_t extraLength = ReadZipUInt16(stream);
        const uint16_t commentLength = ReadZipUInt16(stream);
        // Skips the disk number and the attributes to reach the local header offset.
        SkipBytes(stream, 8);
        const uint32_t offset32 = ReadZipUInt32(stream);

        const int64_t recordEnd =
            recordOffset + kCentralHeaderSize + nameLength + extraLength + commentLength;
        // Checked before anything is read, so that name and extra buffers are never sized for a
        // record that runs past the archive.
        if (recordEnd > size)
            XThrow(kZipBadDirectory);
        // The int32 casts turn 0xFFFFFFFF into -1, so a value that ZIP64 is meant to replace stays
        // negative unless the extra field supplies it; a value above 2^31 - 1 is then refused.
        entry.compressedSize = static_cast<int32_t>(compressed32);
        entry.uncompressedSize = static_cast<int32_t>(uncompressed32);
        entry.localHeaderOffset = static_cast<int32_t>(offset32);

        entry.name.resize(nameLength);
        extra.resize(extraLength);
        if (ReadFully(stream, reinterpret_cast<uint8_t *>(entry.name.data()), nameLength) != nameLength ||
            ReadFully(stream, extra.data(), extraLength) != extraLength)
            XThrow(kZipBadDirectory);
        ApplyExtraFields(entry, extra, uncompressed32, compressed32, offset32);
        // Rejects any value still negative after the ZIP64 field, and any ZIP64 value held to -1
        // by HoldToInt32.
        if (entry.uncompressedSize < 0 || entry.compressedSize < 0 || entry.localHeaderOffset < 0)
            XThrow(kZipBadDirectory);

        package.entries.push_back(std::move(entry));
        recordOffset = recordEnd;
        // Seeking to the computed end skips the comment and any bytes that the field reads did not
        // consume.
        stream.Seek(recordOffset, 0);
    }
}

// Whether an entry's data, stored or deflated, can lie inside an archive of that size with its declared
// sizes.
bool StoredEntryFits(const XPSZipEntry &entry, int64_t dataOffset, int64_t archiveSize) {
    // Only the uncompressed size counts, because a stored entry is read as that many bytes.
    return dataOffset + entry.uncompressedSize <= archiveSize;
}
bool DeflatedEntryFits(const XPSZipEntry &entry, int64_t dataOffset, int64_t archiveSize) {
    // The compressed bytes must fit in the archive, and the declared output must be reachable at
    // deflate's maximum ratio.
    return dataOffset + entry.compressedSize <= archiveSize &&
           entry.uncompressedSize <= entry.compressedSize * kMaxInflateRatio + kInflateSlack;
}

// Checks, before anything is allocated for it, that an entry's data can lie inside the archive and
// that its declared size is one its data can produce, stored or deflated (the method is read later).
void CheckEntryFits(XPSPackage &package, const XPSZipEntry &entry) {
    const int64_t size = ArchiveSize(package);
    // Uses only the fixed local header, because the local name and extra lengths are unknown until
    // ReadZipEntryData reads them; this makes the check a lower bound.
    const int64_t dataOffset = entry.localHeaderOffset + kLocalHeaderSize;
    if (!StoredEntryFits(entry, dataOffset, size) && !DeflatedEntryFits(entry, dataOffset, size))
        XThrow(kZipBadSize);
}

std::unique_ptr<uint8_t[]> AllocateBytes(int64_t count) {
    // Uses nothrow new, so an allocation failure becomes kZipBadSize instead of std::bad_alloc.
    std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[static_cast<size_t>(count)]);
    if (!bytes)
        XThrow(kZipBadSize);
    return bytes;
}

const char *ZlibMessage(const z_stream &zs, int result) {
    // zlib's own message when it set one, else the generic text for the result code.
    return zs.msg ? zs.msg : zError(result);
}

// The bytes libdeflate inflated the entry to when its stream ends within the declared size, else -1; it
// does the whole buffer in one call about twice as fast as zlib.
int64_t InflateWholeEntry(const uint8_t *compressed, const XPSZipEntry &entry, uint8_t *destination) {
    // One decompressor per thread, created on first use and freed when the thread exits; if it
    // cannot be allocated, every entry on that thread goes to zlib.
    thread_local const std::unique_ptr<libdeflate_decompressor, decltype(&libdeflate_free_decompressor)>
        decompressor(libdeflate_alloc_decompressor(), &libdeflate_free_decompressor);
    size_t produced = 0;
    // SUCCESS with an actual-size pointer means the stream ended within the output room; produced
    // may be less than the declared size.
    if (decompressor && libdeflate_deflate_decompress(decompressor.get(), compressed,
                                                      static_cast<size_t>(entry.compressedSize), destination,
                                                      static_cast<size_t>(entry.uncompressedSize),
                                                      &produced) == LIBDEFLATE_SUCCESS)
        return static_cast<int64_t>(produced);
    return -1;
}

// Inflates the entry into destination and returns the bytes its stream ends after: the declared size, or
// fewer when the declared size overstates the data.
int64_t InflateEntry(XStream &stream, const XPSZipEntry &entry, uint8_t *destination) {
    // At least one byte, so that a zero-length compressed entry still gets a buffer.
    auto compressed = AllocateBytes(std::max<int64_t>(entry.compressedSize, 1));
    if (ReadFully(stream, compressed.get(), entry.compressedSize) != entry.compressedSize)
        XThrow(kZipBadSize);
    const int64_t whole = InflateWholeEntry(compressed.get(), entry, destination);
    if (whole >= 0)
        return whole;

    // Anything else goes through zlib, whose verdict and message stand.

    z_stream zs{};
    zs.next_in = compressed.get();
    zs.avail_in = static_cast<uInt>(entry.compressedSize);
    zs.next_out = destination;
    zs.avail_out = static_cast<uInt>(entry.uncompressedSize);
    // A window of -15 bits selects raw deflate data without a zlib header, as in ZIP entries.
    int result = inflateInit2(&zs, -15);
    if (result != Z_OK)
        ThrowFormattedError(kZipInflateInitFailed, "zlib inflateInit2 error: %s", ZlibMessage(zs, result));
    // With Z_FINISH and the output sized to the declared length, a stream that would produce more
    // than that does not reach Z_STREAM_END and is reported as an error.
    result = inflate(&zs, Z_FINISH);
    if (result != Z_STREAM_END) {
        const char *message = ZlibMessage(zs, result);
        inflateEnd(&zs);
        ThrowFormattedError(kZipInflateFailed, "zlib inflate error: %s", message);
    }
    // total_out is the count of bytes actually written, which may be fewer than avail_out allowed.
    const uLong produced = zs.total_out;
    result = inflateEnd(&zs);
    if (result != Z_OK)
        ThrowFormattedError(kZipInflateEndFailed, "zlib inflateEnd error: %s", ZlibMessage(zs, result));
    return static_cast<int64_t>(produced);
}

std::string_view StripLeadingSlash(std::string_view partName) {
    // Part names in markup start with '/', but ZIP entry names do not.
    if (!partName.empty() && partName.front() == '/')
        partName.remove_prefix(1);
    return partName;
}

// Example: "Documents/1/Pages/1.fpage" with index 2 and kLastPieceSuffix gives
// "Documents/1/Pages/1.fpage/[2].last.piece".
std::string PieceName(std::string_view name, int index, const char *suffix) {
    std::string piece(name);
    piece += "/[";
    piece += std::to_string(index);
    piece += suffix;
    return piece;
}

std::unique_ptr<XPSPart> NewPart(std::string_view partName, int64_t length) {
    auto part = std::make_unique<XPSPart>();
    part->name = partName;
    part->length = length;
    // One byte more than the length, so the data can end with a NUL.
    part->data = AllocateBytes(length + 1);
    part->data[length] = 0;
    return part;
}

// Cuts a part to the bytes its entries gave, when they gave fewer than declared.
void EndPartAt(XPSPart &part, int64_t length) {
    part.length = length;
    // Moves the NUL to the new end; length never exceeds the allocated size, because every reader
    // returns at most what was declared.
    part.data[static_cast<size_t>(length)] = 0;
}

} // namespace

XPSPackage::XPSPackage() = default;

XPSPackage::~XPSPackage() = default;

void XPSPackage::SetStream(std::unique_ptr<XStream> newStream) {
    // Entries of another archive would point into this one.
    ClearXPSPackageDirectory(*this);
    // archiveSize is reset so that the new stream's length is measured on first need.
    stream = std::move(newStream);
    archiveSize = -1;
}

namespace {

// Opens the file at a NUL-terminated path as the package's stream; the result is XFileStream::Open's.
bool OpenFileStream(XPSPackage &package, const char *path) {
    auto file = std::make_unique<XFileStream>();
    // The stream is adopted even when opening fails, so the package never keeps the previous
    // archive.
    const bool opened = file->Open(path);
    package.SetStream(std::move(file));
    return opened;
}

} // namespace

bool OpenXPSPackageFile(XPSPackage &package, const char *path) {
    OpenFileStream(package, path);
    return true;
}

bool OpenXPSPackageFile(XPSPackage &package, std::string_view path) {
    // A NUL inside the view would silently shorten the name passed through c_str, so such a path
    // is refused instead.
    if (path.find('\0') != std::string_view::npos)
        XThrow(kStreamCannotOpenFile);
    return OpenFileStream(package, std::string(path).c_str());
}

bool OpenXPSPackagePath(XPSPackage &package, const std::filesystem::path &path) {
    if (path.native().find('\0') != std::string::npos)
        XThrow(kStreamCannotOpenFile);
    return OpenFileStream(package, path.c_str());
}

void ResetXPSPackage(XPSPackage &package) {
    // Clears the entries before dropping the stream that they index.
    ClearXPSPackageDirectory(package);
    package.stream.reset();
    package.reserved = 0;
    package.archiveSize = -1;
}

void ClearXPSPackageDirectory(XPSPackage &package) {
    package.entries.clear();
    package.entries.shrink_to_fit();
    package.entryCount = 0;
}

uint32_t ReadZipUInt32(XStream &stream) {
    const uint32_t low = ReadZipUInt16(stream);
    return low | static_cast<uint32_t>(ReadZipUInt16(stream)) << 16;
}

uint16_t ReadZipUInt16(XStream &stream) {
    // Each byte is narrowed to 8 bits before it is combined, so only its low byte contributes.
    const unsigned low = static_cast<uint8_t>(stream.ReadByte());
    return static_cast<uint16_t>(low | static_cast<unsigned>(static_cast<uint8_t>(stream.ReadByte())) << 8);
}

void FindZipEndOfCentralDirectory(XPSPackage &package) {
    package.archiveSize = -1;
    // Measures the stream again, in case it changed since the last measurement.
    const int64_t size = ArchiveSize(package);
    XStream &stream = *package.stream;
    if (size < kEndRecordSize)
        return;

    // The record is the last thing in the archive but for its comment of at most 65,535 bytes.
    const int64_t tailLength = std::min(size, kEndRecordSize + kMaxCommentSize);
    const int64_t tailStart = size - tailLength;
    std::vector<uint8_t> tail(static_cast<size_t>(tailLength));
    stream.Seek(tailStart, 0);
    const int64_t got = ReadFully(stream, tail.data(), tailLength);

    // Nearest the end wins among the records whose declared comment fits in the file (a record that a
    // comment quotes loses to the real one before it); when no comment fits, the nearest record wins
    // whatever length it declares.
    int64_t nearest = -1;
    // Walks backwards from the last offset where a full 22-byte record fits, so the first match is
    // the one nearest the end.
    for (int64_t i = got - kEndRecordSize; i >= 0; --i) {
        const uint8_t *p = &tail[static_cast<size_t>(i)];
        if (ReadLittleEndian32(p) != kEndRecordSignature)
            continue;
        // The comment length at byte 20 must end within the bytes read. Example: in a 100-byte
        // archive, a record at 78 with a comment length of 0 ends exactly at 100 and is taken.
        if (i + kEndRecordSize + ReadLittleEndian16(p + 20) <= got) {
            nearest = i;
            break;
        }
        // Remembers only the first record found, nearest the end, in case no candidate's comment
        // fits.
        if (nearest < 0)
            nearest = i;
    }
    if (nearest >= 0)
        ReadZipCentralDirectory(package, tailStart + nearest);
}

void ReadZipCentralDirectory(XPSPackage &package, int64_t endRecordOffset) {
    XASSERT(package.stream);
    XStream &stream = *package.stream;
    ClearXPSPackageDirectory(package);

    stream.Seek(endRecordOffset, 0);
    const uint32_t signature = ReadZipUInt32(stream);
    if (signature != kEndRecordSignature)
        ThrowFormattedError(kZipBadEndRecordSignature, "wrong zip end of central directory signature (0x%x)",
                            signature);
    // Skips the disk numbers, reads the entry count, then skips the directory size to reach its
    // offset.
    SkipBytes(stream, 6);
    const uint16_t count16 = ReadZipUInt16(stream);
    SkipBytes(stream, 4);
    const uint32_t offset32 = ReadZipUInt32(stream);

    int64_t count = count16;
    int64_t directoryOffset = static_cast<int32_t>(offset32);
    // A saturated count or offset means the real values are in the ZIP64 end record, reached
    // through the fixed-size locator just before this record.
    if (count16 == 0xFFFF || offset32 == 0xFFFFFFFF) {
        if (endRecordOffset < kZip64LocatorSize)
            XThrow(kZipNoZip64Locator);
        stream.Seek(endRecordOffset - kZip64LocatorSize, 0);
        if (ReadZipUInt32(stream) != kZip64LocatorSignature)
            XThrow(kZipNoZip64Locator);
        // Skips the locator's disk number; the next 8 bytes hold the ZIP64 end record's offset.
        SkipBytes(stream, 4);
        const int64_t recordOffset = HoldToInt32(ReadZipUInt64(stream));
        if (recordOffset < 0)
            XThrow(kZipBadDirectory);
        stream.Seek(recordOffset, 0);
        if (ReadZipUInt32(stream) != kZip64EndRecordSignature)
            XThrow(kZipBadZip64EndSignature);
        // Reads the count and offset at fixed positions in the ZIP64 end record; each is held to
        // the int32 range, so one too large becomes -1 and is refused below.
        SkipBytes(stream, 20);
        count = HoldToInt32(ReadZipUInt64(stream));
        SkipBytes(stream, 16);
        directoryOffset = HoldToInt32(ReadZipUInt64(stream));
    }
    if (count < 0 || directoryOffset < 0)
        XThrow(kZipBadDirectory);

    try {
        // When a record is bad, the entries already read are still sorted before the error
        // propagates, so FindZipEntry keeps its sorted precondition.
        ReadCentralDirectoryRecords(package, directoryOffset, count);
    } catch (const XException &) {
        SortEntries(package);
        throw;
    }
    SortEntries(package);
}

const XPSZipEntry *FindZipEntry(const XPSPackage &package, std::string_view name) {
    const auto it = std::lower_bound(package.entries.begin(), package.entries.end(), name,
                                     [](const XPSZipEntry &entry, std::string_view key) {
                                         return CompareIgnoringCase(entry.name, key) < 0;
                                     });
    // lower_bound finds the first name not ordering before the key; the found entry is returned
    // only when that name matches ignoring case.
    return it != package.entries.end() && CompareIgnoringCase(it->name, name) == 0 ? &*it : nullptr;
}

bool XPSPartExists(const XPSPackage &package, std::string_view partName) {
    const std::string_view name = StripLeadingSlash(partName);
    // A part split into pieces exists when its piece 0 exists, whether that piece is a middle
    // piece or the last one.
    return FindZipEntry(package, name) || FindZipEntry(package, PieceName(name, 0, kPieceSuffix)) ||
           FindZipEntry(package, PieceName(name, 0, kLastPieceSuffix));
}

int64_t XPSPartSizeLimit(XPSPartKind kind) {
    constexpr int64_t kMiB = int64_t{1} << 20;
    switch (kind) {
    case XPSPartKind::Markup:
    case XPSPartKind::Font:
        return 64 * kMiB;
    case XPSPartKind::ColorProfile:
        return 16 * kMiB;
    case XPSPartKind::Image:
        return 128 * kMiB;
    }
    // Reached only for a value outside the enumerators; a limit of 0 then refuses every part that
    // is not empty.
    return 0;
}

std::unique_ptr<XPSPart> ReadXPSPart(XPSPackage &package, std::string_view partName, XPSPartKind kind) {
    const int64_t limit = XPSPartSizeLimit(kind);
    const std::string_view name = StripLeadingSlash(partName);
    if (const XPSZipEntry *entry = FindZipEntry(package, name)) {
        // The archive-fit check and the kind limit both run before NewPart allocates.
        CheckEntryFits(package, *entry);
        if (entry->uncompressedSize > limit)
            XThrow(kZipBadSize);
        // partName keeps its leading '/', while name without it was used for the lookup.
        auto part = NewPart(partName, entry->uncompressedSize);
        EndPartAt(*part, ReadZipEntryData(package, *entry, part->data.get()));
        return part;
    }

    std::vector<const XPSZipEntry *> pieces;
    int64_t length = 0;
    for (int index = 0;; ++index) {
        // The .last.piece name is tried only when no middle piece has this index; a gap in the
        // numbering throws kZipMissingPart.
        const XPSZipEntry *piece = FindZipEntry(package, PieceName(name, index, kPieceSuffix));
        const XPSZipEntry *last =
            piece ? nullptr : FindZipEntry(package, PieceName(name, index, kLastPieceSuffix));
        if (!piece && !last)
            ThrowFormattedError(kZipMissingPart, "cannot find all pieces for part '%.*s'",
                                static_cast<int>(partName.size()), partName.data());
        const XPSZipEntry &entry = piece ? *piece : *last;
        CheckEntryFits(package, entry);
        pieces.push_back(&entry);
        length += entry.uncompressedSize;
        // Checked after each piece, so the loop stops as soon as the sum passes the limit and
        // never allocates for it.
        if (length > limit)
            XThrow(kZipBadSize);
        if (last)
            break;
    }

    auto part = NewPart(partName, length);
    int64_t at = 0;
    for (const XPSZipEntry *piece : pieces)
        at += ReadZipEntryData(package, *piece, part->data.get() + at);
    EndPartAt(*part, at);
    return part;
}

int64_t ReadZipEntryData(XPSPackage &package, const XPSZipEntry &entry, uint8_t *destination) {
    const int64_t size = ArchiveSize(package);
    XStream &stream = *package.stream;
    stream.Seek(entry.localHeaderOffset, 0);
    const uint32_t signature = ReadZipUInt32(stream);
    if (signature != kLocalHeaderSignature)
        ThrowFormattedError(kZipBadLocalSignature, "wrong zip local file signature (0x%x)", signature);
    // Skips the version and flags to reach the method, then the time, date, CRC and sizes to reach
    // the name and extra lengths.
    SkipBytes(stream, 4);
    const uint16_t method = ReadZipUInt16(stream);
    SkipBytes(stream, 16);
    const uint16_t nameLength = ReadZipUInt16(stream);
    const uint16_t extraLength = ReadZipUInt16(stream);
    // Uses the local header's own name and extra lengths, which may differ from those in the
    // central record.
    const int64_t dataOffset = entry.localHeaderOffset + kLocalHeaderSize + nameLength + extraLength;
    int64_t produced = entry.uncompressedSize;
    if (method == 0) {
        // A stored entry is its declared uncompressed size, whatever compressed size is recorded.
        if (!StoredEntryFits(entry, dataOffset, size))
            XThrow(kZipBadSize);
        stream.Seek(dataOffset, 0);
        if (ReadFully(stream, destination, entry.uncompressedSize) != entry.uncompressedSize)
            XThrow(kZipBadSize);
    } else if (method == 8) {
        if (!DeflatedEntryFits(entry, dataOffset, size))
            XThrow(kZipBadSize);
        stream.Seek(dataOffset, 0);
        produced = InflateEntry(stream, entry, destination);
        if (produced != entry.uncompressedSize)
            std::printf("warning: zip entry '%s' inflates to %lld bytes, not %lld as recorded\n",
                        entry.name.c_str(), static_cast<long long>(produced),
                        static_cast<long long>(entry.uncompressedSize));
    } else {
        XThrow(kZipUnknownMethod);
    }
    // The CRC covers only the bytes produced; a mismatch warns but the data is still returned.
    const uint32_t crc = libdeflate_crc32(0, destination, static_cast<size_t>(produced));
    if (crc != entry.crc)
        std::printf("warning: zip entry '%s' has CRC-32 0x%08x, not 0x%08x as recorded\n", entry.name.c_str(),
                    crc, entry.crc);
    return produced;
}
