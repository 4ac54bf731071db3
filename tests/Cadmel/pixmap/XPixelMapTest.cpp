#include "PixmapTestSupport.h"

#include "color/XColorSpace.h"
#include "color/XDeviceColorSpaces.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <limits>
#include <vector>

using namespace pixmaptest;

namespace {

TEST(PixelMap, NewMapHasDefaultsAndZeroedOwnedSamples) {
    const struct {
        XColorSpace *space;
        int32_t channels;
    } cases[] = {{nullptr, 1}, {GetDeviceGray(), 2}, {GetDeviceRGB(), 4}, {GetDeviceCMYK(), 5}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.channels);
        XPixelMap map(c.space, 3, 2, nullptr);
        EXPECT_EQ(map.m_LinkedMap, nullptr);
        EXPECT_EQ(map.m_ColorSpace, c.space);
        EXPECT_EQ(map.m_Channels, c.channels);
        EXPECT_EQ(map.m_X, 0);
        EXPECT_EQ(map.m_Y, 0);
        EXPECT_EQ(map.m_Width, 3);
        EXPECT_EQ(map.m_Height, 2);
        EXPECT_EQ(map.m_Interpolate, 1);
        EXPECT_EQ(map.m_XResolution, 96);
        EXPECT_EQ(map.m_YResolution, 96);
        EXPECT_EQ(map.m_OwnsSamples, 1);
        EXPECT_EQ(map.m_RefCount, 1);
        EXPECT_EQ(Samples(map), std::vector<uint8_t>(static_cast<size_t>(6 * c.channels), 0));
        EXPECT_EQ(map.GetMemorySize(), 6 * c.channels + static_cast<int64_t>(sizeof(XPixelMap)));
    }
}

TEST(PixelMap, HoldsOneReferenceToItsColorSpaceUntilDestroyed) {
    XColorSpace *rgb = GetDeviceRGB();
    const int32_t before = rgb->m_RefCount;
    {
        XPixelMap map(rgb, 1, 1, nullptr);
        EXPECT_EQ(rgb->m_RefCount, before + 1);
        map.SetColorSpace(GetDeviceBGR());
        EXPECT_EQ(rgb->m_RefCount, before);
        map.SetColorSpace(rgb);
        EXPECT_EQ(rgb->m_RefCount, before + 1);
    }
    EXPECT_EQ(rgb->m_RefCount, before);
}

TEST(PixelMap, CallersSamplesAreUsedAndLeftToTheCaller) {
    std::vector<uint8_t> bytes = {1, 2, 3, 4, 5, 6, 7, 8};
    {
        XPixelMap map(GetDeviceRGB(), 2, 1, bytes.data());
        EXPECT_EQ(map.m_Samples, bytes.data());
        EXPECT_EQ(map.m_OwnsSamples, 0);
        map.InvertAlpha();
    }
    EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 2, 3, 251, 5, 6, 7, 247}));

    std::vector<uint8_t> other(4, 9);
    XPixelMap map(GetDeviceRGB(), 1, 1, nullptr);
    map.SetSamples(other.data());
    EXPECT_EQ(map.m_Samples, other.data());
    EXPECT_EQ(map.m_OwnsSamples, 0);
}

TEST(PixelMap, EmptyMapIsValid) {
    XPixelMap map(GetDeviceRGB(), 0, 0, nullptr);
    EXPECT_EQ(map.GetBounds(), (XIntRect{0, 0, 0, 0}));
    map.Premultiply();
    map.ClearWithValue(3);
}

TEST(PixelMap, NegativeSizeThrows121) {
    const std::pair<int32_t, int32_t> sizes[] = {{-1, 1}, {1, -1}, {-5, -5}};
    for (const auto &[width, height] : sizes) {
        SCOPED_TRACE(testing::Message() << width << " x " << height);
        EXPECT_EQ(ExpectThrowsCode(kPixelMapNegativeSize,
                                   [&] { XPixelMap map(GetDeviceRGB(), width, height, nullptr); }),
                  "");
    }
    std::vector<uint8_t> bytes(4);
    ExpectThrowsCode(kPixelMapNegativeSize, [&] { XPixelMap map(nullptr, -1, -4, bytes.data()); });
}

TEST(PixelMap, OverlyWideRowPrintsAndThrows114) {
    EXPECT_EQ(
        ExpectThrowsCode(kPixelMapTooWide, [] { XPixelMap map(GetDeviceRGB(), 600000000, 1, nullptr); }),
        "\noverly wide image");
    EXPECT_EQ(
        ExpectThrowsCode(kPixelMapTooWide, [] { XPixelMap map(GetDeviceCMYK(), 429496729, 0, nullptr); }),
        "\noverly wide image");
}

TEST(PixelMap, BoundingBoxSetsPositionAndSize) {
    XPixelMap map(GetDeviceGray(), XIntRect{-3, 5, 7, 9}, nullptr);
    EXPECT_EQ(map.m_X, -3);
    EXPECT_EQ(map.m_Y, 5);
    EXPECT_EQ(map.m_Width, 10);
    EXPECT_EQ(map.m_Height, 4);
    EXPECT_EQ(map.GetBounds(), (XIntRect{-3, 5, 7, 9}));

    testing::internal::CaptureStdout();
    MapPtr created(XPixelMap::CreateWithBBox(nullptr, {2, 3, 4, 8}, nullptr));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_TRUE(created);
    EXPECT_EQ(created->GetBounds(), (XIntRect{2, 3, 4, 8}));
}

TEST(PixelMap, WorkingBufferThatCannotBeMadeIsNullAfterItsCode) {
    const struct {
        XIntRect bbox;
        const char *printed;
    } cases[] = {
        {{5, 0, 0, 5}, "Error Code : -121"},
        {{-2147483647, 0, 2147483647, 1}, "Error Code : -121"},
        {{0, 0, 600000000, 1}, "\noverly wide imageError Code : -114"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.printed);
        testing::internal::CaptureStdout();
        XPixelMap *map = XPixelMap::CreateWithBBox(GetDeviceRGB(), c.bbox, nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
        EXPECT_EQ(map, nullptr);
    }
}

TEST(PixelMap, LastReleaseDestroysTheMapAndItsLinkedMap) {
    XColorSpace *gray = GetDeviceGray();
    const int32_t before = gray->m_RefCount;
    XPixelMap *map = new XPixelMap(GetDeviceRGB(), 2, 2, nullptr);
    map->m_LinkedMap = new XPixelMap(gray, 1, 1, nullptr);
    map->Retain();
    EXPECT_EQ(map->m_RefCount, 2);
    map->Release();
    EXPECT_EQ(map->m_RefCount, 1);
    EXPECT_EQ(gray->m_RefCount, before + 1);
    map->Release();
    EXPECT_EQ(gray->m_RefCount, before);
}

TEST(PixelMap, CopyDuplicatesOwnedSamplesAndLinkedMap) {
    MapPtr source = MakeMap(GetDeviceGray(), 2, 1, {10, 20, 30, 40});
    source->m_X = 4;
    source->m_Y = -2;
    source->m_Interpolate = 0;
    source->m_XResolution = 300;
    source->m_YResolution = 150;
    source->m_LinkedMap = MakeMap(nullptr, 1, 1, {77}).release();

    XPixelMap copy(*source);
    EXPECT_EQ(copy.GetBounds(), source->GetBounds());
    EXPECT_EQ(copy.m_ColorSpace, GetDeviceGray());
    EXPECT_EQ(copy.m_Channels, 2);
    EXPECT_EQ(copy.m_Interpolate, 0);
    EXPECT_EQ(copy.m_XResolution, 300);
    EXPECT_EQ(copy.m_YResolution, 150);
    EXPECT_EQ(copy.m_RefCount, 1);
    EXPECT_EQ(copy.m_OwnsSamples, 1);
    EXPECT_NE(copy.m_Samples, source->m_Samples);
    EXPECT_EQ(Samples(copy), Samples(*source));
    ASSERT_NE(copy.m_LinkedMap, nullptr);
    EXPECT_NE(copy.m_LinkedMap, source->m_LinkedMap);
    EXPECT_EQ(Samples(*copy.m_LinkedMap), std::vector<uint8_t>{77});

    std::vector<uint8_t> bytes(4);
    XPixelMap over(GetDeviceGray(), 2, 1, bytes.data());
    XPixelMap overCopy(over);
    EXPECT_EQ(overCopy.m_Samples, nullptr);
    EXPECT_EQ(overCopy.m_OwnsSamples, 0);
}

FT_Bitmap GlyphBitmap(unsigned char *buffer, unsigned width, unsigned rows, int pitch, unsigned char mode) {
    FT_Bitmap bitmap{};
    bitmap.buffer = buffer;
    bitmap.width = width;
    bitmap.rows = rows;
    bitmap.pitch = pitch;
    bitmap.pixel_mode = mode;
    return bitmap;
}

TEST(PixelMap, MonochromeGlyphExpandsAndStoresBottomRowFirst) {
    unsigned char bits[] = {0xA0, 0x00, 0xFF, 0x80};
    MapPtr map(XPixelMap::CreateFromGlyphBitmap(5, 10, GlyphBitmap(bits, 9, 2, 2, FT_PIXEL_MODE_MONO)));
    EXPECT_EQ(map->m_ColorSpace, nullptr);
    EXPECT_EQ(map->m_Channels, 1);
    EXPECT_EQ(map->GetBounds(), (XIntRect{5, 8, 14, 10}));
    EXPECT_EQ(Samples(*map), (std::vector<uint8_t>{255, 255, 255, 255, 255, 255, 255, 255, 255, //
                                                   255, 0, 255, 0, 0, 0, 0, 0, 0}));
}

TEST(PixelMap, GrayGlyphIsCopiedWhateverThePitchDirection) {
    unsigned char down[] = {1, 2, 3, 0, 4, 5, 6, 0};
    MapPtr map(XPixelMap::CreateFromGlyphBitmap(0, 0, GlyphBitmap(down, 3, 2, 4, FT_PIXEL_MODE_GRAY)));
    EXPECT_EQ(Samples(*map), (std::vector<uint8_t>{4, 5, 6, 1, 2, 3}));

    // A negative pitch stores the top row last.
    unsigned char up[] = {4, 5, 6, 0, 1, 2, 3, 0};
    map.reset(XPixelMap::CreateFromGlyphBitmap(0, 0, GlyphBitmap(up, 3, 2, -4, FT_PIXEL_MODE_GRAY)));
    EXPECT_EQ(Samples(*map), (std::vector<uint8_t>{4, 5, 6, 1, 2, 3}));
}

TEST(PixelMap, ClearWithValueFillsColorsAndMakesAlphaOpaque) {
    XPixelMap map(GetDeviceRGB(), 2, 1, nullptr);
    map.ClearWithValue(0);
    EXPECT_EQ(Samples(map), (std::vector<uint8_t>{0, 0, 0, 255, 0, 0, 0, 255}));
    map.ClearWithValue(255);
    EXPECT_EQ(Samples(map), std::vector<uint8_t>(8, 255));
    map.ClearWithValue(9);
    EXPECT_EQ(Samples(map), (std::vector<uint8_t>{9, 9, 9, 255, 9, 9, 9, 255}));
    map.Clear();
    EXPECT_EQ(Samples(map), std::vector<uint8_t>(8, 0));

    XPixelMap alpha(nullptr, 3, 1, nullptr);
    alpha.ClearWithValue(9);
    EXPECT_EQ(Samples(alpha), std::vector<uint8_t>(3, 255));
}

TEST(PixelMap, ClearRectWithValueClipsToTheMapAndReturnsTheClippedRect) {
    XPixelMap map(GetDeviceGray(), XIntRect{10, 10, 13, 12}, nullptr);
    XIntRect rect{12, 11, 40, 40};
    map.ClearRectWithValue(7, rect);
    EXPECT_EQ(rect, (XIntRect{12, 11, 13, 12}));
    EXPECT_EQ(Samples(map), (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7, 255}));

    XIntRect outside{0, 0, 5, 5};
    map.ClearRectWithValue(255, outside);
    EXPECT_EQ(outside, XIntRect::Empty());
    EXPECT_EQ(Samples(map)[0], 0);
}

TEST(PixelMap, CopyRectConvertsBetweenChannelCounts) {
    const struct {
        XColorSpace *from;
        std::vector<uint8_t> pixel;
        XColorSpace *to;
        std::vector<uint8_t> expected;
    } cases[] = {
        {GetDeviceRGB(), {1, 2, 3, 4}, GetDeviceBGR(), {1, 2, 3, 4}},
        {GetDeviceGray(), {90, 200}, GetDeviceRGB(), {90, 90, 90, 200}},
        {GetDeviceRGB(), {10, 20, 32, 99}, GetDeviceGray(), {21, 99}},
        {GetDeviceRGB(), {10, 20, 30, 99}, GetDeviceGray(), {20, 99}},
        {GetDeviceCMYK(), {10, 20, 30, 41, 5}, GetDeviceGray(), {25, 5}},
        {GetDeviceRGB(), {10, 20, 30, 99}, nullptr, {99}},
        {nullptr, {99}, GetDeviceRGB(), {0, 0, 0, 99}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.pixel));
        MapPtr source = MakeMap(c.from, 1, 1, c.pixel);
        XPixelMap destination(c.to, 1, 1, nullptr);
        XIntRect rect = XIntRect::Infinite();
        source->CopyRect(destination, rect);
        EXPECT_EQ(rect, (XIntRect{0, 0, 1, 1}));
        EXPECT_EQ(Samples(destination), c.expected);
    }
}

TEST(PixelMap, CopyRectCopiesOnlyWhereBothMapsAndTheRectMeet) {
    MapPtr source = MakeMap(nullptr, 3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    source->m_X = 1;
    source->m_Y = 1;
    XPixelMap destination(nullptr, 3, 3, nullptr);
    XIntRect rect{0, 0, 3, 10};
    source->CopyRect(destination, rect);
    EXPECT_EQ(rect, (XIntRect{1, 1, 3, 3}));
    EXPECT_EQ(Samples(destination), (std::vector<uint8_t>{0, 0, 0, 0, 1, 2, 0, 4, 5}));

    XIntRect apart{3, 3, 3, 3};
    source->CopyRect(destination, apart);
    EXPECT_EQ(Samples(destination), (std::vector<uint8_t>{0, 0, 0, 0, 1, 2, 0, 4, 5}));
}

TEST(PixelMap, PremultiplyRoundsEveryValueAndAlphaPairExactly) {
    XPixelMap map(GetDeviceGray(), 256, 256, nullptr);
    for (int alpha = 0; alpha < 256; ++alpha) {
        for (int value = 0; value < 256; ++value) {
            map.m_Samples[(alpha * 256 + value) * 2] = static_cast<uint8_t>(value);
            map.m_Samples[(alpha * 256 + value) * 2 + 1] = static_cast<uint8_t>(alpha);
        }
    }
    map.Premultiply();
    int wrong = 0;
    for (int alpha = 0; alpha < 256; ++alpha) {
        for (int value = 0; value < 256; ++value) {
            // value x alpha / 255 to the nearest integer (never a tie, as 255 is odd).
            const int exact = (2 * value * alpha + 255) / 510;
            const uint8_t *pixel = map.m_Samples + (alpha * 256 + value) * 2;
            if (pixel[0] != exact || pixel[1] != alpha)
                ++wrong;
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST(PixelMap, PremultiplyScalesColorsByAlpha) {
    MapPtr map = MakeMap(GetDeviceRGB(), 1, 1, {200, 100, 0, 128});
    map->Premultiply();
    EXPECT_EQ(Samples(*map), (std::vector<uint8_t>{100, 50, 0, 128}));

    MapPtr alpha = MakeMap(nullptr, 2, 1, {0, 128});
    alpha->Premultiply();
    EXPECT_EQ(Samples(*alpha), (std::vector<uint8_t>{0, 128}));
}

TEST(PixelMap, PremultiplyWithAlphaScalesAlphaThenColors) {
    MapPtr map = MakeMap(GetDeviceRGB(), 2, 1, {255, 128, 0, 255, 200, 200, 200, 100});
    map->PremultiplyWithAlpha(128);
    EXPECT_EQ(Samples(*map), (std::vector<uint8_t>{128, 64, 0, 128, 39, 39, 39, 50}));

    MapPtr alpha = MakeMap(nullptr, 2, 1, {200, 255});
    alpha->PremultiplyWithAlpha(128);
    EXPECT_EQ(Samples(*alpha), (std::vector<uint8_t>{100, 128}));
}

TEST(PixelMap, UnpremultiplyDividesByAlpha) {
    MapPtr map = MakeMap(GetDeviceRGB(), 3, 1, {100, 50, 0, 128, 7, 7, 7, 0, 255, 128, 0, 255});
    map->Unpremultiply();
    EXPECT_EQ(Samples(*map), (std::vector<uint8_t>{199, 99, 0, 128, 0, 0, 0, 0, 255, 128, 0, 255}));
}

TEST(PixelMap, InvertColorsAndAlpha) {
    MapPtr map = MakeMap(GetDeviceGray(), 2, 1, {0, 10, 200, 255});
    map->InvertColors();
    EXPECT_EQ(Samples(*map), (std::vector<uint8_t>{255, 10, 55, 255}));
    map->InvertAlpha();
    EXPECT_EQ(Samples(*map), (std::vector<uint8_t>{255, 245, 55, 0}));

    MapPtr alpha = MakeMap(nullptr, 2, 1, {0, 10});
    alpha->InvertColors();
    EXPECT_EQ(Samples(*alpha), (std::vector<uint8_t>{0, 10}));
    alpha->InvertAlpha();
    EXPECT_EQ(Samples(*alpha), (std::vector<uint8_t>{255, 245}));
}

TEST(PixelMap, InvertColorsInRectClampsTheDeviceRect) {
    MapPtr map = MakeMap(GetDeviceGray(), 3, 2, std::vector<uint8_t>(12, 0));
    map->m_X = 10;
    map->m_Y = 20;
    map->InvertColorsInRect({11, 0, 50, 21});
    EXPECT_EQ(Samples(*map), (std::vector<uint8_t>{0, 0, 255, 0, 255, 0, 0, 0, 0, 0, 0, 0}));
    map->InvertColorsInRect({-2147483647, 30, 2147483647, 2147483647});
    EXPECT_EQ(Samples(*map), (std::vector<uint8_t>{0, 0, 255, 0, 255, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(PixelMap, ApplyGammaMapsColorSamplesThroughAPowerTable) {
    MapPtr map = MakeMap(GetDeviceGray(), 4, 1, {0, 9, 128, 9, 255, 9, 51, 9});
    map->ApplyGamma(2.0f);
    EXPECT_EQ(Samples(*map), (std::vector<uint8_t>{0, 9, 64, 9, 255, 9, 10, 9}));
    map->ApplyGamma(-1.0f);
    EXPECT_EQ(Samples(*map), (std::vector<uint8_t>{255, 9, 255, 9, 255, 9, 255, 9}));
}

TEST(PixelMap, AlphaFromGrayTakesGrayOrAlpha) {
    MapPtr map = MakeMap(GetDeviceGray(), 2, 1, {10, 20, 30, 40});
    map->m_X = 3;
    map->m_Y = 4;
    MapPtr luminosity(map->AlphaFromGray(1));
    EXPECT_EQ(luminosity->m_ColorSpace, nullptr);
    EXPECT_EQ(luminosity->GetBounds(), map->GetBounds());
    EXPECT_EQ(Samples(*luminosity), (std::vector<uint8_t>{10, 30}));
    MapPtr alpha(map->AlphaFromGray(0));
    EXPECT_EQ(Samples(*alpha), (std::vector<uint8_t>{20, 40}));
}

TEST(PixelMapDeathTest, AlphaFromGrayNeedsGrayAndAlpha) {
    XPixelMap map(GetDeviceRGB(), 1, 1, nullptr);
    EXPECT_DEATH(map.AlphaFromGray(1), "Assertion failed: \\(m_Channels == 2\\), function AlphaFromGray");
}

TEST(PixelMap, SubsampleAveragesBlocksAndEdgeBlocksByTheirCount) {
    // 3 x 3 alpha-only map, n = 1: one full block, two edge blocks of two samples and a corner of one.
    MapPtr map = MakeMap(nullptr, 3, 3, {1, 2, 10, 3, 5, 21, 100, 201, 7});
    map->Subsample(1, 1);
    EXPECT_EQ(map->m_Width, 2);
    EXPECT_EQ(map->m_Height, 2);
    EXPECT_EQ(map->m_OwnsSamples, 1);
    EXPECT_EQ(Samples(*map), (std::vector<uint8_t>{2, 15, 150, 7}));

    MapPtr gray = MakeMap(GetDeviceGray(), 2, 1, {10, 255, 21, 255});
    gray->Subsample(1, 20);
    EXPECT_EQ(gray->m_Width, 1);
    EXPECT_EQ(gray->m_Height, 1);
    EXPECT_EQ(Samples(*gray), (std::vector<uint8_t>{15, 255}));

    MapPtr untouched = MakeMap(nullptr, 2, 2, {1, 2, 3, 4});
    untouched->Subsample(0, 1);
    EXPECT_EQ(untouched->m_Width, 2);
    EXPECT_EQ(Samples(*untouched), (std::vector<uint8_t>{1, 2, 3, 4}));
}

TEST(PixelMap, SubsampleOfCallersSamplesMovesIntoAnOwnedBlock) {
    std::vector<uint8_t> bytes = {4, 8, 12, 16};
    XPixelMap map(nullptr, 2, 2, bytes.data());
    map.Subsample(1, 1);
    EXPECT_EQ(map.m_OwnsSamples, 1);
    EXPECT_NE(map.m_Samples, bytes.data());
    EXPECT_EQ(Samples(map), std::vector<uint8_t>{10});
    EXPECT_EQ(bytes, (std::vector<uint8_t>{4, 8, 12, 16}));
}

TEST(PixelMap, DecodeRangeMapsColorSamplesLinearly) {
    MapPtr map = MakeMap(GetDeviceGray(), 3, 1, {0, 1, 100, 2, 255, 3});
    const float identity[] = {0, 1};
    map->DecodeRange(identity);
    EXPECT_EQ(Samples(*map), (std::vector<uint8_t>{0, 1, 100, 2, 255, 3}));
    const float inverted[] = {1, 0};
    map->DecodeRange(inverted);
    EXPECT_EQ(Samples(*map), (std::vector<uint8_t>{255, 1, 155, 2, 0, 3}));
    const float clamped[] = {-1, 1};
    map->DecodeRange(clamped);
    EXPECT_EQ(Samples(*map), (std::vector<uint8_t>{255, 1, 55, 2, 0, 3}));
    const float nonsense[] = {std::numeric_limits<float>::quiet_NaN(), 1e30f};
    map->DecodeRange(nonsense);
    EXPECT_EQ(Samples(*map), (std::vector<uint8_t>{255, 1, 255, 2, 0, 3}));
}

TEST(PixelMap, DecodeRangeScaledWorksInFixedPoint) {
    MapPtr map = MakeMap(GetDeviceGray(), 2, 1, {0, 9, 1, 9});
    const float identity[] = {0, 1};
    map->DecodeRangeScaled(identity, 1);
    EXPECT_EQ(Samples(*map), (std::vector<uint8_t>{0, 9, 1, 9}));
    const float wide[] = {0, 255};
    map->DecodeRangeScaled(wide, 1);
    EXPECT_EQ(Samples(*map), (std::vector<uint8_t>{0, 9, 255, 9}));
    const float inverted[] = {3, 0};
    map->DecodeRangeScaled(inverted, 255);
    EXPECT_EQ(Samples(*map), (std::vector<uint8_t>{3, 9, 0, 9}));
    map->DecodeRangeScaled(wide, 0);
    EXPECT_EQ(Samples(*map), (std::vector<uint8_t>{3, 9, 0, 9}));
}

} // namespace
