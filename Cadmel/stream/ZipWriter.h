// Writes ZIP archives from in-memory entries, and records where every structure landed (tests damage
// precise fields afterwards).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

enum class ZipMethod : uint16_t { Stored = 0, Deflated = 8 };

// Offsets are from the start of the archive.
struct ZipEntryLayout {
    std::string name;
    uint64_t localHeader = 0;
    uint64_t data = 0;
    uint64_t dataDescriptor = 0; // 0 when the entry has none
    uint64_t centralHeader = 0;
    uint32_t crc = 0;
    uint64_t compressedSize = 0;
    uint64_t uncompressedSize = 0;
    ZipMethod method = ZipMethod::Stored;
};

struct ZipLayout {
    std::vector<ZipEntryLayout> entries; // in archive order
    uint64_t centralDirectory = 0;
    uint64_t centralDirectorySize = 0;
    bool zip64 = false;
    uint64_t zip64EndRecord = 0; // valid when zip64
    uint64_t zip64Locator = 0;   // valid when zip64
    uint64_t endRecord = 0;

    // Index of the first entry with this exact name; throws when there is none.
    size_t IndexOf(std::string_view name) const;
};

struct ZipArchive {
    std::vector<uint8_t> bytes;
    ZipLayout layout;

    // Creates or replaces the file (through XSafeOutputFile: a failure leaves it as it was); throws
    // std::runtime_error naming it and the cause when it cannot be written whole.
    void WriteTo(const std::string &path) const;
};

class ZipWriter {
public:
    // Entries keep the order they are added in; names are stored as given, duplicates included.
    void Add(std::string_view name, std::span<const uint8_t> data, ZipMethod method = ZipMethod::Deflated);
    void Add(std::string_view name, std::string_view text, ZipMethod method = ZipMethod::Deflated);

    // ZIP64 extra fields, end record and locator for every entry, even when nothing needs them.
    // Archives whose sizes or offsets do not fit 32 bits get them regardless.
    void SetZip64(bool on) { zip64_ = on; }
    // Sizes and CRC go into a data descriptor after each entry's data instead of its local header.
    void SetDataDescriptors(bool on) { dataDescriptors_ = on; }
    void SetComment(std::string_view comment) { comment_ = comment; }

    ZipArchive Build() const;

private:
    struct Entry {
        std::string name;
        std::vector<uint8_t> data;
        ZipMethod method;
    };

    std::vector<Entry> entries_;
    bool zip64_ = false;
    bool dataDescriptors_ = false;
    std::string comment_;
};
