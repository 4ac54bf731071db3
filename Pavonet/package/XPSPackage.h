// The ZIP level of an XPS package: the central directory read once when a document opens, and the
// parts handed out by name, whole entries or joined interleaved pieces.
#pragma once

#include "package/XPSPart.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class XStream;

// One central-directory record. Sizes and offset lie between 0 and 2^31 - 1.
struct XPSZipEntry {
    std::string name; // exactly as stored
    int64_t localHeaderOffset = 0;
    int64_t compressedSize = 0;
    int64_t uncompressedSize = 0;
    uint32_t crc = 0;
};

// The archive of one open document; used by one thread at a time (reads share the stream position).
struct XPSPackage {
    XPSPackage();
    ~XPSPackage();
    XPSPackage(const XPSPackage &) = delete;
    XPSPackage &operator=(const XPSPackage &) = delete;

    // Adopts a stream the caller opened.
    void SetStream(std::unique_ptr<XStream> stream);

    uint64_t reserved = 0;
    std::unique_ptr<XStream> stream;
    std::vector<XPSZipEntry> entries; // sorted by name, ASCII case ignored
    int64_t entryCount = 0;
    int64_t archiveSize = -1; // length of the stream, measured on first need
};

// Opens the file at a UTF-8 path as the package's stream; throws -101 when it cannot be opened.
bool OpenXPSPackageFile(XPSPackage &package, const char *path);

// Locates the end of central directory record and reads the directory; an archive without one is
// left with no entries.
void FindZipEndOfCentralDirectory(XPSPackage &package);

// Reads the central directory whose end record starts at endRecordOffset.
void ReadZipCentralDirectory(XPSPackage &package, int64_t endRecordOffset);

// The entry of that name (ASCII case ignored), or null.
const XPSZipEntry *FindZipEntry(const XPSPackage &package, std::string_view name);

// Whether the part (leading '/' ignored) is an entry or the start of a run of interleaved pieces.
bool XPSPartExists(const XPSPackage &package, std::string_view partName);

// The part's whole bytes; throws the package's codes on failure.
std::unique_ptr<XPSPart> ReadXPSPart(XPSPackage &package, std::string_view partName);

// Reads one entry's data into destination, which holds entry.uncompressedSize bytes, and checks its CRC-32.
void ReadZipEntryData(XPSPackage &package, const XPSZipEntry &entry, uint8_t *destination);

// Little-endian integers read byte by byte; bytes past the end of the stream read as all ones.
uint32_t ReadZipUInt32(XStream &stream);
uint16_t ReadZipUInt16(XStream &stream);
