#include "pdf/XCairoAcceptedText.h"

#include "pdf/XPDFText.h"
#include "text/UTF8.h"

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The bytes of the sequence that starts `text` (not empty): its lead byte and the continuation bytes that
// follow it, as many as the lead byte announces at most. A byte that leads nothing stands alone.
size_t SequenceLength(std::string_view text) {
    const auto lead = static_cast<unsigned char>(text[0]);
    const size_t announced = lead >= 0xC0 && lead <= 0xDF   ? 2
                             : lead >= 0xE0 && lead <= 0xEF ? 3
                             : lead >= 0xF0 && lead <= 0xF7 ? 4
                                                            : 1;
    size_t length = 1;
    while (length < announced && length < text.size() &&
           (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
        ++length;
    return length;
}

} // namespace

bool IsUnicodeNoncharacter(int32_t c) {
    return (c >= 0xFDD0 && c <= 0xFDEF) || (c >= 0 && c <= 0x10FFFF && (c & 0xFFFE) == 0xFFFE);
}

std::string CairoAcceptedText(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    while (!utf8.empty()) {
        const std::string_view sequence = utf8.substr(0, SequenceLength(utf8));
        int rune = 0;
        UTF8ToRune(&rune, sequence);
        out += !IsValidUTF8(sequence) || IsUnicodeNoncharacter(rune) ? kReplacement : sequence;
        utf8.remove_prefix(sequence.size());
    }
    return out;
}
