#include "pdf/XCairoAcceptedText.h"

#include "pdf/XPDFText.h"
#include "text/UTF8.h"

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

} // namespace

bool IsUnicodeNoncharacter(int32_t c) {
    return (c >= 0xFDD0 && c <= 0xFDEF) || (c >= 0 && c <= 0x10FFFF && (c & 0xFFFE) == 0xFFFE);
}

std::string CairoAcceptedText(std::string_view utf8) {
    if (!IsValidUTF8(utf8))
        return {};
    std::string out;
    out.reserve(utf8.size());
    while (!utf8.empty()) {
        int rune = 0;
        const auto used = static_cast<size_t>(UTF8ToRune(&rune, utf8));
        out += IsUnicodeNoncharacter(rune) ? kReplacement : utf8.substr(0, used);
        utf8.remove_prefix(used);
    }
    return out;
}
