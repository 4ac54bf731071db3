// This program links the program entries' snprintf; glibc's own is reached through dlsym(RTLD_NEXT).
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cfenv>
#include <clocale>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using SnprintfFunction = int (*)(char *, size_t, const char *, ...);

// What every library in the process calls.
SnprintfFunction ProcessSnprintf() {
    static const auto function = reinterpret_cast<SnprintfFunction>(dlsym(RTLD_DEFAULT, "snprintf"));
    return function;
}

SnprintfFunction GlibcSnprintf() {
    static const auto function = reinterpret_cast<SnprintfFunction>(dlsym(RTLD_NEXT, "snprintf"));
    return function;
}

// The text and the returned length of one call, with a buffer of `size` bytes (0: a null buffer).
template <typename... Args>
std::pair<std::string, int> Format(SnprintfFunction function, size_t size, const char *format, Args... args) {
    std::vector<char> buffer(size + 1, 'X');
    const int length = function(size ? buffer.data() : nullptr, size, format, args...);
    return {size ? std::string(buffer.data()) : std::string(), length};
}

template <typename... Args> void ExpectAsGlibc(size_t size, const char *format, Args... args) {
    ASSERT_NE(GlibcSnprintf(), nullptr);
    EXPECT_EQ(Format(ProcessSnprintf(), size, format, args...),
              Format(GlibcSnprintf(), size, format, args...))
        << "format " << format << ", buffer " << size;
}

// The fortified form, as code built with _FORTIFY_SOURCE calls it.
using SnprintfChkFunction = int (*)(char *, size_t, int, size_t, const char *, ...);

template <typename... Args> void ExpectFortifiedAsGlibc(size_t size, const char *format, Args... args) {
    const auto ours = reinterpret_cast<SnprintfChkFunction>(dlsym(RTLD_DEFAULT, "__snprintf_chk"));
    const auto glibc = reinterpret_cast<SnprintfChkFunction>(dlsym(RTLD_NEXT, "__snprintf_chk"));
    ASSERT_NE(glibc, nullptr);
    std::vector<char> first(size + 1, 'X'), second(size + 1, 'X');
    EXPECT_EQ(ours(first.data(), size, 1, size, format, args...),
              glibc(second.data(), size, 1, size, format, args...));
    EXPECT_EQ(first, second) << "format " << format << ", buffer " << size;
}

TEST(FixedNotationPrintf, ReplacesLibcsForTheWholeProcess) {
    // Every library's calls bind to the first definition in the global scope.
    EXPECT_EQ(reinterpret_cast<void *>(ProcessSnprintf()), reinterpret_cast<void *>(&snprintf));
    EXPECT_NE(reinterpret_cast<void *>(ProcessSnprintf()), reinterpret_cast<void *>(GlibcSnprintf()));
    EXPECT_NE(dlsym(RTLD_DEFAULT, "__snprintf_chk"), dlsym(RTLD_NEXT, "__snprintf_chk"));
}

TEST(FixedNotationPrintf, WritesWhatGlibcWrites) {
    const double specials[] = {0.0,
                               -0.0,
                               1.0,
                               -1.0,
                               0.1,
                               0.5,
                               1.5,
                               2.5,
                               -2.5,
                               0.125,
                               0.375,
                               1.0 / 128,
                               -1.0 / 128,
                               3.0 / 256,
                               1e-7,
                               -1e-9,
                               5e-7,
                               4.9999999e-7,
                               0.9999995,
                               999999.9999995,
                               123456789.123456789,
                               1e15,
                               1e22,
                               1e300,
                               -1.7976931348623157e308,
                               std::numeric_limits<double>::denorm_min(),
                               std::numeric_limits<double>::infinity(),
                               -std::numeric_limits<double>::infinity(),
                               std::nan("")};
    for (const double value : specials) {
        ExpectAsGlibc(512, "%f", value);
        ExpectAsGlibc(512, "%.0f", value);
        ExpectAsGlibc(512, "%.f", value);
        ExpectAsGlibc(512, "%.3f", value);
        ExpectAsGlibc(512, "%.18f", value);
        for (const int precision : {-1, 0, 1, 2, 7, 17, 40, 41, 60})
            ExpectAsGlibc(512, "%.*f", precision, value);
    }
    // Values exactly halfway between two outputs, at every precision that has them.
    for (int exponent = 1; exponent <= 20; ++exponent)
        for (int numerator = 1; numerator < 64; numerator += 2)
            for (int precision = 0; precision <= 20; ++precision)
                ExpectAsGlibc(512, "%.*f", precision, std::ldexp(numerator, -exponent) + numerator);
    std::mt19937_64 generator(20261215);
    std::uniform_real_distribution<double> exponent(-12, 12);
    for (int i = 0; i < 20000; ++i) {
        const double value = std::pow(10.0, exponent(generator)) * (generator() % 2 ? 1 : -1);
        ExpectAsGlibc(512, "%f", value);
        ExpectAsGlibc(512, "%.*f", int(generator() % 19), value);
    }
}

TEST(FixedNotationPrintf, ValuesNextToAHalfOfTheLastDecimalRoundAsGlibc) {
    // The doubles next to k + 1/2 units of the last decimal, where a product rounded in doubles could tip
    // either way, over the magnitudes cairo writes (three decimals for coordinates, six for colours) and up
    // to and past 2^52 units.
    std::mt19937_64 generator(20261216);
    for (const int precision : {0, 1, 3, 6, 9, 10, 11}) {
        const double unit = std::pow(10.0, -precision);
        for (const double limit : {1.0, 1000.0, 0x1p20, 0x1p52 * unit, 0x1p54 * unit}) {
            std::uniform_real_distribution<double> magnitude(0, limit);
            for (int i = 0; i < 400; ++i) {
                const double half = (std::floor(magnitude(generator) / unit) + 0.5) * unit;
                double value = half;
                for (int step = 0; step < 3; ++step)
                    value = std::nextafter(value, 0.0);
                for (int step = 0; step < 7; ++step, value = std::nextafter(value, 4 * limit)) {
                    ExpectAsGlibc(512, "%.*f", precision, value);
                    ExpectAsGlibc(512, "%.*f", precision, -value);
                }
            }
        }
    }
}

TEST(FixedNotationPrintf, ALoneIntIsWrittenAsGlibcWritesIt) {
    const int values[] = {0,
                          1,
                          -1,
                          7,
                          9,
                          10,
                          99,
                          100,
                          -100,
                          999,
                          1000,
                          9999,
                          10000,
                          65535,
                          -65536,
                          123456789,
                          std::numeric_limits<int>::max(),
                          std::numeric_limits<int>::min() + 1,
                          std::numeric_limits<int>::min()};
    for (const int value : values)
        for (const size_t size : {size_t(0), size_t(1), size_t(3), size_t(6), size_t(12), size_t(64)}) {
            ExpectAsGlibc(size, "%d", value);
            ExpectFortifiedAsGlibc(size == 0 ? 1 : size, "%d", value);
        }
    std::mt19937 generator(20261217);
    for (int i = 0; i < 20000; ++i)
        ExpectAsGlibc(64, "%d", int(generator()));
}

TEST(FixedNotationPrintf, TruncatesAndCountsAsGlibc) {
    for (size_t size = 0; size <= 12; ++size) {
        ExpectAsGlibc(size, "%f", -1234.5678);
        ExpectAsGlibc(size, "%.*f", 3, 98765.4321);
    }
}

TEST(FixedNotationPrintf, FortifiedFormWritesWhatGlibcWrites) {
    for (const double value : {0.0, -0.0, 0.5, 1.0 / 128, -1234.5678, 1e-7, 1e300})
        for (size_t size = 1; size <= 16; size += 5) {
            ExpectFortifiedAsGlibc(size, "%f", value);
            ExpectFortifiedAsGlibc(size, "%.*f", 18, value);
            ExpectFortifiedAsGlibc(size, "%g", value);
        }
}

TEST(FixedNotationPrintf, LeavesOtherFormatsToGlibc) {
    ExpectAsGlibc(64, "%g", 0.1);
    ExpectAsGlibc(64, "%f %f", 1.5, 2.5);
    ExpectAsGlibc(64, "x%f", 1.5);
    ExpectAsGlibc(64, "%10f", 1.5);
    ExpectAsGlibc(64, "%+f", 1.5);
    ExpectAsGlibc(64, "%.123f", 1.5);
    ExpectAsGlibc(64, "%d items", 42);
    ExpectAsGlibc(64, "%s", "text");
    ExpectAsGlibc(64, "%%f");
}

TEST(FixedNotationPrintf, FollowsTheLocaleAndTheRoundingMode) {
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    if (std::setlocale(LC_ALL, "de_DE.utf8")) {
        EXPECT_EQ(Format(ProcessSnprintf(), 64, "%f", 2.5).first, "2,500000");
        for (const double value : {0.0, -0.125, 1.0 / 128, 1234567.891, 1e-9, 1e300})
            for (const int precision : {0, 1, 6, 18, 40}) {
                ExpectAsGlibc(512, "%.*f", precision, value);
                ExpectAsGlibc(7, "%.*f", precision, value);
            }
    } else {
        ADD_FAILURE() << "the de_DE.utf8 locale is missing (scripts/deps.sh makes it)";
    }
    std::setlocale(LC_ALL, saved.c_str());

    for (const int mode : {FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
        ASSERT_EQ(std::fesetround(mode), 0);
        ExpectAsGlibc(64, "%.2f", 0.125);
        ExpectAsGlibc(64, "%.0f", -2.5);
        ExpectAsGlibc(64, "%f", 1.0 / 3);
    }
    std::fesetround(FE_TONEAREST);
    EXPECT_EQ(Format(ProcessSnprintf(), 64, "%.2f", 0.125).first, "0.12");
}

} // namespace
