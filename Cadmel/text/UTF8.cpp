#include "UTF8.h"

#include "XAssert.h"

#include <cstdint>

namespace {

constexpr int kReplacement = 0xFFFD;

// The low six bits of the continuation byte at `index`, or -1 when there is none.
int Continuation(std::string_view text, size_t index) {
    if (index >= text.size())
        return -1;
    const auto byte = static_cast<unsigned char>(text[index]);
    return (byte & 0xC0) == 0x80 ? byte & 0x3F : -1;
}

} // namespace

int UTF8ToRune(int *rune, std::string_view text) {
    XASSERT(!text.empty());
    const auto lead = static_cast<unsigned char>(text[0]);
    *rune = kReplacement;
    if (lead < 0x80) {
        *rune = lead;
        return 1;
    }
    const int c1 = Continuation(text, 1);
    if (lead < 0xC0 || lead > 0xF7 || c1 < 0)
        return 1;
    if (lead <= 0xDF) {
        const int value = ((lead & 0x1F) << 6) | c1;
        if (value >= 0x80) {
            *rune = value;
            return 2;
        }
        return 1;
    }
    const int c2 = Continuation(text, 2);
    if (c2 < 0)
        return 1;
    if (lead <= 0xEF) {
        const int value = ((lead & 0x0F) << 12) | (c1 << 6) | c2;
        if (value >= 0x800) {
            *rune = value;
            return 3;
        }
        return 1;
    }
    const int c3 = Continuation(text, 3);
    if (c3 < 0)
        return 1;
    const int value = ((lead & 0x07) << 18) | (c1 << 12) | (c2 << 6) | c3;
    if (value > 0xFFFF) {
        *rune = value;
        return 4;
    }
    return 1;
}

int RuneToUTF8(char *out, int rune) {
    auto value = static_cast<uint32_t>(rune);
    if (value >= 0x110000)
        value = kReplacement;
    if (value < 0x80) {
        out[0] = static_cast<char>(value);
        return 1;
    }
    if (value < 0x800) {
        out[0] = static_cast<char>(0xC0 | (value >> 6));
        out[1] = static_cast<char>(0x80 | (value & 0x3F));
        return 2;
    }
    if (value < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (value >> 12));
        out[1] = static_cast<char>(0x80 | ((value >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (value & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (value >> 18));
    out[1] = static_cast<char>(0x80 | ((value >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((value >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (value & 0x3F));
    return 4;
}
