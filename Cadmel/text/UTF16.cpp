#include "UTF16.h"

#include "UTF8.h"
#include "ByteOrder.h"

namespace {

bool IsHighSurrogate(unsigned unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool IsLowSurrogate(unsigned unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

} // namespace

std::optional<std::string> ConvertUTF16ToUTF8(const char *bytes, size_t length) {
    if (length < 2)
        return std::nullopt;
    const auto *in = reinterpret_cast<const unsigned char *>(bytes);
    const bool littleEndian = in[0] == 0xFF && in[1] == 0xFE;
    const bool bigEndian = in[0] == 0xFE && in[1] == 0xFF;
    if (!littleEndian && !bigEndian)
        return std::nullopt;

    const size_t units = length / 2;
    auto unitAt = [&](size_t i) -> unsigned {
        return littleEndian ? ReadLittleEndian16(in + 2 * i) : ReadBigEndian16(in + 2 * i);
    };

    std::string out;
    out.reserve(units * 3);
    char encoded[4];
    for (size_t i = 0; i < units; ++i) {
        int rune = static_cast<int>(unitAt(i));
        if (IsHighSurrogate(static_cast<unsigned>(rune)) && i + 1 < units && IsLowSurrogate(unitAt(i + 1))) {
            rune = 0x10000 + ((rune - 0xD800) << 10) + (static_cast<int>(unitAt(i + 1)) - 0xDC00);
            ++i;
        }
        out.append(encoded, static_cast<size_t>(RuneToUTF8(encoded, rune)));
    }
    return out;
}
