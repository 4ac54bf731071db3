/*
 * Reads integers and floating-point numbers from C strings as atoi and atof would, but without the
 * locale. Each reader first finds the span of number characters and then converts it with
 * from_chars. Values out of range are held at a limit or left unstored.
 */
#include "package/XPSPackageInternal.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace {

bool IsASCIIDigit(int c) {
    return c >= '0' && c <= '9';
}

// The white space atoi skips in the C locale.
bool IsCSpace(int c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

const char *SkipDigits(const char *p) {
    while (IsASCIIDigit(*p))
        ++p;
    return p;
}

} // namespace

int HexDigitValue(int c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return 0;
}

const char *ParseDecimal(const char *text, uint64_t &value) {
    const char *end = SkipDigits(text);
    value = 0;
    // The span holds only digits, so from_chars can fail only by overflow; "18446744073709551616"
    // is held at UINT64_MAX.
    if (end != text && std::from_chars(text, end, value).ec == std::errc::result_out_of_range)
        value = std::numeric_limits<uint64_t>::max();
    return end;
}

bool IsNumberCharacter(int c) {
    return IsASCIIDigit(c) || c == '+' || c == '-' || c == '.' || c == 'E' || c == 'e';
}

int ParseXPSInteger(const char *text) {
    const char *p = text;
    while (IsCSpace(*p))
        ++p;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    uint64_t magnitude = 0;
    ParseDecimal(p, magnitude);
    constexpr uint64_t kMax = std::numeric_limits<int>::max();
    if (negative)
        return magnitude > kMax ? std::numeric_limits<int>::min() : -static_cast<int>(magnitude);
    return magnitude > kMax ? std::numeric_limits<int>::max() : static_cast<int>(magnitude);
}

int ParseDigitsOnly(const char *text, bool &allDigits) {
    allDigits = *SkipDigits(text) == 0;
    return ParseXPSInteger(text);
}

const char *ParseNumberText(const char *text, double &value) {
    const char *end = text;
    while (IsNumberCharacter(*end))
        ++end;
    if (end == text)
        return end;

    // from_chars takes no '+'; atof would read "+-1" as nothing, so only a sign after '+' is refused.
    const char *first = text;
    if (*first == '+') {
        ++first;
        if (*first == '+' || *first == '-') {
            value = 0;
            return end;
        }
    }
    double parsed = 0;
    const auto result = std::from_chars(first, end, parsed);
    // A run such as "." or "e5" holds no number and stores 0; for "1.2.3" from_chars reads 1.2,
    // yet the whole run is consumed.
    if (result.ec == std::errc::invalid_argument)
        value = 0;
    else if (result.ec == std::errc() && std::isfinite(parsed))
        value = parsed;
    return end;
}
