// UTF-8 decoding and encoding of single code points.
#pragma once

#include <string>
#include <string_view>

// Decodes the code point at the start of `text` (not empty) into `rune` and returns the bytes used (1 to 4).
// A stray continuation byte, a lead byte of 0xF8 or above, a missing continuation byte or an overlong form
// gives U+FFFD and consumes one byte. Surrogate values and values up to 0x1FFFFF are accepted.
int UTF8ToRune(int *rune, std::string_view text);

// Writes `rune` as UTF-8 into `out`, which has room for four bytes, and returns the byte count. Values of
// 0x110000 and above (negative values included) are written as U+FFFD; surrogate values are encoded as is.
int RuneToUTF8(char *out, int rune);

// The text with U+FFFD in place of each sequence that is not a well-formed character: a lone surrogate, an
// overlong form or a value beyond U+10FFFF gives one U+FFFD for its lead byte and the continuation bytes that
// lead byte announces (as many as follow it); a stray continuation byte or a lead byte of 0xF8 and above one
// for the byte. Every well-formed character is kept as it is.
std::string ToWellFormedUTF8(std::string_view text);

// Calls `visit` with each code point of `text` as UTF8ToRune decodes it.
template <typename Visit> void ForEachRune(std::string_view text, Visit visit) {
    while (!text.empty()) {
        int rune = 0;
        const int used = UTF8ToRune(&rune, text);
        visit(rune);
        text.remove_prefix(static_cast<size_t>(used));
    }
}
