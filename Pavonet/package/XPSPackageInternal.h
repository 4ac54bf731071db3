// The package layer's entry points: number syntax, part names and URIs, relationship types and the
// ZIP readers that hand out a package's parts.
#pragma once

#include "package/XPSPart.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

class XStream;
struct XPSPackage;
struct XPSZipEntry;

// Number text

// 0-15 for '0'-'9', 'A'-'F' and 'a'-'f'; 0 for any other character.
int HexDigitValue(int c);

// Reads the leading ASCII digits as an unsigned decimal number (0 when there are none; no sign; held at
// UINT64_MAX when larger) and returns the position after them.
const char *ParseDecimal(const char *text, uint64_t &value);

// Whether the character can be part of a number run: a digit, '+', '-', '.', 'E' or 'e'.
bool IsNumberCharacter(int c);

// The leading integer of the text as atoi reads it (white space, an optional sign, then digits; 0
// when there are none), held to the 32-bit range instead of overflowing.
int ParseXPSInteger(const char *text);

// allDigits is set when every character of the text is an ASCII digit (also for an empty text); the
// result is ParseXPSInteger of the text.
int ParseDigitsOnly(const char *text, bool &allDigits);

// Reads the leading run of number characters as a floating-point number and returns the position
// after the run. The value is stored when the run starts with a finite number (the longest prefix
// that forms one); an empty run, or one whose number overflows or underflows, leaves it alone.
const char *ParseNumberText(const char *text, double &value);

// Numbers: decimal numbers with an optional sign, fraction and exponent. Infinities, NaN, hexadecimal
// forms and values beyond the double range are not numbers.

// Space, tab, carriage return or line feed.
constexpr bool IsXPSSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
constexpr bool IsXPSDigit(char c) {
    return c >= '0' && c <= '9';
}

// Reads the number that starts exactly at `p`. Returns the position after it, or `p` with `value` 0 when no
// number starts there. Values too small for a double read as 0.
const char *ReadXPSNumber(const char *p, const char *end, double &value);
// Reads an optionally signed decimal integer at `p` and ignores what follows its digits; 0 when there is
// none. Saturates at the long long range.
long long ReadXPSInteger(const char *p, const char *end);
// Skips leading white space and reads a number; 0 when none starts there.
double ParseXPSDouble(std::string_view text);
// Skips leading white space, reads a number and cuts its fraction, held to the 32-bit range; 0 when none
// starts there.
int32_t ParseXPSWholeNumber(std::string_view text);
// One item of a number list: white space, a number, white space and one comma. `value` is the number read,
// or 0 when there is none. Returns false and leaves `p` alone when there is neither a number nor a comma.
bool ReadXPSListNumber(const char *&p, const char *end, double &value);
// Reads up to `n` numbers separated by white space and single commas. A position that holds no number
// gives 0 without advancing; values after the end of the text keep what the caller put there. Returns the
// offset after the numbers read.
size_t ParseXPSNumbers(std::string_view text, int n, double *values);
// Reads one pair "x,y"; numbers that are missing keep the caller's values.
void ParseXPSPointPair(std::string_view text, double &x, double &y);

// Part names and URIs

// Part names are handled in buffers of this size: at most 1,023 bytes and a NUL.
inline constexpr size_t kXPSPartNameSize = 1024;

// Copies at most size - 1 bytes of source and ends the copy with a NUL (nothing is written when size
// is 0). Returns the length of source, so a result of size or more means the copy was cut.
size_t CopyText(char *destination, const char *source, size_t size);

// Appends source to the text in destination within size bytes the same way; returns the length the
// whole text would have.
size_t AppendText(char *destination, const char *source, size_t size);

// The position after "scheme:" when the text starts with a URI scheme, else the text itself.
const char *SkipURIScheme(const char *text);

// The position of the path when the text starts with "//authority", else the text itself.
const char *SkipURIAuthority(const char *text);

// Whether the text has a scheme or, after any scheme, starts with "//".
bool IsAbsoluteURI(const char *text);

// Removes repeated slashes, "." segments and ".." with the segment before it from the path of a URI,
// leaving any scheme and authority before it and any query or fragment after it unchanged. ".." above
// the root of an absolute path is dropped and kept at the start of a relative one; a trailing slash
// goes (the root stays) and an empty text becomes ".".
void CleanURIPath(std::string &text);

// Resolves a reference against a base directory into destination (size bytes): a reference with a
// scheme, an authority or a leading '/' stands alone, anything else is joined to base with one '/';
// the result is cleaned with CleanURIPath and never percent-decoded. A result of an absolute base can
// not climb above the package root. Returns false, leaving a cut copy, when the result does not fit.
bool ResolveXPSPartName(char *destination, const char *base, const char *reference, size_t size);

// Reference resolution: a reference written in page markup (a part name, a hyperlink) resolved against
// the folder of the part that holds it, without a length limit.

// The reference resolved against `base` and cleaned, as ResolveXPSPartName does, however long.
std::string ResolveXPSReference(std::string_view base, std::string_view reference);

// The folder of a part name: the text up to and including its last '/'; empty without one.
std::string_view XPSPartFolder(std::string_view partName);

// Relationship types recognised in a package's relationship parts, each compared as an exact string

// The fixed document sequence that starts the package, in XPS 1.0 and in OpenXPS.
inline constexpr std::string_view kXPSFixedRepresentationType =
    "http://schemas.microsoft.com/xps/2005/06/fixedrepresentation";
inline constexpr std::string_view kOpenXPSFixedRepresentationType =
    "http://schemas.openxps.org/oxps/v1.0/fixedrepresentation";

// The DocumentStructure part of a fixed document, in XPS 1.0 and in OpenXPS.
inline constexpr std::string_view kXPSDocumentStructureType =
    "http://schemas.microsoft.com/xps/2005/06/documentstructure";
inline constexpr std::string_view kOpenXPSDocumentStructureType =
    "http://schemas.openxps.org/oxps/v1.0/documentstructure";

// The package's core properties.
inline constexpr std::string_view kCorePropertiesRelationshipType =
    "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties";

// ZIP reading: the parts handed out by name, whole entries or joined interleaved pieces

// Codes of the readers: a wrong signature of the end record, a central record or a local header (each
// after printing "wrong zip ... signature (0x%x)"), no ZIP64 locator where the end record calls for one,
// and a wrong ZIP64 end record signature.
inline constexpr int kZipBadEndRecordSignature = -97;
inline constexpr int kZipBadCentralSignature = -98;
inline constexpr int kZipBadLocalSignature = -106;
inline constexpr int kZipNoZip64Locator = -131;
inline constexpr int kZipBadZip64EndSignature = -133;
// A directory value out of range, or a central record that runs past the end of the archive.
inline constexpr int kZipBadDirectory = -132;
// A part, or one of its pieces, is not in the archive (after printing "cannot find all pieces for part
// '%s'").
inline constexpr int kZipMissingPart = -99;
// zlib fails to start, run or end inflating an entry (after printing zlib's message).
inline constexpr int kZipInflateInitFailed = -102;
inline constexpr int kZipInflateFailed = -103;
inline constexpr int kZipInflateEndFailed = -104;
// An entry stored with a method other than stored or deflated.
inline constexpr int kZipUnknownMethod = -105;
// A part's sizes cannot be what the archive holds: data past its end, more output than the input can
// inflate to, a part beyond 2^31 - 1 bytes or its kind's limit, no memory for it.
inline constexpr int kZipBadSize = -109;

// Opens the file at a UTF-8 path as the package's stream; throws kStreamCannotOpenFile when it cannot be
// opened.
bool OpenXPSPackageFile(XPSPackage &package, const char *path);

// The same for a UTF-8 path that need not end in a NUL, and for a path as the file system holds it; each
// returns what XFileStream::Open returns. A name holding a NUL names no file: kStreamCannotOpenFile.
bool OpenXPSPackageFile(XPSPackage &package, std::string_view path);
bool OpenXPSPackagePath(XPSPackage &package, const std::filesystem::path &path);

// Returns the package to the state of a new record: no stream, no entries.
void ResetXPSPackage(XPSPackage &package);

// Empties the directory and keeps the stream, as before the directory is read.
void ClearXPSPackageDirectory(XPSPackage &package);

// Locates the end of central directory record and reads the directory; an archive without one is
// left with no entries. The record nearest the end whose declared comment fits in the archive is taken,
// or, when none fits, the one nearest the end.
void FindZipEndOfCentralDirectory(XPSPackage &package);

// Reads the central directory whose end record starts at endRecordOffset.
void ReadZipCentralDirectory(XPSPackage &package, int64_t endRecordOffset);

// The entry of that name (ASCII case ignored), or null.
const XPSZipEntry *FindZipEntry(const XPSPackage &package, std::string_view name);

// Whether the part (leading '/' ignored) is an entry or the start of a run of interleaved pieces.
bool XPSPartExists(const XPSPackage &package, std::string_view partName);

// What a part is read as; each kind has its own limit on the part's inflated size.
enum class XPSPartKind {
    Markup,       // pages, resource dictionaries, relationships, structure and properties: 64 MiB
    Font,         // 64 MiB
    ColorProfile, // 16 MiB
    Image,        // 128 MiB
};

// The largest part of that kind, in bytes.
int64_t XPSPartSizeLimit(XPSPartKind kind);

// The part's whole bytes; throws the package's codes on failure, kZipBadSize also before anything is
// allocated when the part is larger than its kind's limit.
std::unique_ptr<XPSPart> ReadXPSPart(XPSPackage &package, std::string_view partName, XPSPartKind kind);

// Reads one entry's data into destination, which holds entry.uncompressedSize bytes, and returns the bytes
// read: a stored entry is read as its uncompressed size whatever compressed size is recorded; a deflated
// stream that ends before the declared size gives what it inflates to, after a warning on standard output.
// Data whose CRC-32 differs from the recorded one is kept, after a warning.
int64_t ReadZipEntryData(XPSPackage &package, const XPSZipEntry &entry, uint8_t *destination);

// Little-endian integers read byte by byte; bytes past the end of the stream read as all ones.
uint32_t ReadZipUInt32(XStream &stream);
uint16_t ReadZipUInt16(XStream &stream);
