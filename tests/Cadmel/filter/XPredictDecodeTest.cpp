#include "filter/XPredictDecode.h"

#include "DecodeTestSupport.h"
#include "filter/XFlateDecode.h"
#include "stream/XMemoryStream.h"

#include <gtest/gtest.h>

namespace {

Bytes Predicted(const Bytes &raw, int predictor, int columns, int colors, int bits) {
    return ReadToEnd(new XPredictDecode(new XMemoryStream(raw.data(), int64_t(raw.size())), predictor,
                                        columns, colors, bits));
}

} // namespace

TEST(XPredictDecode, PNGRowsOfTypeOneBehindFlateRestoreFromThreeBytesLeft) {
    const Bytes raw = {1, 10, 20, 30, 5, 5, 5, 1, 250, 0, 1, 10, 1, 255};
    const Bytes packed = Deflate(raw);
    auto *flate = new XFlateDecode(packed.data(), int64_t(packed.size()));
    EXPECT_EQ(ReadToEnd(new XPredictDecode(flate, 12, 2, 3, 8)),
              (Bytes{10, 20, 30, 15, 25, 35, 250, 0, 1, 4, 1, 0}));
}

TEST(XPredictDecode, PNGRowTypesUseLeftAboveAndAboveLeft) {
    struct Case {
        const char *name;
        Bytes raw;
        Bytes out;
    };
    // Two pixels of one byte; the first row is type 0: 100 50.
    const Case cases[] = {
        {"none", {0, 100, 50, 0, 7, 8}, {100, 50, 7, 8}},
        {"up", {0, 100, 50, 2, 7, 8}, {100, 50, 107, 58}},
        {"average", {0, 100, 50, 3, 7, 8}, {100, 50, 57, 8 + (57 + 50) / 2}},
        // Paeth, first pixel: a = c = 0, b = 100 gives b; second: a = 107, b = 50, c = 100 gives b.
        {"paeth", {0, 100, 50, 4, 7, 8}, {100, 50, 107, 58}},
        // All three distances equal (a = b = c): the left byte wins.
        {"paeth tie", {0, 9, 9, 4, 0, 1}, {9, 9, 9, 10}},
        {"unknown type keeps the row above", {0, 100, 50, 9, 7, 8}, {100, 50, 100, 50}},
        {"short last row", {0, 100, 50, 2, 7}, {100, 50, 107}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Predicted(c.raw, 15, 2, 1, 8), c.out);
    }
}

TEST(XPredictDecode, TIFFAddsTheSameComponentOfTheLeftPixel) {
    struct Case {
        const char *name;
        Bytes raw;
        int columns, colors, bits;
        Bytes out;
    };
    const Case cases[] = {
        {"8 bits, 2 colours", {10, 20, 1, 2, 255, 3}, 3, 2, 8, {10, 20, 11, 22, 10, 25}},
        {"16 bits", {0x01, 0xFF, 0x00, 0x02}, 2, 1, 16, {0x01, 0xFF, 0x02, 0x01}},
        {"4 bits wraps", {0x3F, 0x21}, 4, 1, 4, {0x32, 0x45}},
        {"1 bit", {0b10100000}, 4, 1, 1, {0b11000000}},
        {"rows restart at the left", {5, 1, 5, 1}, 2, 1, 8, {5, 6, 5, 6}},
        {"unsupported depth gives zeros", {0xFF, 0xFF}, 2, 1, 5, {0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Predicted(c.raw, 2, c.columns, c.colors, c.bits), c.out);
    }
}

TEST(XPredictDecode, OutOfRangeSettingsFallBackAndHugeRowsAreRefused) {
    EXPECT_EQ(Predicted({1, 2, 3}, 7, 0, -1, 0), (Bytes{1, 2, 3})); // predictor 1, one byte per row
    XStream *source = new XMemoryStream(nullptr, 0);
    try {
        XPredictDecode decode(source, 12, 1 << 30, 4, 16);
        FAIL() << "no exception";
    } catch (const XException &e) {
        EXPECT_EQ(e.code, kAllocationFailed);
    }
}
