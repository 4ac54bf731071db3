// A TrueType font of four glyphs made in code: .notdef, a square for 'A', a triangle for 'B' and a
// composite of both for 'C', with a Windows Unicode and a Macintosh Roman character map.
#pragma once

#include <cstdint>
#include <vector>

std::vector<uint8_t> TinyTrueTypeFont();
