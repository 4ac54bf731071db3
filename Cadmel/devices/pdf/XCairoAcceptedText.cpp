#include "pdf/XCairoAcceptedText.h"

#include "text/UTF8.h"

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

} // namespace

bool IsUnicodeNoncharacter(int32_t c) {
    return (c >= 0xFDD0 && c <= 0xFDEF) || (c >= 0 && c <= 0x10FFFF && (c & 0xFFFE) == 0xFFFE);
}

std::string CairoAcceptedText(std::string_view utf8) {
    const std::string wellFormed = ToWellFormedUTF8(utf8);
    std::string out;
    out.reserve(wellFormed.size());
    std::string_view rest = wellFormed;
    while (!rest.empty()) {
        int rune = 0;
        const auto used = static_cast<size_t>(UTF8ToRune(&rune, rest));
        out += IsUnicodeNoncharacter(rune) ? kReplacement : rest.substr(0, used);
        rest.remove_prefix(used);
    }
    return out;
}
