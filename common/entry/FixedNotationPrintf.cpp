// snprintf and its fortified form for program entries: a lone double in fixed notation ("%f", "%.Nf",
// "%.*f", the whole format) is rounded from its product in doubles where that rounds as the exact value
// does, else exactly in 128-bit integers, or by std::to_chars where those do not hold it, all rounding as
// glibc does at a fraction of the cost of its multi-precision digit loop. cairo writes every coordinate of a
// PDF content stream this way. The locale's decimal point is written as glibc writes it. Everything else, a
// rounding mode other than to nearest and values to_chars does not take go to glibc unchanged. A lone int
// ("%d", cairo's numbers of names and objects) is written here too.
// Linked into program entries only (target fv_fixed_printf), whose definitions take the place of libc's for
// every library in the process.
#undef _FORTIFY_SOURCE

#include <langinfo.h>

#include <array>
#include <bit>
#include <cfenv>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

extern "C" int __vsnprintf_chk(char *s, std::size_t maxlen, int flag, std::size_t slen, const char *format,
                               va_list ap);

namespace {

constexpr int kStarPrecision = -2;
constexpr int kNotFixed = -1;
// Beyond this many decimals glibc writes them.
constexpr int kMaxFastPrecision = 40;
// A longer decimal point is glibc's to write.
constexpr std::size_t kMaxDecimalPointLength = 8;

// The precision of a format that is exactly one fixed-notation conversion, kStarPrecision for "%.*f",
// kNotFixed for any other format.
int FixedPrecision(const char *format) {
    if (format[0] != '%')
        return kNotFixed;
    if (format[1] == 'f' && format[2] == '\0')
        return 6;
    if (format[1] != '.')
        return kNotFixed;
    if (format[2] == '*')
        return format[3] == 'f' && format[4] == '\0' ? kStarPrecision : kNotFixed;
    int precision = 0;
    const char *c = format + 2;
    for (; *c >= '0' && *c <= '9'; ++c) {
        precision = precision * 10 + (*c - '0');
        if (precision > kMaxFastPrecision)
            return kNotFixed;
    }
    return c[0] == 'f' && c[1] == '\0' ? precision : kNotFixed;
}

__extension__ typedef unsigned __int128 UInt128;

// Up to this many decimals the value times 10^precision is exact in 128 bits: below 2^53 * 5^20 < 2^100.
constexpr int kMaxIntegerPrecision = 20;

// base^0, base^1 ... base^(N - 1).
template <std::size_t N> constexpr std::array<std::uint64_t, N> PowersOf(std::uint64_t base) {
    std::array<std::uint64_t, N> powers{};
    powers[0] = 1;
    for (std::size_t i = 1; i < N; ++i)
        powers[i] = powers[i - 1] * base;
    return powers;
}

constexpr auto kPowersOfFive = PowersOf<kMaxIntegerPrecision + 1>(5);

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Every power of ten below 2^64.
constexpr auto kPowersOfTen = PowersOf<kMaxIntegerPrecision>(10);

void CopyPair(char *out, std::uint64_t pair) {
    std::memcpy(out, kDigitPairs + 2 * pair, 2);
}

// "000" to "999", each in four bytes.
constexpr auto kDigitTriples = [] {
    std::array<char, 4000> triples{};
    for (std::size_t i = 0; i < 1000; ++i) {
        triples[4 * i] = char('0' + i / 100);
        triples[4 * i + 1] = char('0' + i / 10 % 10);
        triples[4 * i + 2] = char('0' + i % 10);
    }
    return triples;
}();

// Writes the three digits of `triple`, below 1000, zeros before them as needed, and one byte after them
// that the caller writes over.
void CopyTriple(char *out, std::uint32_t triple) {
    std::memcpy(out, kDigitTriples.data() + 4 * std::size_t(triple), 4);
}

// Writes the `count` lowest decimal digits of `value`, zeros before them as needed.
template <typename Unsigned> void WriteDigitsOf(char *out, Unsigned value, int count) {
    char *at = out + count;
    for (; at - out >= 2; value /= 100) {
        at -= 2;
        CopyPair(at, value % 100);
    }
    if (at > out)
        *out = char('0' + value % 10);
}

// The same in 32-bit arithmetic where the value allows it.
void WriteDigits(char *out, std::uint64_t value, int count) {
    if (value <= UINT32_MAX)
        WriteDigitsOf(out, std::uint32_t(value), count);
    else
        WriteDigitsOf(out, value, count);
}

// Writes `value` without zeros before it; returns the end of the text.
char *WriteWhole(char *out, std::uint64_t value) {
    if (value < 10) {
        *out = char('0' + value);
        return out + 1;
    }
    if (value < 100) {
        CopyPair(out, value);
        return out + 2;
    }
    if (value < 1000) {
        const auto small = std::uint32_t(value);
        *out = char('0' + small / 100);
        CopyPair(out + 1, small % 100);
        return out + 3;
    }
    if (value < 10000) {
        const auto small = std::uint32_t(value);
        CopyPair(out, small / 100);
        CopyPair(out + 2, small % 100);
        return out + 4;
    }
    int count = 5;
    while (count < kMaxIntegerPrecision && value >= kPowersOfTen[std::size_t(count)])
        ++count;
    WriteDigits(out, value, count);
    return out + count;
}

// Sets `units` to |value| * 10^precision rounded to nearest, from the product in doubles, when it is below
// 2^52: every half-integer there is a double, and rounding the product once never carries it across one, so
// only a product that lands on a half is left to the exact way (where a tie goes to even). cairo writes
// coordinates with three decimals and colours with six.
bool RoundedFromProduct(double value, int precision, std::uint64_t &units) {
    static constexpr double kScales[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10};
    if (precision >= int(std::size(kScales)))
        return false;
    const double scaled = std::fabs(value) * kScales[precision];
    if (!(scaled < 0x1p52))
        return false;
    const auto whole = std::uint64_t(scaled);
    const double fraction = scaled - double(whole);
    if (fraction == 0.5)
        return false;
    units = whole + (fraction > 0.5 ? 1 : 0);
    return true;
}

// The longest text FormatFixedInIntegers writes but for its decimals: a sign, 20 digits and the point, and
// the byte after the text.
constexpr int kMaxIntegerText = 23;

// Sets `units` to |value| * 10^precision rounded to nearest, ties to even, computed exactly in 128 bits;
// false when that is not below 2^64.
bool RoundedExactly(double value, int precision, std::uint64_t &units) {
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
    const int biasedExponent = int(bits >> 52) & 0x7ff;
    const std::uint64_t fraction = bits & ((std::uint64_t(1) << 52) - 1);
    // value = mantissa * 2^exponent
    const std::uint64_t mantissa = biasedExponent ? fraction | std::uint64_t(1) << 52 : fraction;
    const int exponent = (biasedExponent ? biasedExponent : 1) - 1075;
    const UInt128 scaled = static_cast<UInt128>(mantissa) * kPowersOfFive[std::size_t(precision)];
    // value * 10^precision = scaled * 2^shift
    const int shift = exponent + precision;
    UInt128 rounded;
    if (shift >= 0) {
        if (shift >= 64 || (scaled >> (64 - shift)) != 0)
            return false;
        rounded = scaled << shift;
    } else if (shift <= -128) {
        rounded = 0; // scaled < 2^100: less than half a unit
    } else {
        const int right = -shift;
        rounded = scaled >> right;
        // The bits shifted out, at the top: half a unit is the top bit alone.
        const UInt128 rest = scaled << (128 - right);
        const UInt128 half = static_cast<UInt128>(1) << 127;
        if (rest > half || (rest == half && (rounded & 1)))
            ++rounded;
    }
    if (rounded >> 64)
        return false;
    units = std::uint64_t(rounded);
    return true;
}

// Writes |value| rounded to `precision` decimals, ties to even, when that is below 2^64 * 10^-precision;
// returns the end of the text, or nullptr (and nothing written). `out` has room for kMaxIntegerText +
// precision bytes.
char *FormatFixedInIntegers(char *out, double value, int precision) {
    std::uint64_t units = 0;
    if (precision > kMaxIntegerPrecision ||
        (!RoundedFromProduct(value, precision, units) && !RoundedExactly(value, precision, units)))
        return nullptr;
    if (std::signbit(value))
        *out++ = '-';
    // The common precisions divide by a constant.
    const std::uint64_t whole = precision == 3   ? units / 1000
                                : precision == 6 ? units / 1000000
                                : precision < kMaxIntegerPrecision
                                    ? units / kPowersOfTen[std::size_t(precision)]
                                    : 0;
    out = WriteWhole(out, whole);
    if (precision > 0) {
        *out++ = '.';
        const std::uint64_t decimals =
            whole == 0 ? units : units - whole * kPowersOfTen[std::size_t(precision)];
        if (precision == 3) {
            CopyTriple(out, std::uint32_t(decimals));
        } else if (precision == 6) {
            const auto millionths = std::uint32_t(decimals);
            CopyTriple(out, millionths / 1000);
            CopyTriple(out + 3, millionths % 1000);
        } else {
            WriteDigits(out, decimals, precision);
        }
        out += precision;
    }
    return out;
}

// Rounding to nearest in both the x87 and the SSE unit, without a call to libm: the x87 control word, and
// two sums whose results tell the SSE unit's four modes apart (reading its control register stalls).
bool RoundsToNearest() {
#if defined(__x86_64__)
    unsigned short x87Control = 0;
    __asm__("fnstcw %0" : "=m"(x87Control));
    // Three quarters of the spacing of doubles at 1: to nearest, both sums move a whole step away from 1;
    // upward keeps -1, downward and toward zero keep 1.
    double up = 1.0;
    double down = -1.0;
    double step = 0x1.8p-53;
    __asm__("" : "+x"(up), "+x"(down), "+x"(step)); // not folded at compile time
    return (x87Control & 0x0C00) == 0 && up + step == 1.0 + 0x1p-52 && down - step == -1.0 - 0x1p-52;
#else
    return std::fegetround() == FE_TONEAREST;
#endif
}

// The locale's decimal point `point` replaces the '.' in text of `precision` decimals; the buffer has room
// for it.
bool UseLocaleDecimalPoint(const char *point, char *text, char *&end, int precision) {
    if (point[0] == '.' && point[1] == '\0')
        return true;
    const std::size_t length = std::strlen(point);
    if (length == 0 || length > kMaxDecimalPointLength)
        return false;
    if (precision == 0)
        return true;
    char *dot = static_cast<char *>(std::memchr(text, '.', std::size_t(end - text)));
    if (!dot)
        return false;
    std::memmove(dot + length, dot + 1, std::size_t(end - dot - 1));
    std::memcpy(dot, point, length);
    end += length - 1;
    return true;
}

// Copies the text [text, end) into the caller's buffer of `size` bytes as snprintf would, and sets *length.
void Deliver(char *s, std::size_t size, const char *text, const char *end, int *length) {
    const std::size_t count = std::size_t(end - text);
    if (size > 0) {
        const std::size_t kept = count < size - 1 ? count : size - 1;
        std::memcpy(s, text, kept);
        s[kept] = '\0';
    }
    *length = int(count);
}

// Writes the conversion as snprintf would and sets *length; false when glibc is to do it. May take the
// arguments from `ap` either way.
bool FormatFixed(char *s, std::size_t size, const char *format, va_list ap, int *length) {
    int precision = FixedPrecision(format);
    if (precision == kNotFixed)
        return false;
    if (precision == kStarPrecision)
        precision = va_arg(ap, int);
    const double value = va_arg(ap, double);
    // A negative "*" precision means none was given: glibc's default, left to glibc.
    if (precision < 0 || precision > kMaxFastPrecision || !std::isfinite(value) || !RoundsToNearest())
        return false;
    const char *point = nl_langinfo(RADIXCHAR);
    // Into the caller's buffer when it holds any text FormatFixedInIntegers writes, and its end.
    if (point[0] == '.' && point[1] == '\0' && size > std::size_t(kMaxIntegerText + precision)) {
        if (char *end = FormatFixedInIntegers(s, value, precision)) {
            *end = '\0';
            *length = int(end - s);
            return true;
        }
    }
    // DBL_MAX has 309 digits before the point.
    char digits[1 + 309 + kMaxDecimalPointLength + kMaxFastPrecision];
    char *end = FormatFixedInIntegers(digits, value, precision);
    if (!end) {
        const std::to_chars_result written =
            std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, precision);
        if (written.ec != std::errc())
            return false;
        end = written.ptr;
    }
    if (!UseLocaleDecimalPoint(point, digits, end, precision))
        return false;
    Deliver(s, size, digits, end, length);
    return true;
}

// A lone "%d", as cairo writes the numbers of names and objects: the conversion written as snprintf would
// and *length set; false for any other format.
bool FormatInteger(char *s, std::size_t size, const char *format, va_list ap, int *length) {
    if (format[0] != '%' || format[1] != 'd' || format[2] != '\0')
        return false;
    const int value = va_arg(ap, int);
    char digits[16];
    char *end = digits;
    if (value < 0)
        *end++ = '-';
    end = WriteWhole(end, value < 0 ? std::uint64_t(-std::int64_t(value)) : std::uint64_t(value));
    Deliver(s, size, digits, end, length);
    return true;
}

// The fast paths: writes the conversion as snprintf would and sets *length; false when glibc is to do it.
// May take the arguments from `ap` either way.
bool FormatNumber(char *s, std::size_t size, const char *format, va_list ap, int *length) {
    return FormatInteger(s, size, format, ap, length) || FormatFixed(s, size, format, ap, length);
}

} // namespace

extern "C" __attribute__((visibility("default"))) int snprintf(char *s, std::size_t size, const char *format,
                                                               ...) {
    va_list ap;
    va_start(ap, format);
    int length = 0;
    const bool written = FormatNumber(s, size, format, ap, &length);
    va_end(ap);
    if (!written) {
        va_start(ap, format);
        length = std::vsnprintf(s, size, format, ap);
        va_end(ap);
    }
    return length;
}

extern "C" __attribute__((visibility("default"))) int
__snprintf_chk(char *s, std::size_t size, int flag, std::size_t objectSize, const char *format, ...) {
    va_list ap;
    int length = 0;
    // A size beyond the object is glibc's to report.
    bool written = false;
    if (size <= objectSize) {
        va_start(ap, format);
        written = FormatNumber(s, size, format, ap, &length);
        va_end(ap);
    }
    if (!written) {
        va_start(ap, format);
        length = __vsnprintf_chk(s, size, flag, objectSize, format, ap);
        va_end(ap);
    }
    return length;
}
