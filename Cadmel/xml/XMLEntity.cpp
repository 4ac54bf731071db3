#include "XMLEntity.h"

#include "text/UTF8.h"

#include <array>
#include <cstdint>

namespace {

struct NamedEntity {
    std::string_view reference;
    int rune;
};

constexpr std::array<NamedEntity, 5> kNamedEntities{{
    {"&lt;", '<'},
    {"&gt;", '>'},
    {"&amp;", '&'},
    {"&apos;", '\''},
    {"&quot;", '"'},
}};

bool IsSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

int DigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 10;
    return 99;
}

// Reads a number the way strtol does (leading white space, a sign, "0x" before hexadecimal digits) from
// `text` at `pos`. Returns the position after the digits, or `pos` itself when there are none. Values that
// are no code point come back as U+FFFD.
size_t ReadNumber(std::string_view text, size_t pos, int base, int *rune) {
    size_t at = pos;
    while (at < text.size() && IsSpace(text[at]))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    if (base == 16 && at + 2 < text.size() && text[at] == '0' &&
        (text[at + 1] == 'x' || text[at + 1] == 'X') && DigitValue(text[at + 2]) < 16)
        at += 2;
    const size_t digits = at;
    int64_t value = 0;
    for (; at < text.size() && DigitValue(text[at]) < base; ++at) {
        if (value <= 0x10FFFF)
            value = value * base + DigitValue(text[at]);
    }
    if (at == digits)
        return pos;
    *rune = (negative && value != 0) || value > 0x10FFFF ? 0xFFFD : static_cast<int>(value);
    return at;
}

} // namespace

size_t DecodeXMLEntity(int *rune, std::string_view text) {
    *rune = '&';
    for (const NamedEntity &entity : kNamedEntities) {
        if (text.starts_with(entity.reference)) {
            *rune = entity.rune;
            return entity.reference.size();
        }
    }
    if (text.size() < 2 || text[1] != '#')
        return 1;
    const bool hex = text.size() > 2 && text[2] == 'x';
    const size_t start = hex ? 3 : 2;
    int number = 0;
    const size_t end = ReadNumber(text, start, hex ? 16 : 10, &number);
    if (end == start || end >= text.size() || text[end] != ';')
        return 1;
    *rune = number;
    return end + 1;
}

std::string DecodeXMLText(std::string_view source) {
    std::string out;
    out.reserve(source.size());
    char encoded[4];
    while (!source.empty()) {
        const size_t ampersand = source.find('&');
        out.append(source.substr(0, ampersand));
        if (ampersand == std::string_view::npos)
            break;
        source.remove_prefix(ampersand);
        int rune = 0;
        source.remove_prefix(DecodeXMLEntity(&rune, source));
        out.append(encoded, static_cast<size_t>(RuneToUTF8(encoded, rune)));
    }
    return out;
}
