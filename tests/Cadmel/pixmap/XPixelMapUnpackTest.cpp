#include "PixmapTestSupport.h"

#include "color/XDeviceColorSpaces.h"

#include <gtest/gtest.h>

#include <vector>

using namespace pixmaptest;

namespace {

struct UnpackCase {
    const char *name;
    XColorSpace *space;
    int32_t width, height;
    std::vector<uint8_t> packed;
    int components, bits;
    int64_t bytesPerRow;
    int scale;
    std::vector<uint8_t> expected;
};

TEST(PixelMapUnpack, FillsTheMapFromPackedRowsOfEveryDepth) {
    const UnpackCase cases[] = {
        {"1-bit gray scaled to 0/255 with alpha added",
         GetDeviceGray(),
         10,
         1,
         {0xA5, 0x40},
         1,
         1,
         2,
         0,
         {255, 255, 0, 255, 255, 255, 0, 255, 0, 255, 255, 255, 0, 255, 255, 255, 0, 255, 255, 255}},
        {"1-bit palette indices", GetDeviceGray(), 10, 1, {0xA5, 0x40}, 1, 1, 2, 1, {1, 255, 0, 255, 1, 255,
                                                                                     0, 255, 0, 255, 1, 255,
                                                                                     0, 255, 1, 255, 0, 255,
                                                                                     1, 255}},
        {"1-bit mask without colour",
         nullptr,
         9,
         2,
         {0x80, 0x80, 0xEE, 0x01, 0x7F, 0xEE},
         1,
         1,
         3,
         255,
         {255, 0, 0, 0, 0, 0, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0, 255, 0}},
        {"1-bit with another scale", GetDeviceGray(), 3, 1, {0xA0}, 1, 1, 1, 3, {3, 255, 0, 255, 3, 255}},
        {"2-bit gray", GetDeviceGray(), 4, 1, {0x1B}, 1, 2, 1, 0, {0, 255, 85, 255, 170, 255, 255, 255}},
        {"2-bit RGB across bytes",
         GetDeviceRGB(),
         2,
         1,
         {0x1B, 0xC0},
         3,
         2,
         2,
         0,
         {0, 85, 170, 255, 255, 255, 0, 255}},
        {"4-bit gray", GetDeviceGray(), 3, 1, {0x0F, 0x80}, 1, 4, 2, 0, {0, 255, 255, 255, 136, 255}},
        {"4-bit palette indices", GetDeviceGray(), 2, 1, {0x3C}, 1, 4, 1, 1, {3, 255, 12, 255}},
        {"8-bit RGB with alpha added",
         GetDeviceRGB(),
         2,
         2,
         {1, 2, 3, 4, 5, 6, 0, 7, 8, 9, 10, 11, 12, 0},
         3,
         8,
         7,
         0,
         {1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 255}},
        {"8-bit RGBA copied row by row",
         GetDeviceRGB(),
         1,
         2,
         {1, 2, 3, 4, 99, 5, 6, 7, 8, 99},
         4,
         8,
         5,
         0,
         {1, 2, 3, 4, 5, 6, 7, 8}},
        {"8-bit ignores the scale", GetDeviceGray(), 1, 1, {7}, 1, 8, 1, 17, {7, 255}},
        {"16-bit RGB keeps the high bytes",
         GetDeviceRGB(),
         1,
         1,
         {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC},
         3,
         16,
         6,
         0,
         {0x12, 0x56, 0x9A, 255}},
        {"16-bit gray and alpha",
         GetDeviceGray(),
         2,
         1,
         {1, 0xFF, 2, 0xFF, 3, 0, 4, 0},
         2,
         16,
         8,
         0,
         {1, 2, 3, 4}},
    };
    for (const UnpackCase &c : cases) {
        SCOPED_TRACE(c.name);
        XPixelMap map(c.space, c.width, c.height, nullptr);
        map.UnpackSamples(c.packed.data(), c.components, c.bits, c.bytesPerRow, c.scale);
        EXPECT_EQ(Samples(map), c.expected);
    }
}

// The byte tables for one-bit rows and the general bit reader must agree on every width and byte value.
TEST(PixelMapUnpack, OneBitTablesMatchTheBitsOfEveryRow) {
    for (int width = 1; width <= 17; ++width) {
        const int64_t bytesPerRow = (width + 7) / 8 + 1;
        std::vector<uint8_t> packed(static_cast<size_t>(256 * bytesPerRow));
        for (int y = 0; y < 256; ++y)
            for (int64_t i = 0; i < bytesPerRow; ++i)
                packed[static_cast<size_t>(y * bytesPerRow + i)] = static_cast<uint8_t>(y * (i + 1) + 37 * i);
        for (XColorSpace *space : {static_cast<XColorSpace *>(nullptr), GetDeviceGray()}) {
            for (int scale : {1, 255}) {
                XPixelMap map(space, width, 256, nullptr);
                map.UnpackSamples(packed.data(), 1, 1, bytesPerRow, scale);
                std::vector<uint8_t> expected;
                for (int y = 0; y < 256; ++y) {
                    for (int x = 0; x < width; ++x) {
                        const uint8_t byte = packed[static_cast<size_t>(y * bytesPerRow + x / 8)];
                        expected.push_back((byte >> (7 - x % 8)) & 1 ? static_cast<uint8_t>(scale) : 0);
                        if (space)
                            expected.push_back(255);
                    }
                }
                ASSERT_EQ(Samples(map), expected) << "width " << width << ", scale " << scale;
            }
        }
    }
}

TEST(PixelMapUnpackDeathTest, ComponentCountMustFitTheMap) {
    XPixelMap map(GetDeviceRGB(), 1, 1, nullptr);
    const uint8_t packed[8] = {};
    EXPECT_DEATH(map.UnpackSamples(packed, 1, 8, 8, 0), "Assertion failed");
    EXPECT_DEATH(map.UnpackSamples(packed, 3, 8, 2, 0), "Assertion failed");
    EXPECT_DEATH(map.UnpackSamples(packed, 3, 3, 8, 0), "Assertion failed");
}

} // namespace
