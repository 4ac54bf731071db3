// Texts as cairo's PDF surface takes them. cairo refuses a title or an information entry that holds a Unicode
// noncharacter or that is not UTF-8, and then fails the whole surface.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// True for U+FDD0 to U+FDEF and for the last two code points of every plane (U+FFFE, U+FFFF, U+1FFFE ...
// U+10FFFF).
bool IsUnicodeNoncharacter(int32_t c);

// The text with U+FFFD in place of each noncharacter and of each sequence that is not a well-formed
// character (ToWellFormedUTF8, text/UTF8.h), every other character kept as it is.
std::string CairoAcceptedText(std::string_view utf8);
