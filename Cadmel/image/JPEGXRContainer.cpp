#include "image/JPEGXRContainer.h"

#include "ByteOrder.h"

namespace {

constexpr uint16_t kTagDocumentName = 0x010d;
constexpr uint16_t kTagImageDescription = 0x010e;
constexpr uint16_t kTagCameraMake = 0x010f;
constexpr uint16_t kTagCameraModel = 0x0110;
constexpr uint16_t kTagPageName = 0x011d;
constexpr uint16_t kTagPageNumber = 0x0129;
constexpr uint16_t kTagSoftware = 0x0131;
constexpr uint16_t kTagDateTime = 0x0132;
constexpr uint16_t kTagArtist = 0x013b;
constexpr uint16_t kTagHostComputer = 0x013c;
constexpr uint16_t kTagRatingStars = 0x4746;
constexpr uint16_t kTagRatingValue = 0x4749;
constexpr uint16_t kTagCopyright = 0x8298;
constexpr uint16_t kTagEXIF = 0x8769;
constexpr uint16_t kTagGPSInfo = 0x8825;
constexpr uint16_t kTagInteroperability = 0xa005;
constexpr uint16_t kTagCaption = 0x9c9b;
constexpr uint16_t kTagPixelFormat = 0xbc01;
constexpr uint16_t kTagTransformation = 0xbc02;
constexpr uint16_t kTagImageOffset = 0xbcc0;
constexpr uint16_t kTagImageByteCount = 0xbcc1;
constexpr uint16_t kTagAlphaOffset = 0xbcc2;

constexpr uint16_t kTypeByte = 1;
constexpr uint16_t kTypeASCII = 2;
constexpr uint16_t kTypeShort = 3;
constexpr uint16_t kTypeUndefined = 7;
constexpr uint16_t kTypeCount = 13;

constexpr uint32_t kOrientations = 8;
constexpr int kMaxNesting = 4;
// Directory entries looked at in one file, nested directories included.
constexpr uint64_t kMaxEntries = 1 << 16;

struct Entry {
    uint16_t tag;
    uint16_t type;
    uint32_t count;
    uint32_t value;
    uint64_t valueOffset; // where the four value bytes lie in the file
};

class Container {
public:
    Container(const uint8_t *bytes, uint64_t length) : m_Bytes(bytes), m_Length(length) {}

    bool Fits(uint64_t offset, uint64_t size) const {
        return offset <= m_Length && size <= m_Length - offset;
    }

    uint32_t Read(uint64_t offset, int size) const { return ReadUnsigned(m_Bytes + offset, size, false); }

    // The entries of the directory at `offset`, visited by `visit` until it answers false; false also when
    // the directory does not fit or the file holds too many entries.
    template <typename Visit> bool ForEachEntry(uint64_t offset, Visit visit) {
        if (!Fits(offset, 2))
            return false;
        const uint32_t count = Read(offset, 2);
        if (!Fits(offset + 2, uint64_t{count} * 12))
            return false;
        m_Entries += count;
        if (m_Entries > kMaxEntries)
            return false;
        for (uint32_t i = 0; i < count; ++i) {
            const uint64_t at = offset + 2 + uint64_t{i} * 12;
            const Entry entry{static_cast<uint16_t>(Read(at, 2)), static_cast<uint16_t>(Read(at + 2, 2)),
                              Read(at + 4, 4), Read(at + 8, 4), at + 8};
            if (entry.type == 0 || entry.type >= kTypeCount || !visit(entry))
                return false;
        }
        return true;
    }

    bool NestedDirectoryIsSafe(uint64_t offset, int depth) {
        if (depth > kMaxNesting)
            return false;
        return ForEachEntry(offset, [&](const Entry &entry) {
            if (entry.tag == kTagEXIF || entry.tag == kTagGPSInfo || entry.tag == kTagInteroperability)
                return NestedDirectoryIsSafe(entry.value, depth + 1);
            return true;
        });
    }

    // Where the entry's data lies: in its value field up to four bytes, else at the offset it holds.
    bool DataOf(const Entry &entry, uint64_t &offset) const {
        offset = entry.count <= 4 ? entry.valueOffset : entry.value;
        return Fits(offset, entry.count);
    }

    bool TextIsSafe(const Entry &entry) const {
        uint64_t offset = 0;
        return entry.type == kTypeASCII && DataOf(entry, offset) && m_Bytes[offset + entry.count - 1] == 0;
    }

    bool CaptionIsSafe(const Entry &entry) const {
        uint64_t offset = 0;
        if ((entry.type != kTypeByte && entry.type != kTypeUndefined) || entry.count < 2 ||
            !DataOf(entry, offset))
            return false;
        const uint64_t last = offset + (uint64_t{entry.count} / 2 - 1) * 2;
        return Read(last, 2) == 0;
    }

    bool EntryIsSafe(const Entry &entry) {
        const bool empty = entry.count == 0;
        switch (entry.tag) {
        case kTagImageOffset:
            m_ImageOffset = entry.value;
            return true;
        case kTagImageByteCount:
            m_ImageBytes = entry.value;
            return true;
        case kTagAlphaOffset:
            m_AlphaOffset = entry.value;
            return true;

        case kTagPixelFormat:
            return Fits(entry.value, 16);
        case kTagTransformation:
            return entry.count == 1 && entry.value < kOrientations;
        case kTagEXIF:
        case kTagGPSInfo:
            return NestedDirectoryIsSafe(entry.value, 1);
        case kTagDocumentName:
        case kTagImageDescription:
        case kTagCameraMake:
        case kTagCameraModel:
        case kTagPageName:
        case kTagSoftware:
        case kTagDateTime:
        case kTagArtist:
        case kTagHostComputer:
        case kTagCopyright:
            return empty || TextIsSafe(entry);
        case kTagRatingStars:
        case kTagRatingValue:
            return empty || (entry.type == kTypeShort && entry.count == 1);
        case kTagPageNumber:
            return empty || (entry.type == kTypeShort && entry.count == 2);
        case kTagCaption:
            return empty || CaptionIsSafe(entry);
        default:
            return true;
        }
    }

    // Whether the image data lies inside the file and the alpha data, when there is any, starts inside it
    // (writers do not agree on the alpha byte count).
    bool CodestreamsFit() const {
        return m_ImageBytes > 0 && Fits(m_ImageOffset, m_ImageBytes) &&
               (m_AlphaOffset == 0 || Fits(m_AlphaOffset, 1));
    }

private:
    uint64_t m_ImageOffset = 0;
    uint64_t m_ImageBytes = 0;
    uint64_t m_AlphaOffset = 0;
    const uint8_t *m_Bytes;
    uint64_t m_Length;
    uint64_t m_Entries = 0;
};

} // namespace

bool JPEGXRContainerIsSafe(const uint8_t *bytes, uint64_t length) {
    if (!bytes || length < 8 || bytes[0] != 'I' || bytes[1] != 'I' || bytes[2] != 0xBC || bytes[3] > 1)
        return false;
    Container container(bytes, length);
    const uint64_t directory = container.Read(4, 4);
    if (!container.Fits(directory, 2))
        return false;
    const uint32_t count = container.Read(directory, 2);
    if (count == 0 || count == 0xFFFF)
        return false;
    return container.ForEachEntry(directory, [&](const Entry &entry) {
        return container.EntryIsSafe(entry);
    }) && container.CodestreamsFit();
}
