// Decoding of XML entity and character references in character data and attribute values.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// `text` starts at an ampersand. Recognises &lt; &gt; &amp; &apos; &quot;, &#decimal; and &#xhex; (lower-case
// x), stores the code point in `rune` and returns the bytes consumed; anything else gives the ampersand
// itself and consumes one byte. Numbers outside the code point range give U+FFFD.
size_t DecodeXMLEntity(int *rune, std::string_view text);

// `source` with every reference decoded and written as UTF-8.
std::string DecodeXMLText(std::string_view source);
