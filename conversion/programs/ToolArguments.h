// Reading the number arguments of the WebP tools.
#pragma once

#include <charconv>
#include <cstring>

// The whole argument as a number, locale-independently; false when it is not one.
template <typename T> bool ParseToolNumber(const char *text, T &value) {
    const char *end = text + std::strlen(text);
    const auto result = std::from_chars(text, end, value);
    return result.ec == std::errc() && result.ptr == end;
}
