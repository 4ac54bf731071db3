// Conversion of UTF-16 text that starts with a byte-order mark to UTF-8.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

// When `bytes` start with FF FE (little-endian) or FE FF (big-endian), returns them converted to UTF-8,
// the mark included (it becomes EF BB BF). Otherwise returns nothing: the input is used as it is.
// Surrogate pairs form one code point; lone surrogates are encoded as they are; a final odd byte is dropped.
std::optional<std::string> ConvertUTF16ToUTF8(const char *bytes, size_t length);
