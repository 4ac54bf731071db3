#include "stream/ZipWriter.h"

#include "stream/XSafeOutputFile.h"

#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

namespace {

constexpr uint32_t kLocalHeaderSignature = 0x04034b50;
constexpr uint32_t kDataDescriptorSignature = 0x08074b50;
constexpr uint32_t kCentralHeaderSignature = 0x02014b50;
constexpr uint32_t kZip64EndRecordSignature = 0x06064b50;
constexpr uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr uint32_t kEndRecordSignature = 0x06054b50;

constexpr uint16_t kDataDescriptorFlag = 0x0008;
constexpr uint16_t kVersion20 = 20;
constexpr uint16_t kVersion45 = 45;
constexpr uint16_t kMadeByUnix = 3 << 8;
constexpr uint16_t kDosDate1980 = (0 << 9) | (1 << 5) | 1; // 1980-01-01, time 00:00:00
constexpr uint32_t kMax32 = 0xFFFFFFFF;
constexpr uint16_t kMax16 = 0xFFFF;

class Out {
public:
    explicit Out(std::vector<uint8_t> &bytes) : bytes_(bytes) {}
    uint64_t Position() const { return bytes_.size(); }
    void U16(uint16_t v) {
        for (int i = 0; i < 2; ++i)
            bytes_.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void U32(uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes_.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void U64(uint64_t v) {
        for (int i = 0; i < 8; ++i)
            bytes_.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void Bytes(std::span<const uint8_t> data) { bytes_.insert(bytes_.end(), data.begin(), data.end()); }
    void Text(std::string_view text) { bytes_.insert(bytes_.end(), text.begin(), text.end()); }

private:
    std::vector<uint8_t> &bytes_;
};

std::vector<uint8_t> RawDeflate(std::span<const uint8_t> data) {
    z_stream z{};
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    std::vector<uint8_t> out(deflateBound(&z, static_cast<uLong>(data.size())));
    z.next_in = const_cast<Bytef *>(data.data());
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    if (result != Z_STREAM_END)
        throw std::runtime_error("deflate did not finish");
    return out;
}

uint32_t Crc32(std::span<const uint8_t> data) {
    return static_cast<uint32_t>(crc32(crc32(0, nullptr, 0), data.data(), static_cast<uInt>(data.size())));
}

} // namespace

void ZipWriter::Add(std::string_view name, std::span<const uint8_t> data, ZipMethod method) {
    if (name.size() > kMax16)
        throw std::invalid_argument("zip entry name too long");
    if (data.size() > std::numeric_limits<uInt>::max())
        throw std::invalid_argument("zip entry too large for this writer");
    entries_.push_back({std::string(name), {data.begin(), data.end()}, method});
}

void ZipWriter::Add(std::string_view name, std::string_view text, ZipMethod method) {
    Add(name, std::span(reinterpret_cast<const uint8_t *>(text.data()), text.size()), method);
}

ZipArchive ZipWriter::Build() const {
    if (comment_.size() > kMax16)
        throw std::invalid_argument("zip comment too long");

    std::vector<std::vector<uint8_t>> stored;
    stored.reserve(entries_.size());
    uint64_t roughSize = 0;
    for (const Entry &e : entries_) {
        stored.push_back(e.method == ZipMethod::Deflated ? RawDeflate(e.data) : e.data);
        roughSize += 30 + 46 + 2 * e.name.size() + 2 * 28 + 24 + stored.back().size();
    }
    const bool zip64 = zip64_ || entries_.size() >= kMax16 || roughSize >= kMax32;
    const uint16_t flags = dataDescriptors_ ? kDataDescriptorFlag : 0;
    const uint16_t version = zip64 ? kVersion45 : kVersion20;

    ZipArchive archive;
    archive.layout.zip64 = zip64;
    Out out(archive.bytes);

    for (size_t i = 0; i < entries_.size(); ++i) {
        const Entry &e = entries_[i];
        ZipEntryLayout entry;
        entry.name = e.name;
        entry.method = e.method;
        entry.crc = Crc32(e.data);
        entry.compressedSize = stored[i].size();
        entry.uncompressedSize = e.data.size();
        entry.localHeader = out.Position();

        out.U32(kLocalHeaderSignature);
        out.U16(version);
        out.U16(flags);
        out.U16(static_cast<uint16_t>(e.method));
        out.U16(0);
        out.U16(kDosDate1980);
        out.U32(dataDescriptors_ ? 0 : entry.crc);
        if (zip64) {
            out.U32(kMax32);
            out.U32(kMax32);
        } else {
            out.U32(dataDescriptors_ ? 0 : static_cast<uint32_t>(entry.compressedSize));
            out.U32(dataDescriptors_ ? 0 : static_cast<uint32_t>(entry.uncompressedSize));
        }
        out.U16(static_cast<uint16_t>(e.name.size()));
        out.U16(zip64 ? 20 : 0);
        out.Text(e.name);
        if (zip64) {
            out.U16(1);
            out.U16(16);
            out.U64(dataDescriptors_ ? 0 : entry.uncompressedSize);
            out.U64(dataDescriptors_ ? 0 : entry.compressedSize);
        }
        entry.data = out.Position();
        out.Bytes(stored[i]);

        if (dataDescriptors_) {
            entry.dataDescriptor = out.Position();
            out.U32(kDataDescriptorSignature);
            out.U32(entry.crc);
            if (zip64) {
                out.U64(entry.compressedSize);
                out.U64(entry.uncompressedSize);
            } else {
                out.U32(static_cast<uint32_t>(entry.compressedSize));
                out.U32(static_cast<uint32_t>(entry.uncompressedSize));
            }
        }
        archive.layout.entries.push_back(std::move(entry));
    }

    archive.layout.centralDirectory = out.Position();
    for (ZipEntryLayout &entry : archive.layout.entries) {
        entry.centralHeader = out.Position();
        out.U32(kCentralHeaderSignature);
        out.U16(kMadeByUnix | version);
        out.U16(version);
        out.U16(flags);
        out.U16(static_cast<uint16_t>(entry.method));
        out.U16(0);
        out.U16(kDosDate1980);
        out.U32(entry.crc);
        out.U32(zip64 ? kMax32 : static_cast<uint32_t>(entry.compressedSize));
        out.U32(zip64 ? kMax32 : static_cast<uint32_t>(entry.uncompressedSize));
        out.U16(static_cast<uint16_t>(entry.name.size()));
        out.U16(zip64 ? 28 : 0);
        out.U16(0);
        out.U16(0);
        out.U16(0);
        out.U32(0);
        out.U32(zip64 ? kMax32 : static_cast<uint32_t>(entry.localHeader));
        out.Text(entry.name);
        if (zip64) {
            out.U16(1);
            out.U16(24);
            out.U64(entry.uncompressedSize);
            out.U64(entry.compressedSize);
            out.U64(entry.localHeader);
        }
    }
    archive.layout.centralDirectorySize = out.Position() - archive.layout.centralDirectory;

    const uint64_t count = entries_.size();
    if (zip64) {
        archive.layout.zip64EndRecord = out.Position();
        out.U32(kZip64EndRecordSignature);
        out.U64(44);
        out.U16(kMadeByUnix | kVersion45);
        out.U16(kVersion45);
        out.U32(0);
        out.U32(0);
        out.U64(count);
        out.U64(count);
        out.U64(archive.layout.centralDirectorySize);
        out.U64(archive.layout.centralDirectory);

        archive.layout.zip64Locator = out.Position();
        out.U32(kZip64LocatorSignature);
        out.U32(0);
        out.U64(archive.layout.zip64EndRecord);
        out.U32(1);
    }

    archive.layout.endRecord = out.Position();
    out.U32(kEndRecordSignature);
    out.U16(0);
    out.U16(0);
    out.U16(zip64 ? kMax16 : static_cast<uint16_t>(count));
    out.U16(zip64 ? kMax16 : static_cast<uint16_t>(count));
    out.U32(zip64 ? kMax32 : static_cast<uint32_t>(archive.layout.centralDirectorySize));
    out.U32(zip64 ? kMax32 : static_cast<uint32_t>(archive.layout.centralDirectory));
    out.U16(static_cast<uint16_t>(comment_.size()));
    out.Text(comment_);
    return archive;
}

size_t ZipLayout::IndexOf(std::string_view name) const {
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].name == name)
            return i;
    }
    throw std::out_of_range("no zip entry " + std::string(name));
}

void ZipArchive::WriteTo(const std::string &path) const {
    const auto fail = [&path](int error) {
        throw std::runtime_error("cannot write " + path +
                                 (error != 0 ? ": " + std::string(std::strerror(error)) : ""));
    };
    // Written whole into a temporary file that then takes the file's place: a failure leaves it as it was.
    XSafeOutputFile file;
    if (!file.TryOpen(path))
        fail(file.Error());
    std::FILE *out = std::fopen(file.WritePath().c_str(), "wb");
    if (!out)
        fail(errno);
    errno = 0;
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size() && std::fflush(out) == 0;
    int error = written ? 0 : errno;
    written = std::fclose(out) == 0 && written;
    if (!written)
        fail(error != 0 ? error : errno);
    // Made again when lost, so not waited for on the disk.
    if (!file.Commit(XSafeOutputFile::Sync::Later))
        fail(file.Error());
}
