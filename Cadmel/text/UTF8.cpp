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

// The bytes of the sequence that starts `text` (not empty): its lead byte and the continuation bytes that
// follow it, as many as the lead byte announces at most. A byte that leads nothing stands alone.
size_t SequenceLength(std::string_view text) {
    const auto lead = static_cast<unsigned char>(text[0]);
    const size_t announced = lead >= 0xC0 && lead <= 0xDF   ? 2
                             : lead >= 0xE0 && lead <= 0xEF ? 3
                             : lead >= 0xF0 && lead <= 0xF7 ? 4
                                                            : 1;
    size_t length = 1;
    while (length < announced && Continuation(text, length) >= 0)
        ++length;
    return length;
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

std::string ToWellFormedUTF8(std::string_view text) {
    static constexpr std::string_view kReplacementBytes = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const size_t length = SequenceLength(text);
        int rune = 0;
        // UTF8ToRune takes every complete sequence but overlong ones; a lone byte above 0x7F is no character.
        const bool complete = static_cast<size_t>(UTF8ToRune(&rune, text)) == length &&
                              (length > 1 || static_cast<unsigned char>(text[0]) < 0x80);
        const bool wellFormed = complete && (rune < 0xD800 || rune > 0xDFFF) && rune <= 0x10FFFF;
        out += wellFormed ? text.substr(0, length) : kReplacementBytes;
        text.remove_prefix(length);
    }
    return out;
}
