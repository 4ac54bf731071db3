/*
 * Checks OpenEXR headers before the library reads the file. It walks each part's attributes and
 * rejects unterminated names, sizes past the data, fixed-size types of another size, and malformed
 * channel lists, string vectors and previews. Along the way it records the window, compression,
 * tiling, part type, chunk count and channels. Then it checks each part's window against the pixel
 * budget, one block or tile against the byte limit, and the total chunks against the room for the
 * offset tables.
 */
#include "imageio/readers/OpenEXRHeaders.h"

#include "ByteOrder.h"
#include "XException.h"
#include "imageio/DecodedFileImage.h"
#include "pixmap/XPixelBudgetCheck.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

constexpr uint32_t kTiledFlag = 0x200;
constexpr uint32_t kMultiPartFlag = 0x1000;

// Scan lines in one block of each compression method, by its code.
constexpr int64_t kLinesPerBlock[] = {1, 1, 1, 16, 32, 16, 32, 32, 32, 256};

struct FixedSizeType {
    std::string_view name;
    size_t size;
};

// The attribute types the library reads a fixed number of bytes of, whatever the size field says.
constexpr FixedSizeType kFixedSizeTypes[] = {
    {"box2i", 16},
    {"box2f", 16},
    {"chromaticities", 32},
    {"compression", 1},
    {"deepImageState", 1},
    {"double", 8},
    {"envmap", 1},
    {"float", 4},
    {"int", 4},
    {"keycode", 28},
    {"lineOrder", 1},
    {"m33d", 72},
    {"m33f", 36},
    {"m44d", 128},
    {"m44f", 64},
    {"rational", 8},
    {"tiledesc", 9},
    {"timecode", 8},
    {"v2d", 16},
    {"v2f", 8},
    {"v2i", 8},
    {"v3d", 24},
    {"v3f", 12},
    {"v3i", 12},
};

struct Channel {
    int64_t bytes;
    int64_t xSampling;
};

// What the checks need of one part's header; absent attributes keep the library's defaults.
struct Part {
    int64_t xMin = 0;
    int64_t yMin = 0;
    // The default window is 64 by 64 pixels, 0 to 63 inclusive.
    int64_t xMax = 63;
    int64_t yMax = 63;
    int compression = 3;
    bool tiled = false;
    // The part type of multi-part files says whether a part is tiled.
    bool tiledType = false;
    int64_t tileWidth = 1;
    int64_t tileHeight = 1;
    int levelMode = 0;
    int roundingMode = 0;
    // Counts only where it exceeds the chunks derived from the window.
    int64_t chunkCount = 0;
    std::vector<Channel> channels;
};

[[noreturn]] void Damaged() {
    XThrow(kImageFileDamaged);
}

int64_t SignedAt(const uint8_t *p) {
    return static_cast<int32_t>(ReadLittleEndian32(p));
}

// The null-terminated name of at most 255 characters at `at`, before `end`; `at` moves past it.
std::string_view NameAt(const uint8_t *bytes, size_t &at, size_t end) {
    // The terminator must lie within 256 bytes of `at`: a 255-character name passes, a
    // 256-character one throws, and `at` at `end` throws.
    const size_t limit = std::min(end, at + 256);
    const void *zero = at < limit ? std::memchr(bytes + at, 0, limit - at) : nullptr;
    if (!zero)
        Damaged();
    const size_t size = static_cast<size_t>(static_cast<const uint8_t *>(zero) - (bytes + at));
    const std::string_view name(reinterpret_cast<const char *>(bytes + at), size);
    at += size + 1;
    return name;
}

// Each entry is a name, then 16 bytes: pixel type at 0, x and y sampling at 8 and 12. An empty
// name ends the list, which must fill the attribute exactly.
std::vector<Channel> ChannelList(const uint8_t *bytes, size_t at, size_t end) {
    std::vector<Channel> channels;
    while (!NameAt(bytes, at, end).empty()) {
        if (end - at < 16)
            Damaged();
        const int64_t type = SignedAt(bytes + at);
        const int64_t xSampling = SignedAt(bytes + at + 8);
        const int64_t ySampling = SignedAt(bytes + at + 12);
        if (type < 0 || type > 2 || xSampling < 1 || ySampling < 1)
            Damaged();
        // Type 1 takes two bytes a sample; types 0 and 2 take four.
        channels.push_back({type == 1 ? 2 : 4, xSampling});
        at += 16;
    }
    if (at != end)
        Damaged();
    return channels;
}

// The 32-bit size at `at` of the bytes that follow it before `end`; `at` moves past the size.
size_t SizeAt(const uint8_t *bytes, size_t &at, size_t end) {
    if (end - at < 4)
        Damaged();
    // Read as signed, so a set top bit is rejected as negative instead of taken as a huge size.
    const int64_t size = SignedAt(bytes + at);
    at += 4;
    if (size < 0 || static_cast<uint64_t>(size) > end - at)
        Damaged();
    return static_cast<size_t>(size);
}

void CheckStringVector(const uint8_t *bytes, size_t at, size_t end) {
    // Each string is a size and that many bytes. SizeAt never moves past `end`, so the loop stops
    // exactly there or throws.
    while (at < end)
        at += SizeAt(bytes, at, end);
}

void CheckPreview(const uint8_t *value, size_t size) {
    if (size < 8)
        Damaged();
    const uint64_t width = ReadLittleEndian32(value);
    const uint64_t height = ReadLittleEndian32(value + 4);
    const uint64_t pixels = (size - 8) / 4;
    // The bytes after the 8-byte dimensions must be exactly four per pixel; the division test
    // stops the product from overflowing. A 2 by 3 preview needs 32 bytes.
    if ((width != 0 && height > pixels / width) || width * height * 4 != size - 8)
        Damaged();
}

// Reads the attributes of one header from `at` to its terminating empty name into `part`.
void ReadHeader(const uint8_t *bytes, size_t length, size_t &at, Part &part) {
    for (;;) {
        const std::string_view name = NameAt(bytes, at, length);
        if (name.empty())
            return;
        const std::string_view type = NameAt(bytes, at, length);
        // SizeAt keeps the value within the file. The fixed-size check below guarantees the bytes
        // later read from `value` for box2i, compression, tiledesc and int.
        const size_t size = SizeAt(bytes, at, length);
        const uint8_t *value = bytes + at;
        const size_t end = at + size;
        for (const FixedSizeType &fixed : kFixedSizeTypes)
            if (type == fixed.name && size != fixed.size)
                Damaged();
        if (type == "chlist") {
            // Every channel list is validated, but only the one named channels is kept.
            std::vector<Channel> channels = ChannelList(bytes, at, end);
            if (name == "channels")
                part.channels = std::move(channels);
        } else if (type == "stringvector") {
            CheckStringVector(bytes, at, end);
        } else if (type == "preview") {
            CheckPreview(value, size);
        } else if (name == "dataWindow" && type == "box2i") {
            part.xMin = SignedAt(value);
            part.yMin = SignedAt(value + 4);
            part.xMax = SignedAt(value + 8);
            part.yMax = SignedAt(value + 12);
        } else if (name == "compression" && type == "compression") {
            part.compression = value[0];
            if (part.compression >= static_cast<int>(std::size(kLinesPerBlock)))
                Damaged();
        } else if (name == "tiles" && type == "tiledesc") {
            part.tileWidth = ReadLittleEndian32(value);
            part.tileHeight = ReadLittleEndian32(value + 4);
            // The low four bits hold the level mode and the high four the rounding mode: 0x12 is
            // level mode 2 with rounding 1.
            part.levelMode = value[8] & 0x0F;
            part.roundingMode = value[8] >> 4;
            if (part.tileWidth < 1 || part.tileHeight < 1 || part.levelMode > 2 || part.roundingMode > 1)
                Damaged();
        } else if (name == "type" && type == "string") {
            const std::string_view kind(reinterpret_cast<const char *>(value), size);
            // Any other part type leaves the part untiled.
            part.tiledType = kind == "tiledimage" || kind == "deeptile";
        } else if (name == "chunkCount" && type == "int") {
            part.chunkCount = SignedAt(value);
            if (part.chunkCount < 0)
                Damaged();
        }
        at = end;
    }
}

// Mode 0 rounds the base-2 logarithm down and mode 1 rounds it up: 5 gives 2 or 3, and 1 gives 0
// either way.
int64_t RoundedLog2(int64_t x, int roundingMode) {
    int64_t n = 0;
    if (roundingMode == 0) {
        while (x >> (n + 1))
            ++n;
    } else {
        while ((int64_t{1} << n) < x)
            ++n;
    }
    return n;
}

int64_t LevelSize(int64_t size, int64_t level, int roundingMode) {
    // Halves once per level, rounded as the mode says and never below 1: 5 at level 1 is 2 rounded
    // down, 3 rounded up.
    const int64_t rounding = roundingMode == 0 ? 0 : (int64_t{1} << level) - 1;
    return std::max<int64_t>(1, (size + rounding) >> level);
}

// The blocks of scan lines or the tiles of all levels of a part.
int64_t ChunksOf(const Part &part, int64_t width, int64_t height) {
    if (!part.tiled)
        return (height + kLinesPerBlock[part.compression] - 1) / kLinesPerBlock[part.compression];
    const auto tiles = [&](int64_t levelX, int64_t levelY) {
        const int64_t w = LevelSize(width, levelX, part.roundingMode);
        const int64_t h = LevelSize(height, levelY, part.roundingMode);
        return ((w + part.tileWidth - 1) / part.tileWidth) * ((h + part.tileHeight - 1) / part.tileHeight);
    };
    // Level mode 0 has one level, mode 1 one level per halving of the larger side, and mode 2
    // every pairing of x and y levels.
    if (part.levelMode == 0)
        return tiles(0, 0);
    int64_t chunks = 0;
    if (part.levelMode == 1) {
        // A 100 by 40 part rounded down has 7 levels, down to 1 by 1.
        const int64_t levels = RoundedLog2(std::max(width, height), part.roundingMode) + 1;
        for (int64_t level = 0; level < levels; ++level)
            chunks += tiles(level, level);
        return chunks;
    }
    const int64_t levelsX = RoundedLog2(width, part.roundingMode) + 1;
    const int64_t levelsY = RoundedLog2(height, part.roundingMode) + 1;
    for (int64_t x = 0; x < levelsX; ++x)
        for (int64_t y = 0; y < levelsY; ++y)
            chunks += tiles(x, y);
    return chunks;
}

} // namespace

void CheckOpenEXRHeaders(const uint8_t *bytes, size_t length) {
    if (!bytes || length < 8 || std::memcmp(bytes, "\x76\x2F\x31\x01", 4) != 0)
        Damaged();
    const uint32_t version = ReadLittleEndian32(bytes + 4);
    if ((version & 0xFF) != 2)
        Damaged();
    const bool multiPart = (version & kMultiPartFlag) != 0;
    std::vector<Part> parts;
    size_t at = 8;
    for (;;) {
        Part &part = parts.emplace_back();
        ReadHeader(bytes, length, at, part);
        // A single-part file takes tiling from the version flag; a multi-part file takes it from
        // each part's type attribute.
        part.tiled = multiPart ? part.tiledType : (version & kTiledFlag) != 0;
        if (!multiPart)
            break;
        if (at >= length)
            Damaged();
        // A lone zero byte ends the list of headers and is consumed, so `at` lands on the offset
        // tables.
        if (bytes[at] == 0) {
            ++at;
            break;
        }
    }
    // Every part's offset table is stored after the headers.
    const int64_t tableRoom = static_cast<int64_t>((length - at) / 8);
    int64_t chunks = 0;
    for (const Part &part : parts) {
        if (part.xMin > part.xMax || part.yMin > part.yMax)
            Damaged();
        const int64_t width = part.xMax - part.xMin + 1;
        const int64_t height = part.yMax - part.yMin + 1;
        XPixelBudgetCheck(width, height, 1, kAllocationFailed);
        int64_t bytesPerPixel = 0;
        int64_t bytesPerRow = 0;
        for (const Channel &channel : part.channels) {
            bytesPerPixel += channel.bytes;
            // A subsampled channel stores fewer samples a row: width 10 with xSampling 2 stores 5.
            bytesPerRow += channel.bytes * ((width + channel.xSampling - 1) / channel.xSampling);
        }
        // The library holds one block of lines (or a row of tiles) and one tile at a time.
        const int64_t lines = part.tiled ? part.tileHeight : kLinesPerBlock[part.compression];
        // One block of lines across the whole row must fit the byte limit; dividing first avoids
        // overflow.
        if (bytesPerRow > 0 && lines > kPixelBudgetMaxBytes / bytesPerRow)
            XThrow(kAllocationFailed);
        // One tile of every channel must fit as well.
        if (part.tiled && bytesPerPixel > 0 &&
            (part.tileWidth > kPixelBudgetMaxBytes / bytesPerPixel ||
             part.tileHeight > kPixelBudgetMaxBytes / bytesPerPixel / part.tileWidth))
            XThrow(kAllocationFailed);
        // Chunks of all parts add up, each taking 8 bytes of offset table, so the total must fit
        // in the bytes after the headers.
        chunks += std::max(part.chunkCount, ChunksOf(part, width, height));
        if (chunks > tableRoom)
            Damaged();
    }
}
