#include "filter/XRunLengthDecode.h"

#include "DecodeTestSupport.h"
#include "stream/XBuffer.h"

#include <gtest/gtest.h>

TEST(XRunLengthDecode, CopyAndRepeatRunsDecodeUpToTheEndCode) {
    struct Case {
        const char *name;
        Bytes in;
        Bytes out;
    };
    const Case cases[] = {
        {"copy then repeat",
         {0x02, 0x41, 0x42, 0x43, 0xFD, 0x44, 0x80},
         {0x41, 0x42, 0x43, 0x44, 0x44, 0x44, 0x44}},
        {"bytes after the end code are ignored", {0x00, 0x7A, 0x80, 0x00, 0x41}, {0x7A}},
        {"end of input ends the data", {0xFF, 0x09}, {0x09, 0x09}},
        {"empty input", {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReadToEnd(new XRunLengthDecode(c.in.data(), int64_t(c.in.size()))), c.out);
    }
}

TEST(XRunLengthDecode, LongRunsCrossTheStreamWindow) {
    Bytes in;
    for (int i = 0; i < 100; ++i)
        in.insert(in.end(), {0x81, uint8_t(i)}); // 128 copies of i
    XBufferPtr buffer(new XBuffer(in.data(), in.size()));
    const Bytes out = ReadToEnd(new XRunLengthDecode(buffer.get()));
    ASSERT_EQ(out.size(), 12800u);
    for (std::size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ(out[i], i / 128);
    EXPECT_EQ(buffer->GetRefCount(), 1); // the filter's reference was dropped
}

TEST(XRunLengthDecode, DamagedRunsFailWithTheirCodes) {
    struct Case {
        const char *name;
        Bytes in;
        int code;
    };
    const Case cases[] = {
        {"repeat byte missing", {0x00, 0x41, 0xFE}, kRunLengthRepeatMissing},
        {"copy run cut short", {0x05, 0x41, 0x42}, kDecodeDataDamaged},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DrainFailure(new XRunLengthDecode(c.in.data(), int64_t(c.in.size()))), c.code);
    }
}
