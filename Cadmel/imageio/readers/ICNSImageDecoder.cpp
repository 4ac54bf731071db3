#include "imageio/readers/ImageDecoders.h"

#include "ByteOrder.h"
#include "XException.h"
#include "imageio/ImageFileBudget.h"
#include "imageio/ImageFileKind.h"
#include "imageio/readers/RunLengthUnpacking.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>

namespace {

struct Entry {
    char type[5] = {};
    const uint8_t *data = nullptr;
    size_t length = 0;
};

// The classic 24-bit colour entries, their side and the 8-bit mask that gives their alpha.
struct ClassicType {
    const char *type;
    int32_t side;
    const char *mask;
};
constexpr ClassicType kClassicTypes[] = {
    {"is32", 16, "s8mk"},
    {"il32", 32, "l8mk"},
    {"ih32", 48, "h8mk"},
    {"it32", 128, "t8mk"},
};

// Entries holding 'ARGB' and four run-length planes.
struct ARGBType {
    const char *type;
    int32_t side;
};
constexpr ARGBType kARGBTypes[] = {{"ic04", 16}, {"ic05", 32}};

bool StartsWith(const Entry &entry, const char *signature, size_t size) {
    return entry.length >= size && std::memcmp(entry.data, signature, size) == 0;
}

// The entries in file order; one running past the end of the file makes it damaged.
std::vector<Entry> ReadEntries(const uint8_t *bytes, size_t length) {
    if (length < 8 || std::memcmp(bytes, "icns", 4) != 0 || ReadBigEndian32(bytes + 4) < 8)
        XThrow(kImageFileDamaged);
    const size_t end = std::min<size_t>(length, ReadBigEndian32(bytes + 4));
    std::vector<Entry> entries;
    for (size_t at = 8; at < end;) {
        if (end - at < 8)
            XThrow(kImageFileDamaged);
        const uint32_t size = ReadBigEndian32(bytes + at + 4);
        if (size < 8 || size > end - at)
            XThrow(kImageFileDamaged);
        Entry entry;
        std::memcpy(entry.type, bytes + at, 4);
        entry.data = bytes + at + 8;
        entry.length = size - 8;
        entries.push_back(entry);
        at += size;
    }
    return entries;
}

// An RGB image of side x side pixels from planes red, green, blue and, when `alpha` is set, straight alpha.
DecodedFileImage FromPlanes(int32_t side, const uint8_t *red, const uint8_t *alpha) {
    DecodedFileImage image;
    image.width = image.height = side;
    image.hasAlpha = alpha != nullptr;
    image.Allocate();
    const size_t pixels = static_cast<size_t>(side) * static_cast<size_t>(side);
    uint8_t *out = image.samples.data();
    for (size_t i = 0; i < pixels; ++i, out += image.BytesPerPixel()) {
        for (size_t c = 0; c < 3; ++c)
            out[c] = red[c * pixels + i];
        if (alpha)
            out[3] = alpha[i];
    }
    image.PremultiplyAlpha();
    return image;
}

// A classic colour entry: raw xRGB pixels when it is exactly four bytes a pixel, run-length planes
// otherwise (after four zero bytes in the 128-pixel entry); `mask` gives alpha when it is not null.
DecodedFileImage DecodeClassic(const Entry &entry, const ClassicType &type, const uint8_t *mask) {
    const size_t pixels = static_cast<size_t>(type.side) * static_cast<size_t>(type.side);
    std::vector<uint8_t> planes(pixels * 3);
    if (entry.length == pixels * 4) {
        for (size_t i = 0; i < pixels; ++i)
            for (size_t c = 0; c < 3; ++c)
                planes[c * pixels + i] = entry.data[4 * i + 1 + c];
    } else {
        const size_t skip = type.side == 128 ? 4 : 0;
        if (entry.length < skip)
            XThrow(kImageFileDamaged);
        UnpackRunLength(entry.data + skip, entry.length - skip, planes.data(), planes.size(),
                        RunLengthScheme::AppleIcon);
    }
    return FromPlanes(type.side, planes.data(), mask);
}

DecodedFileImage DecodeARGB(const Entry &entry, int32_t side) {
    const size_t pixels = static_cast<size_t>(side) * static_cast<size_t>(side);
    std::vector<uint8_t> planes(pixels * 4);
    UnpackRunLength(entry.data + 4, entry.length - 4, planes.data(), planes.size(),
                    RunLengthScheme::AppleIcon);
    return FromPlanes(side, planes.data() + pixels, planes.data());
}

// How an entry holds its image; None for an entry that holds none.
enum class EntryImage { None, PNG, JPEG2000, Classic, ARGB };

EntryImage ImageOfEntry(const Entry &entry) {
    const ImageFileKind kind = DetectImageFileKind(entry.data, entry.length);
    if (kind == ImageFileKind::PNG)
        return EntryImage::PNG;
    if (kind == ImageFileKind::JPEG2000)
        return EntryImage::JPEG2000;
    for (const ClassicType &type : kClassicTypes)
        if (std::memcmp(entry.type, type.type, 4) == 0)
            return EntryImage::Classic;
    if (StartsWith(entry, "ARGB", 4))
        for (const ARGBType &type : kARGBTypes)
            if (std::memcmp(entry.type, type.type, 4) == 0)
                return EntryImage::ARGB;
    return EntryImage::None;
}

// The image of an entry that holds one; a PNG is checked against the budget before it is decoded.
DecodedFileImage DecodeEntry(const Entry &entry, EntryImage how, const uint8_t *const masks[],
                             const ImageFileBudget &budget) {
    switch (how) {
    case EntryImage::PNG:
        budget.CheckRoom(PNGDecodedBytes(entry.data, entry.length));
        return DecodePNGImage(entry.data, entry.length);
    case EntryImage::JPEG2000:
        return DecodeJPEG2000Image(entry.data, entry.length);
    case EntryImage::Classic:
        for (size_t i = 0; i < std::size(kClassicTypes); ++i)
            if (std::memcmp(entry.type, kClassicTypes[i].type, 4) == 0)
                return DecodeClassic(entry, kClassicTypes[i], masks[i]);
        break;
    default:
        for (const ARGBType &type : kARGBTypes)
            if (std::memcmp(entry.type, type.type, 4) == 0)
                return DecodeARGB(entry, type.side);
        break;
    }
    XThrow(kImageFileDamaged);
}

} // namespace

void DecodeICNSImages(const uint8_t *bytes, size_t length, DecodedImageHandOver &out) {
    const std::vector<Entry> entries = ReadEntries(bytes, length);
    // The mask of each classic size, wherever it stands.
    const uint8_t *masks[std::size(kClassicTypes)] = {};
    for (const Entry &entry : entries)
        for (size_t i = 0; i < std::size(kClassicTypes); ++i)
            if (std::memcmp(entry.type, kClassicTypes[i].mask, 4) == 0 &&
                entry.length == static_cast<size_t>(kClassicTypes[i].side * kClassicTypes[i].side))
                masks[i] = entry.data;
    std::vector<std::pair<const Entry *, EntryImage>> images;
    for (const Entry &entry : entries)
        if (const EntryImage how = ImageOfEntry(entry); how != EntryImage::None)
            images.emplace_back(&entry, how);
    if (images.empty())
        XThrow(kImageFileDamaged);
    for (size_t i = 0; i < images.size() && out.Wants(); ++i) {
        DecodedFileImage image = DecodeEntry(*images[i].first, images[i].second, masks, out.Budget());
        out.Budget().Add(static_cast<int64_t>(image.samples.size()));
        out.Hand(std::move(image), i + 1 < images.size());
    }
}
