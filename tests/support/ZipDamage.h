// Damages a built ZIP archive in place at the offsets its layout recorded, for tests of broken input.
// Entries are addressed by their index in archive order (ZipLayout::IndexOf finds one by name).
#pragma once

#include "stream/ZipWriter.h"

// Little-endian writes at any offset inside the archive.
void PatchU16(ZipArchive &archive, uint64_t offset, uint16_t value);
void PatchU32(ZipArchive &archive, uint64_t offset, uint32_t value);
void PatchU64(ZipArchive &archive, uint64_t offset, uint64_t value);

void SetLocalHeaderSignature(ZipArchive &archive, size_t entry, uint32_t value);
void SetCentralHeaderSignature(ZipArchive &archive, size_t entry, uint32_t value);
void SetEndRecordSignature(ZipArchive &archive, uint32_t value);
// Need an archive built with ZIP64.
void SetZip64LocatorSignature(ZipArchive &archive, uint32_t value);
void SetZip64EndRecordSignature(ZipArchive &archive, uint32_t value);
void SetZip64EndRecordOffset(ZipArchive &archive, uint64_t offset);

// Compression method in both the local and the central header.
void SetMethod(ZipArchive &archive, size_t entry, uint16_t method);
// CRC-32 everywhere the entry records it: local header or data descriptor, and central header.
void SetCrc(ZipArchive &archive, size_t entry, uint32_t crc);
// Sizes and local header offset as the central directory states them: in the header fields, or in the
// ZIP64 extra field when the archive has one. Values beyond 32 bits need a ZIP64 archive.
void SetCentralSizes(ZipArchive &archive, size_t entry, uint64_t compressed, uint64_t uncompressed);
void SetCentralLocalHeaderOffset(ZipArchive &archive, size_t entry, uint64_t offset);

// Entry count and central directory offset in the record that holds them (ZIP64 end record when present).
void SetEntryCount(ZipArchive &archive, uint64_t count);
void SetCentralDirectoryOffset(ZipArchive &archive, uint64_t offset);

// Cuts the archive after its first size bytes.
void Truncate(ZipArchive &archive, uint64_t size);
