// Locale-independent readers for the numbers of XPS markup: decimal numbers with an optional sign, fraction
// and exponent. Infinities, NaN, hexadecimal forms and values beyond the double range are not numbers.
#pragma once

#include <cstddef>
#include <string_view>

// Space, tab, carriage return or line feed.
constexpr bool IsXPSSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
constexpr bool IsXPSDigit(char c) {
    return c >= '0' && c <= '9';
}

// Reads the number that starts exactly at `p`. Returns the position after it, or `p` with `value` 0 when no
// number starts there. Values too small for a double read as 0.
const char *ReadXPSNumber(const char *p, const char *end, double &value);
// Reads an optionally signed decimal integer at `p` and ignores what follows its digits; 0 when there is
// none. Saturates at the long long range.
long long ReadXPSInteger(const char *p, const char *end);
// Skips leading white space and reads a number; 0 when none starts there.
double ParseXPSDouble(std::string_view text);
// One item of a number list: white space, a number, white space and one comma. `value` is the number read,
// or 0 when there is none. Returns false and leaves `p` alone when there is neither a number nor a comma.
bool ReadXPSListNumber(const char *&p, const char *end, double &value);
// Reads up to `n` numbers separated by white space and single commas. A position that holds no number
// gives 0 without advancing; values after the end of the text keep what the caller put there. Returns the
// offset after the numbers read.
size_t ParseXPSNumbers(std::string_view text, int n, double *values);
// Reads one pair "x,y"; numbers that are missing keep the caller's values.
void ParseXPSPointPair(std::string_view text, double &x, double &y);
