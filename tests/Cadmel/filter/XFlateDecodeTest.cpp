#include "filter/XFlateDecode.h"

#include "DecodeTestSupport.h"

#include <gtest/gtest.h>

namespace {

Bytes Text(std::size_t n) {
    Bytes text(n);
    for (std::size_t i = 0; i < n; ++i)
        text[i] = uint8_t("folivo pages "[i % 13] + i / 977);
    return text;
}

} // namespace

TEST(XFlateDecode, WholeStreamDecodesToTheOriginal) {
    const Bytes text = Text(20000);
    const Bytes packed = Deflate(text);
    EXPECT_EQ(ReadToEnd(new XFlateDecode(packed.data(), int64_t(packed.size()))), text);
}

TEST(XFlateDecode, StreamCutInTheMiddleYieldsTheBytesDecodedSoFar) {
    const Bytes text = Text(20000);
    const Bytes packed = Deflate(text);
    const Bytes out = ReadToEnd(new XFlateDecode(packed.data(), int64_t(packed.size() / 2)));
    ASSERT_GT(out.size(), 0u);
    ASSERT_LT(out.size(), text.size());
    EXPECT_TRUE(std::equal(out.begin(), out.end(), text.begin()));
}

TEST(XFlateDecode, DamagedDataWithInputLeftFailsWithTheDataCode) {
    Bytes packed = Deflate(Text(20000));
    packed[0] = 0x00; // not a zlib header
    EXPECT_EQ(DrainFailure(new XFlateDecode(packed.data(), int64_t(packed.size()))), kDecodeDataDamaged);
}
