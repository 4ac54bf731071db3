#include "FVUtil.h"

#include <string>

namespace {

// Decodes UTF-8; a byte that starts no valid sequence becomes U+FFFD.
std::u32string Decode(std::string_view text) {
    std::u32string result;
    result.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        unsigned char lead = static_cast<unsigned char>(text[i]);
        std::size_t length = lead < 0x80           ? 1
                             : (lead >> 5) == 0x6  ? 2
                             : (lead >> 4) == 0xE  ? 3
                             : (lead >> 3) == 0x1E ? 4
                                                   : 0;
        char32_t c = length == 1   ? lead
                     : length == 2 ? (lead & 0x1F)
                     : length == 3 ? (lead & 0x0F)
                                   : (lead & 0x07);
        bool valid = length != 0 && i + length <= text.size();
        for (std::size_t k = 1; valid && k < length; ++k) {
            unsigned char next = static_cast<unsigned char>(text[i + k]);
            valid = (next & 0xC0) == 0x80;
            c = (c << 6) | (next & 0x3F);
        }
        static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (valid && (c < kSmallest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)))
            valid = false;
        result.push_back(valid ? c : U'\uFFFD');
        i += valid ? length : 1;
    }
    return result;
}

// Full-width ASCII forms and the ideographic space compare as their ordinary forms.
char32_t NarrowForm(char32_t c) {
    if (c >= 0xFF01 && c <= 0xFF5E)
        return c - 0xFEE0;
    if (c == 0x3000)
        return U' ';
    return c;
}

bool IsDigit(char32_t c) {
    return c >= U'0' && c <= U'9';
}

int Sign(auto difference) {
    return difference < 0 ? -1 : difference > 0 ? 1 : 0;
}

} // namespace

int CompareStringsForSorting(std::string_view a, std::string_view b, const std::locale &locale) {
    const auto &ctype = std::use_facet<std::ctype<wchar_t>>(locale);
    auto fold = [&ctype](char32_t c) {
        return static_cast<char32_t>(ctype.tolower(static_cast<wchar_t>(NarrowForm(c))));
    };
    std::u32string x = Decode(a), y = Decode(b);
    for (auto &s : {&x, &y}) {
        for (char32_t &c : *s)
            c = fold(c);
    }
    std::size_t i = 0, j = 0;
    while (i < x.size() && j < y.size()) {
        if (IsDigit(x[i]) && IsDigit(y[j])) {
            // Digit runs compare by value: skip leading zeros, then the longer run is larger.
            while (i < x.size() && x[i] == U'0' && i + 1 < x.size() && IsDigit(x[i + 1]))
                ++i;
            while (j < y.size() && y[j] == U'0' && j + 1 < y.size() && IsDigit(y[j + 1]))
                ++j;
            std::size_t endX = i, endY = j;
            while (endX < x.size() && IsDigit(x[endX]))
                ++endX;
            while (endY < y.size() && IsDigit(y[endY]))
                ++endY;
            if (endX - i != endY - j)
                return endX - i < endY - j ? -1 : 1;
            for (; i < endX; ++i, ++j) {
                if (x[i] != y[j])
                    return x[i] < y[j] ? -1 : 1;
            }
            continue;
        }
        if (x[i] != y[j])
            return x[i] < y[j] ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < x.size() || j < y.size())
        return i < x.size() ? 1 : -1;
    return Sign(a.compare(b));
}
