/*
 * Checks how ImageRaster reads one row into a caller's buffer. Premultiplied colour comes out
 * straight when alpha is kept, and straight colour is multiplied by alpha when alpha is dropped.
 * Rows without alpha gain an opaque one, and each row is found by bytesPerRow rather than by the
 * width. IsValid needs a size, a sample pointer and rows long enough for their pixels.
 */
#include "imageio/ImageRaster.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<uint8_t> Row(const ImageRaster &raster, bool withAlpha) {
    std::vector<uint8_t> out(static_cast<size_t>(raster.width) *
                             static_cast<size_t>(raster.ColorChannels() + (withAlpha ? 1 : 0)));
    raster.ReadRow(0, withAlpha, out.data());
    return out;
}

} // namespace

TEST(ImageRaster, PremultipliedPixelsComeOutStraight) {
    const uint8_t samples[] = {100, 50, 0, 128, 10, 20, 30, 0, 255, 0, 7, 255, 200, 200, 200, 100};
    const ImageRaster raster{4, 1, samples, 16, ImageAlpha::PremultipliedLast};
    // Each colour is divided by alpha and rounded: 100 * 255 / 128 = 199.2 gives 199, and 50 * 255
    // / 128 = 99.6 gives 100. Alpha 0 gives zeros, and 200 * 255 / 100 = 510 stops at 255.
    EXPECT_EQ(Row(raster, true),
              (std::vector<uint8_t>{199, 100, 0, 128, 0, 0, 0, 0, 255, 0, 7, 255, 255, 255, 255, 100}));
    // Without alpha the premultiplied colour is the colour over black.
    EXPECT_EQ(Row(raster, false), (std::vector<uint8_t>{100, 50, 0, 10, 20, 30, 255, 0, 7, 200, 200, 200}));
}

TEST(ImageRaster, StraightPixelsAreCompositedOverBlackWhenAlphaIsDropped) {
    const uint8_t samples[] = {200, 100, 0, 128, 50, 60, 70, 255};
    const ImageRaster raster{2, 1, samples, 8, ImageAlpha::Last};
    EXPECT_EQ(Row(raster, true), (std::vector<uint8_t>{200, 100, 0, 128, 50, 60, 70, 255}));
    // Colour times alpha over 255: 200 * 128 / 255 = 100.4 gives 100, and 100 * 128 / 255 = 50.2
    // gives 50.
    EXPECT_EQ(Row(raster, false), (std::vector<uint8_t>{100, 50, 0, 50, 60, 70}));
}

TEST(ImageRaster, RowsAreReadAtTheirStride) {
    // Each 5-byte row holds one 3-byte pixel and two bytes of padding, so row 1 starts at byte 5.
    const uint8_t samples[] = {1, 2, 3, 9, 9, 4, 5, 6, 9, 9};
    const ImageRaster raster{1, 2, samples, 5, ImageAlpha::None};
    std::vector<uint8_t> out(3);
    raster.ReadRow(1, false, out.data());
    EXPECT_EQ(out, (std::vector<uint8_t>{4, 5, 6}));
}

TEST(ImageRaster, RowsWithoutAlphaReadWithAlphaAreOpaque) {
    const uint8_t rgb[] = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(Row(ImageRaster{2, 1, rgb, 6, ImageAlpha::None}, true),
              (std::vector<uint8_t>{1, 2, 3, 255, 4, 5, 6, 255}));
    ImageRaster gray{2, 1, rgb, 2, ImageAlpha::None};
    gray.model = ImageColorModel::Gray;
    EXPECT_EQ(Row(gray, true), (std::vector<uint8_t>{1, 255, 2, 255}));
}

TEST(ImageRaster, ValidityNeedsASizeSamplesAndLongEnoughRows) {
    const uint8_t samples[8] = {};
    // Two pixels need 2 * 4 = 8 bytes a row with alpha, so 7 fails; without alpha 2 * 3 = 6 is
    // enough.
    EXPECT_TRUE((ImageRaster{2, 1, samples, 8, ImageAlpha::Last}.IsValid()));
    EXPECT_FALSE((ImageRaster{2, 1, samples, 7, ImageAlpha::Last}.IsValid()));
    EXPECT_TRUE((ImageRaster{2, 1, samples, 6, ImageAlpha::None}.IsValid()));
    EXPECT_FALSE((ImageRaster{0, 1, samples, 8, ImageAlpha::None}.IsValid()));
    EXPECT_FALSE((ImageRaster{2, -1, samples, 8, ImageAlpha::None}.IsValid()));
    EXPECT_FALSE((ImageRaster{2, 1, nullptr, 8, ImageAlpha::None}.IsValid()));
}
