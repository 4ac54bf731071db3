#include "ByteOrder.h"

#include <gtest/gtest.h>

TEST(ByteOrder, SwapsAndSignExtends) {
    EXPECT_EQ(SwapBytes16(0x1234), 0x3412);
    EXPECT_EQ(SwapBytes16(0x0080), -32768);
    EXPECT_EQ(SwapBytes16(0xFFFF), -1);
    EXPECT_EQ(SwapBytes32(0x12345678u), 0x78563412u);
}

TEST(ByteOrder, StoresBigEndianAndAdvances) {
    uint8_t bytes[7] = {};
    uint8_t *p = StoreByte(bytes, 0xAB);
    p = StoreBigEndian16(p, 0x1234);
    p = StoreBigEndian32(p, 0x89ABCDEFu);
    EXPECT_EQ(p, bytes + 7);
    const uint8_t expected[7] = {0xAB, 0x12, 0x34, 0x89, 0xAB, 0xCD, 0xEF};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(bytes[i], expected[i]) << i;
}
