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

TEST(ByteOrder, ReadsNumbersInEitherOrder) {
    const uint8_t bytes[8] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};
    EXPECT_EQ(ReadBigEndian16(bytes), 0x1234u);
    EXPECT_EQ(ReadBigEndian32(bytes), 0x12345678u);
    EXPECT_EQ(ReadLittleEndian16(bytes), 0x3412u);
    EXPECT_EQ(ReadLittleEndian32(bytes), 0x78563412u);
    EXPECT_EQ(ReadLittleEndian64(bytes), 0xF0DEBC9A78563412u);
    const struct {
        int size;
        bool bigEndian;
        uint32_t value;
    } cases[] = {{1, true, 0x12},     {1, false, 0x12},     {2, true, 0x1234},     {2, false, 0x3412},
                 {3, true, 0x123456}, {3, false, 0x563412}, {4, true, 0x12345678}, {4, false, 0x78563412}};
    for (const auto &c : cases)
        EXPECT_EQ(ReadUnsigned(bytes, c.size, c.bigEndian), c.value) << c.size << " " << c.bigEndian;
}

TEST(ByteOrder, StoresLittleEndianAndAdvances) {
    uint8_t bytes[6] = {};
    uint8_t *p = StoreLittleEndian16(bytes, 0x1234);
    p = StoreLittleEndian32(p, 0x89ABCDEFu);
    EXPECT_EQ(p, bytes + 6);
    const uint8_t expected[6] = {0x34, 0x12, 0xEF, 0xCD, 0xAB, 0x89};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(bytes[i], expected[i]) << i;
}
