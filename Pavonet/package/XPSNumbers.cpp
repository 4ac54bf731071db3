/*
 * Reads the numbers of XPS attribute text from bounded [p, end) ranges. ReadXPSNumber takes an
 * optional sign and tries ReadShortDecimal's exact path before falling back to from_chars. It uses
 * IsBelowDoubleRange to turn underflow into 0 while refusing overflow. The list reader, the pair
 * reader, ParseXPSDouble and ParseXPSWholeNumber are built on it, while ReadXPSInteger reads
 * digits on its own and saturates.
 */
#include "package/XPSPackageInternal.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

const char *SkipSpace(const char *p, const char *end) {
    while (p < end && IsXPSSpace(*p))
        ++p;
    return p;
}

// Whether the decimal text [p, end) that the double range cannot hold is below it rather than above: the
// power of ten of its first non-zero digit, with the exponent added, is negative.
bool IsBelowDoubleRange(const char *p, const char *end) {
    // Both counts stop at 2^40, far beyond any double exponent, so their sum cannot overflow
    // however long the digits or the exponent are.
    constexpr int64_t kLimit = int64_t(1) << 40;
    // Starting at -1 makes the first non-zero digit count as power 0: "123" gives 2, while "0.001"
    // counts down through its zeros to -3; adding "e2" makes the sum -1, which lies below the
    // range.
    int64_t magnitude = -1;
    bool nonZero = false;
    for (; p < end && IsXPSDigit(*p); ++p) {
        nonZero = nonZero || *p != '0';
        if (nonZero && magnitude < kLimit)
            ++magnitude;
    }
    if (p < end && *p == '.') {
        for (++p; p < end && IsXPSDigit(*p); ++p) {
            if (nonZero)
                continue;
            nonZero = *p != '0';
            if (!nonZero && magnitude > -kLimit)
                --magnitude;
        }
    }
    int64_t exponent = 0;
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        const bool negative = p < end && *p == '-';
        if (p < end && (*p == '-' || *p == '+'))
            ++p;
        for (; p < end && IsXPSDigit(*p); ++p)
            if (exponent < kLimit)
                exponent = exponent * 10 + (*p - '0');
        if (negative)
            exponent = -exponent;
    }
    return magnitude + exponent < 0;
}

// Plain decimals ("12.375", "0.5", "7.") of at most 2^53 in their digits with at most 22 decimals: both the
// digits and the power of ten are exact doubles, so one division rounds correctly, as from_chars would.
// Returns the end of the number, or nullptr for any other text.
const char *ReadShortDecimal(const char *p, const char *end, double &value) {
    constexpr int kMaxDigits = 19; // below 2^64
    constexpr int kMaxDecimals = 22;
    constexpr std::uint64_t kMaxExact = std::uint64_t(1) << 53;
    static constexpr double kPowersOfTen[kMaxDecimals + 1] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                              1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                              1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    std::uint64_t digits = 0;
    const char *start = p;
    // Subtracting '0' as unsigned wraps characters below '0' to large values, so one comparison
    // with 9 tests both bounds.
    for (unsigned digit; p < end && (digit = unsigned(*p) - '0') <= 9; ++p)
        digits = digits * 10 + digit;
    ptrdiff_t count = p - start;
    ptrdiff_t decimals = 0;
    if (p < end && *p == '.') {
        const char *first = ++p;
        for (unsigned digit; p < end && (digit = unsigned(*p) - '0') <= 9; ++p)
            digits = digits * 10 + digit;
        decimals = p - first;
        count += decimals;
    }
    // Text with an exponent, more than 19 digits, more than 22 decimals or digits above 2^53 goes
    // to from_chars; "12.375" passes with digits 12375 and 3 decimals, giving 12375 / 1e3.
    if (count > kMaxDigits || decimals > kMaxDecimals || digits > kMaxExact ||
        (p < end && (*p == 'e' || *p == 'E')))
        return nullptr;
    value = double(digits) / kPowersOfTen[decimals];
    return p;
}

} // namespace

const char *ReadXPSNumber(const char *p, const char *end, double &value) {
    value = 0;
    const char *q = p;
    // The sign is taken here and applied to the magnitude, since from_chars accepts no leading
    // '+'.
    const bool negative = q < end && *q == '-';
    if (q < end && (*q == '+' || *q == '-'))
        ++q;
    // Only a digit or a point before a digit starts a number: no infinities, NaN or second signs.
    if (q == end || !(IsXPSDigit(*q) || (*q == '.' && q + 1 < end && IsXPSDigit(q[1]))))
        return p;
    double v = 0;
    if (const char *after = ReadShortDecimal(q, end, v)) {
        value = negative ? -v : v;
        return after;
    }
    const auto [after, ec] = std::from_chars(q, end, v, std::chars_format::general);
    // Underflow such as "1e-400" yields 0 and is consumed, while overflow such as "1e400" is
    // refused like text that holds no number, leaving value 0.
    if (ec == std::errc::result_out_of_range) {
        if (!IsBelowDoubleRange(q, after))
            return p;
        v = 0;
    } else if (ec != std::errc()) {
        return p;
    }
    value = negative ? -v : v;
    return after;
}

long long ReadXPSInteger(const char *p, const char *end) {
    const bool negative = p < end && *p == '-';
    if (p < end && (*p == '+' || *p == '-'))
        ++p;
    constexpr long long kMax = std::numeric_limits<long long>::max();
    long long v = 0;
    for (; p < end && IsXPSDigit(*p); ++p) {
        const int digit = *p - '0';
        // Accumulation saturates at LLONG_MAX, so an overlong run of digits gives LLONG_MAX, or
        // -LLONG_MAX with a minus sign.
        v = v > (kMax - digit) / 10 ? kMax : v * 10 + digit;
    }
    return negative ? -v : v;
}

double ParseXPSDouble(std::string_view text) {
    const char *end = text.data() + text.size();
    double value;
    // ReadXPSNumber always sets value, so text that holds no number gives 0.
    ReadXPSNumber(SkipSpace(text.data(), end), end, value);
    return value;
}

int32_t ParseXPSWholeNumber(std::string_view text) {
    // Truncation goes toward zero before clamping: "-3.7" gives -3 and "1e10" gives INT32_MAX.
    const double value = std::trunc(ParseXPSDouble(text));
    return static_cast<int32_t>(
        std::clamp<double>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

bool ReadXPSListNumber(const char *&p, const char *end, double &value) {
    const char *start = SkipSpace(p, end);
    const char *q = ReadXPSNumber(start, end, value);
    const bool number = q != start;
    q = SkipSpace(q, end);
    // A comma alone also counts as a list item and reads as 0; " 3 , 4" reads 3 and leaves p at "
    // 4".
    const bool comma = q < end && *q == ',';
    // Without a number or a comma, p stays where it was.
    if (!number && !comma)
        return false;
    p = comma ? q + 1 : q;
    return true;
}

size_t ParseXPSNumbers(std::string_view text, int n, double *values) {
    const char *p = text.data();
    const char *end = p + text.size();
    for (int i = 0; i < n; ++i) {
        p = SkipSpace(p, end);
        if (p == end)
            break;
        // A slot whose text holds no number is set to 0 without advancing, so every remaining slot
        // also becomes 0 at the same spot; "1,2 x" with n of 3 gives 1, 2, 0 and returns the
        // offset of 'x'.
        p = SkipSpace(ReadXPSNumber(p, end, values[i]), end);
        if (p < end && *p == ',')
            ++p;
    }
    return size_t(p - text.data());
}

void ParseXPSPointPair(std::string_view text, double &x, double &y) {
    // Seeding with x and y keeps them for slots the text never reaches: "5" sets x to 5 and leaves
    // y as it was.
    double pair[2] = {x, y};
    ParseXPSNumbers(text, 2, pair);
    x = pair[0];
    y = pair[1];
}
