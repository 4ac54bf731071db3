#include "ReadInteger.h"

#include "XThrowError.h"

#include <cerrno>
#include <charconv>
#include <cstdint>

namespace {

bool IsSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

} // namespace

int ReadInteger(std::string_view &cursor) {
    size_t pos = 0;
    while (pos < cursor.size() && IsSpace(cursor[pos]))
        ++pos;
    bool negative = false;
    if (pos < cursor.size() && (cursor[pos] == '+' || cursor[pos] == '-')) {
        negative = cursor[pos] == '-';
        ++pos;
    }
    const char *first = cursor.data() + pos;
    const char *last = cursor.data() + cursor.size();
    // The magnitude is read unsigned so that the most negative 64-bit value still parses.
    uint64_t magnitude = 0;
    const auto [end, error] = std::from_chars(first, last, magnitude);
    if (end == first)
        ThrowError(kTextInvalid, "no integer found");
    constexpr uint64_t kLimit = uint64_t{1} << 63;
    if (error == std::errc::result_out_of_range || magnitude > (negative ? kLimit : kLimit - 1))
        ThrowError(ERANGE, "error converting integer");
    const int64_t value = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
    if (value < INT32_MIN || value > INT32_MAX)
        ThrowError(kTextInvalid, "integer %ld out of range");
    cursor.remove_prefix(static_cast<size_t>(end - cursor.data()));
    return static_cast<int>(value);
}
