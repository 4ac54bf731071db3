/*
 * Gathers ICC, EXIF and XMP payloads from PNG chunks and TIFF tags into a WebPMetadata for the
 * encoder. ReadPNGMetadata walks the chunks, inflating zlib data through the size-capped Inflate,
 * splitting text chunks with ReadTextChunk and decoding hex raw-profile texts with
 * ParseRawProfile. Keep makes the first payload of each kind win. ReadTIFFMetadata copies the ICC
 * and XMP tags through libtiff.
 */
#include "webp/WebPConversion.h"

#include "ByteOrder.h"
#include "image/TIFFMemoryFile.h"

#include <charconv>
#include <cstring>
#include <string_view>

#include <zlib.h>

namespace {

// The most bytes one compressed text or profile chunk may inflate to.
constexpr size_t kMaxInflatedChunk = size_t{64} << 20;

// zlib data inflated whole; false when damaged or beyond kMaxInflatedChunk.
bool Inflate(const uint8_t *data, size_t length, std::vector<uint8_t> &out) {
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return false;
    stream.next_in = const_cast<Bytef *>(data);
    stream.avail_in = static_cast<uInt>(length);
    out.clear();
    uint8_t buffer[16384];
    int status = Z_OK;
    // Each pass inflates into the 16 KiB buffer and appends what it produced.
    while (status == Z_OK) {
        stream.next_out = buffer;
        stream.avail_out = sizeof buffer;
        status = inflate(&stream, Z_NO_FLUSH);
        // Errors, including Z_BUF_ERROR when no progress is possible, end the loop with failure.
        if (status != Z_OK && status != Z_STREAM_END)
            break;
        out.insert(out.end(), buffer, buffer + (sizeof buffer - stream.avail_out));
        // Past the cap the loop stops as Z_MEM_ERROR. If inflate still wants more while all input
        // is used and the buffer was not filled, the stream is truncated and no later pass could
        // finish it.
        if (out.size() > kMaxInflatedChunk)
            status = Z_MEM_ERROR;
        else if (status == Z_OK && stream.avail_in == 0 && stream.avail_out != 0)
            status = Z_DATA_ERROR;
    }
    inflateEnd(&stream);
    // Only a complete stream succeeds; bytes after its end are ignored.
    return status == Z_STREAM_END;
}

bool ExpectNewline(std::string_view text, size_t at) {
    if (at < text.size() && text[at] == '\n')
        return true;
    // Shows the byte found, or 0 when the text ended there.
    std::fprintf(stderr, "Malformed raw profile, expected '\\n' got '\\x%.2X'\n",
                 at < text.size() ? static_cast<unsigned>(static_cast<uint8_t>(text[at])) : 0u);
    return false;
}

// Stores a payload unless one of its kind is there already.
void Keep(std::vector<uint8_t> &slot, std::vector<uint8_t> payload, const char *name) {
    if (!slot.empty())
        std::fprintf(stderr, "Ignoring additional '%s'\n", name);
    else
        slot = std::move(payload);
}

// A text chunk's keyword and text (inflated where the chunk says so); false for a damaged chunk.
bool ReadTextChunk(const char *type, const uint8_t *data, size_t length, std::string_view &keyword,
                   std::vector<uint8_t> &text) {
    // The keyword ends at the first NUL; a chunk without one is damaged.
    const uint8_t *end = static_cast<const uint8_t *>(std::memchr(data, 0, length));
    if (!end)
        return false;
    keyword = std::string_view(reinterpret_cast<const char *>(data), static_cast<size_t>(end - data));
    const uint8_t *p = end + 1;
    const uint8_t *stop = data + length;
    if (std::strcmp(type, "tEXt") == 0) {
        text.assign(p, stop);
        return true;
    }
    // zTXt holds a compression method byte, which must be 0, then zlib data.
    if (std::strcmp(type, "zTXt") == 0)
        return p < stop && *p == 0 && Inflate(p + 1, static_cast<size_t>(stop - p - 1), text);
    // iTXt: compression flag and method, then language and translated keyword, each ended by a NUL.
    if (stop - p < 2)
        return false;
    // The method byte is skipped; only the flag decides whether to inflate.
    const bool compressed = p[0] != 0;
    p += 2;
    for (int i = 0; i < 2; ++i) {
        const uint8_t *nul = static_cast<const uint8_t *>(std::memchr(p, 0, static_cast<size_t>(stop - p)));
        if (!nul)
            return false;
        p = nul + 1;
    }
    if (compressed)
        return Inflate(p, static_cast<size_t>(stop - p), text);
    text.assign(p, stop);
    return true;
}

} // namespace

// Example: "\nxmp\n   3\n0a1b\nff" gives the bytes 0x0A, 0x1B, 0xFF.
bool ParseRawProfile(std::string_view text, std::vector<uint8_t> &payload) {
    // "\n" type "\n" length "\n" hex pairs, newlines between pairs ignored.
    if (!ExpectNewline(text, 0))
        return false;
    // No second newline means the text ended early; ExpectNewline reports that and fails.
    const size_t typeEnd = text.find('\n', 1);
    if (typeEnd == std::string_view::npos)
        return ExpectNewline(text, text.size());
    size_t at = typeEnd + 1;
    // Spaces may pad the decimal length.
    while (at < text.size() && text[at] == ' ')
        ++at;
    size_t length = 0;
    const auto [end, error] = std::from_chars(text.data() + at, text.data() + text.size(), length);
    if (error != std::errc() || end == text.data() + at)
        return false;
    at = static_cast<size_t>(end - text.data());
    if (!ExpectNewline(text, at))
        return false;
    ++at;
    // Each byte takes two hex digits, so a length above half the text cannot be met; this also
    // bounds the reserve.
    if (length > text.size() / 2)
        return false;
    payload.clear();
    payload.reserve(length);
    while (payload.size() < length) {
        while (at < text.size() && text[at] == '\n')
            ++at;
        uint8_t value = 0;
        const char *pair = text.data() + at;
        // Two characters must remain and both be hex digits; only newlines may separate pairs.
        // Text after the declared length is ignored.
        if (at + 1 >= text.size() || std::from_chars(pair, pair + 2, value, 16).ptr != pair + 2)
            return false;
        payload.push_back(value);
        at += 2;
    }
    return true;
}

bool ReadPNGMetadata(const uint8_t *bytes, size_t length, WebPMetadata &metadata) {
    // Starts after the 8-byte PNG signature, which is not checked here. Each chunk has a 4-byte
    // big-endian size, 4-byte type, data and 4-byte CRC, so 12 bytes besides data; CRCs are not
    // checked.
    size_t at = 8;
    while (at + 12 <= length) {
        const uint32_t size = ReadBigEndian32(bytes + at);
        if (size > length - at - 12)
            return true; // a truncated chunk ends the walk; the image reader judges the file
        char type[5] = {};
        std::memcpy(type, bytes + at + 4, 4);
        const uint8_t *data = bytes + at + 8;
        at += 12 + size_t{size};
        if (std::strcmp(type, "IEND") == 0)
            break;
        if (std::strcmp(type, "iCCP") == 0) {
            // iCCP holds a profile name, a NUL, a compression method byte and zlib data; nul + 2
            // must stay inside the chunk.
            const uint8_t *nul = static_cast<const uint8_t *>(std::memchr(data, 0, size));
            std::vector<uint8_t> profile;
            if (!nul || nul + 2 > data + size ||
                !Inflate(nul + 2, static_cast<size_t>(data + size - nul - 2), profile))
                return false;
            Keep(metadata.iccp, std::move(profile), "iCCP");
            continue;
        }
        if (std::strcmp(type, "eXIf") == 0) {
            // The TIFF structure of an EXIF profile, written by newer tools in place of a raw profile text.
            const size_t header = size >= 6 && std::memcmp(data, "Exif\0\0", 6) == 0 ? 6 : 0;
            Keep(metadata.exif, std::vector<uint8_t>(data + header, data + size), "eXIf");
            continue;
        }
        if (std::strcmp(type, "tEXt") != 0 && std::strcmp(type, "zTXt") != 0 &&
            std::strcmp(type, "iTXt") != 0)
            continue;
        std::string_view keyword;
        std::vector<uint8_t> text;
        if (!ReadTextChunk(type, data, size, keyword, text))
            return false;
        const std::string_view textView(reinterpret_cast<const char *>(text.data()), text.size());
        std::vector<uint8_t> *slot = nullptr;
        bool raw = true;
        // Raw-profile keywords carry hex text for ParseRawProfile; the XMP keyword carries the
        // packet itself.
        if (keyword == "Raw profile type exif" || keyword == "Raw profile type APP1") {
            slot = &metadata.exif;
        } else if (keyword == "Raw profile type xmp") {
            slot = &metadata.xmp;
        } else if (keyword == "XML:com.adobe.xmp") {
            slot = &metadata.xmp;
            raw = false;
        }
        if (!slot)
            continue;
        std::vector<uint8_t> payload;
        if (raw && !ParseRawProfile(textView, payload)) {
            std::fprintf(stderr, "Failed to process: '%.*s'\n", static_cast<int>(keyword.size()),
                         keyword.data());
            return false;
        }
        if (!raw)
            payload = std::move(text);
        // An EXIF profile may carry the marker's "Exif" header; the chunk holds the TIFF structure alone.
        if (slot == &metadata.exif && payload.size() >= 6 && std::memcmp(payload.data(), "Exif\0\0", 6) == 0)
            payload.erase(payload.begin(), payload.begin() + 6);
        // The std::string temporary lives until this call ends, so the name pointer stays valid
        // inside Keep.
        Keep(*slot, std::move(payload), std::string(keyword).c_str());
    }
    return true;
}

// Returns false only when the TIFF cannot be opened; absent tags leave their slots as they were.
bool ReadTIFFMetadata(const uint8_t *bytes, size_t length, WebPMetadata &metadata) {
    TIFFMemoryFile file{bytes, length, 0};
    const TIFFHandle tiff = OpenTIFFInMemory(file);
    if (!tiff)
        return false;
    uint32_t size = 0;
    void *data = nullptr;
    if (TIFFGetField(tiff.get(), TIFFTAG_ICCPROFILE, &size, &data) && data && size > 0) {
        const auto *profile = static_cast<const uint8_t *>(data);
        metadata.iccp.assign(profile, profile + size);
    }
    size = 0;
    data = nullptr;
    if (TIFFGetField(tiff.get(), TIFFTAG_XMLPACKET, &size, &data) && data && size > 0) {
        const auto *xmp = static_cast<const uint8_t *>(data);
        metadata.xmp.assign(xmp, xmp + size);
    }
    uint64_t exif = 0;
    // An EXIF IFD is only noted; no EXIF is taken from TIFF input.
    if (TIFFGetField(tiff.get(), TIFFTAG_EXIFIFD, &exif))
        std::fprintf(stderr, "Warning: EXIF extraction from TIFF is unsupported.\n");
    return true;
}
