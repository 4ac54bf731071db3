#include "ZipDamage.h"

#include <stdexcept>

namespace {

void Patch(ZipArchive &archive, uint64_t offset, uint64_t value, int size) {
    if (offset > archive.bytes.size() || archive.bytes.size() - offset < static_cast<uint64_t>(size))
        throw std::out_of_range("patch outside the archive");
    for (int i = 0; i < size; ++i)
        archive.bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

const ZipEntryLayout &EntryAt(const ZipArchive &archive, size_t entry) {
    return archive.layout.entries.at(entry);
}

void RequireZip64(const ZipArchive &archive) {
    if (!archive.layout.zip64)
        throw std::logic_error("archive has no ZIP64 records");
}

void RequireFits32(const ZipArchive &archive, uint64_t value) {
    if (!archive.layout.zip64 && value > 0xFFFFFFFF)
        throw std::logic_error("value needs a ZIP64 archive");
}

// The ZIP64 extra field of a central header: id, size, then uncompressed size, compressed size and
// local header offset.
uint64_t CentralZip64Values(const ZipEntryLayout &e) {
    return e.centralHeader + 46 + e.name.size() + 4;
}

} // namespace

void PatchU16(ZipArchive &archive, uint64_t offset, uint16_t value) {
    Patch(archive, offset, value, 2);
}
void PatchU32(ZipArchive &archive, uint64_t offset, uint32_t value) {
    Patch(archive, offset, value, 4);
}
void PatchU64(ZipArchive &archive, uint64_t offset, uint64_t value) {
    Patch(archive, offset, value, 8);
}

void SetLocalHeaderSignature(ZipArchive &archive, size_t entry, uint32_t value) {
    PatchU32(archive, EntryAt(archive, entry).localHeader, value);
}

void SetCentralHeaderSignature(ZipArchive &archive, size_t entry, uint32_t value) {
    PatchU32(archive, EntryAt(archive, entry).centralHeader, value);
}

void SetEndRecordSignature(ZipArchive &archive, uint32_t value) {
    PatchU32(archive, archive.layout.endRecord, value);
}

void SetZip64LocatorSignature(ZipArchive &archive, uint32_t value) {
    RequireZip64(archive);
    PatchU32(archive, archive.layout.zip64Locator, value);
}

void SetZip64EndRecordSignature(ZipArchive &archive, uint32_t value) {
    RequireZip64(archive);
    PatchU32(archive, archive.layout.zip64EndRecord, value);
}

void SetZip64EndRecordOffset(ZipArchive &archive, uint64_t offset) {
    RequireZip64(archive);
    PatchU64(archive, archive.layout.zip64Locator + 8, offset);
}

void SetMethod(ZipArchive &archive, size_t entry, uint16_t method) {
    const ZipEntryLayout &e = EntryAt(archive, entry);
    PatchU16(archive, e.localHeader + 8, method);
    PatchU16(archive, e.centralHeader + 10, method);
}

void SetCrc(ZipArchive &archive, size_t entry, uint32_t crc) {
    const ZipEntryLayout &e = EntryAt(archive, entry);
    if (e.dataDescriptor != 0)
        PatchU32(archive, e.dataDescriptor + 4, crc);
    else
        PatchU32(archive, e.localHeader + 14, crc);
    PatchU32(archive, e.centralHeader + 16, crc);
}

void SetCentralSizes(ZipArchive &archive, size_t entry, uint64_t compressed, uint64_t uncompressed) {
    const ZipEntryLayout &e = EntryAt(archive, entry);
    RequireFits32(archive, compressed);
    RequireFits32(archive, uncompressed);
    if (archive.layout.zip64) {
        PatchU64(archive, CentralZip64Values(e), uncompressed);
        PatchU64(archive, CentralZip64Values(e) + 8, compressed);
    } else {
        PatchU32(archive, e.centralHeader + 20, static_cast<uint32_t>(compressed));
        PatchU32(archive, e.centralHeader + 24, static_cast<uint32_t>(uncompressed));
    }
}

void SetCentralLocalHeaderOffset(ZipArchive &archive, size_t entry, uint64_t offset) {
    const ZipEntryLayout &e = EntryAt(archive, entry);
    RequireFits32(archive, offset);
    if (archive.layout.zip64)
        PatchU64(archive, CentralZip64Values(e) + 16, offset);
    else
        PatchU32(archive, e.centralHeader + 42, static_cast<uint32_t>(offset));
}

void SetEntryCount(ZipArchive &archive, uint64_t count) {
    if (archive.layout.zip64) {
        PatchU64(archive, archive.layout.zip64EndRecord + 24, count);
        PatchU64(archive, archive.layout.zip64EndRecord + 32, count);
    } else {
        if (count > 0xFFFF)
            throw std::logic_error("count needs a ZIP64 archive");
        PatchU16(archive, archive.layout.endRecord + 8, static_cast<uint16_t>(count));
        PatchU16(archive, archive.layout.endRecord + 10, static_cast<uint16_t>(count));
    }
}

void SetCentralDirectoryOffset(ZipArchive &archive, uint64_t offset) {
    RequireFits32(archive, offset);
    if (archive.layout.zip64)
        PatchU64(archive, archive.layout.zip64EndRecord + 48, offset);
    else
        PatchU32(archive, archive.layout.endRecord + 16, static_cast<uint32_t>(offset));
}

void Truncate(ZipArchive &archive, uint64_t size) {
    if (size < archive.bytes.size())
        archive.bytes.resize(size);
}
