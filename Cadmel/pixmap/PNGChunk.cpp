#include "pixmap/PNGChunk.h"

#include "ByteOrder.h"

#include <cstdint>
#include <zlib.h>

namespace {

bool WriteBigEndian(uint32_t value, std::FILE *file) {
    uint8_t bytes[4];
    StoreBigEndian32(bytes, value);
    return std::fwrite(bytes, 1, 4, file) == 4;
}

} // namespace

bool WritePNGChunk(const char *type, const unsigned char *data, size_t length, std::FILE *file) {
    if (length > 0x7FFFFFFF)
        return false;
    const auto *typeBytes = reinterpret_cast<const unsigned char *>(type);
    uLong crc = crc32(0, nullptr, 0);
    crc = crc32(crc, typeBytes, 4);
    if (length > 0)
        crc = crc32(crc, data, static_cast<uInt>(length));
    bool written = WriteBigEndian(static_cast<uint32_t>(length), file);
    written = std::fwrite(typeBytes, 1, 4, file) == 4 && written;
    if (length > 0)
        written = std::fwrite(data, 1, length, file) == length && written;
    return WriteBigEndian(static_cast<uint32_t>(crc), file) && written;
}
