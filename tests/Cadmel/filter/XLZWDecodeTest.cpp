#include "filter/XLZWDecode.h"

#include "DecodeTestSupport.h"

#include <gtest/gtest.h>

namespace {

Bytes DecodeCodes(const std::vector<Code> &codes, int earlyChange) {
    const Bytes packed = PackCodes(codes);
    return ReadToEnd(new XLZWDecode(packed.data(), int64_t(packed.size()), earlyChange));
}

} // namespace

TEST(XLZWDecode, CodesDecodeToTheirStrings) {
    EXPECT_EQ(DecodeCodes({{256, 9}, {65, 9}, {66, 9}, {258, 9}, {257, 9}}, 1),
              (Bytes{0x41, 0x42, 0x41, 0x42}));
    // 259 and 260 name the entries their own codes make: the previous string plus its first byte.
    EXPECT_EQ(DecodeCodes({{65, 9}, {66, 9}, {259, 9}, {260, 9}}, 1),
              (Bytes{0x41, 0x42, 0x42, 0x42, 0x42, 0x42, 0x42}));
    // A clear code starts a fresh table; input that runs out ends the data.
    EXPECT_EQ(DecodeCodes({{65, 9}, {66, 9}, {256, 9}, {67, 9}, {67, 9}, {258, 9}}, 1),
              (Bytes{0x41, 0x42, 0x43, 0x43, 0x43, 0x43}));
}

TEST(XLZWDecode, EarlyChangeLengthensCodesOneCodeSooner) {
    // Single bytes each make an entry; code i follows entry 256 + i. With early change 1 the codes grow
    // to 10 bits after entry 510 (from code 254 on), with 0 after entry 511 (from code 255 on).
    for (const int earlyChange : {0, 1}) {
        SCOPED_TRACE(earlyChange);
        std::vector<Code> codes;
        Bytes expected;
        const int nineBitCodes = earlyChange ? 254 : 255;
        for (int i = 0; i <= nineBitCodes; ++i) {
            codes.push_back({uint32_t(i % 200), i < nineBitCodes ? 9 : 10});
            expected.push_back(uint8_t(i % 200));
        }
        codes.push_back({257, 10});
        EXPECT_EQ(DecodeCodes(codes, earlyChange), expected);
    }
}

TEST(XLZWDecode, CodesNamingNoStringFailWithTheDataCode) {
    struct Case {
        const char *name;
        std::vector<Code> codes;
    };
    const Case cases[] = {
        {"beyond the next free code", {{65, 9}, {300, 9}}},
        {"the next free code with no string before it", {{258, 9}}},
        {"the next free code right after a clear", {{65, 9}, {256, 9}, {258, 9}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes packed = PackCodes(c.codes);
        EXPECT_EQ(DrainFailure(new XLZWDecode(packed.data(), int64_t(packed.size()), 1)), kDecodeDataDamaged);
    }
}

TEST(XLZWDecode, FullTableKeepsDecodingWithoutNewEntries) {
    // 4000 single bytes: code j (j >= 1) makes entry 257 + j until entry 4095, made by code 3838, fills
    // the table; the codes grow at entries 510, 1022 and 2046 (early change 1).
    std::vector<Code> codes;
    Bytes expected;
    for (int i = 0; i < 4000; ++i) {
        const int lastEntry = 256 + i;
        const int bits = lastEntry >= 2046 ? 12 : lastEntry >= 1022 ? 11 : lastEntry >= 510 ? 10 : 9;
        codes.push_back({uint32_t(i % 256), bits});
        expected.push_back(uint8_t(i % 256));
    }
    codes.push_back({4095, 12});
    expected.insert(expected.end(), {uint8_t(3837 % 256), uint8_t(3838 % 256)});
    codes.push_back({257, 12});
    EXPECT_EQ(DecodeCodes(codes, 1), expected);
}
