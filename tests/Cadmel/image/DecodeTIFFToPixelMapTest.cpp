#include "ImageFixtures.h"

#include "color/XDeviceColorSpaces.h"
#include "image/DecodeTIFFToPixelMap.h"
#include "pixmap/XPixelMap.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <tiffio.h>

namespace {

XPixelMapPtr Decode(const Bytes &file) {
    const Bytes copy(file);
    return XPixelMapPtr(DecodeTIFFToPixelMap(copy.data(), static_cast<int64_t>(copy.size())));
}

// Sets the value of the first-directory entry `tag` of a little-endian TIFF to `value`.
void PatchTag(Bytes &file, uint16_t tag, uint32_t value) {
    const auto read = [&](size_t at, int size) {
        uint32_t v = 0;
        for (int i = size - 1; i >= 0; --i)
            v = (v << 8) | file[at + i];
        return v;
    };
    const uint32_t directory = read(4, 4);
    const uint32_t count = read(directory, 2);
    for (uint32_t i = 0; i < count; ++i) {
        const size_t entry = directory + 2 + 12 * i;
        if (read(entry, 2) != tag)
            continue;
        const int size = read(entry + 2, 2) == 3 ? 2 : 4;
        for (int b = 0; b < size; ++b)
            file[entry + 8 + b] = static_cast<uint8_t>(value >> (8 * b));
        return;
    }
    ADD_FAILURE() << "no tag " << tag;
}

// The premultiplied RGBA that libtiff's RGBA reading makes of one pixel's 8-bit samples.
void ExpectedPixel(TIFFColor color, const uint8_t *s, int out[4]) {
    switch (color) {
    case TIFFColor::Gray:
        out[0] = out[1] = out[2] = s[0], out[3] = 255;
        break;
    case TIFFColor::RGB:
        out[0] = s[0], out[1] = s[1], out[2] = s[2], out[3] = 255;
        break;
    case TIFFColor::RGBA:
        for (int c = 0; c < 3; ++c)
            out[c] = s[c] * s[3] / 255;
        out[3] = s[3];
        break;
    case TIFFColor::CMYK:
        for (int c = 0; c < 3; ++c)
            out[c] = (255 - s[3]) * (255 - s[c]) / 255;
        out[3] = 255;
        break;
    }
}

int Channels(TIFFColor color) {
    return color == TIFFColor::Gray ? 1 : color == TIFFColor::RGB ? 3 : 4;
}

class TIFFVariants : public testing::TestWithParam<TIFFSpec> {};

TEST_P(TIFFVariants, DecodeToPremultipliedRGB) {
    const TIFFSpec &spec = GetParam();
    Bytes samples;
    const XPixelMapPtr map = Decode(WriteTIFFWithLibtiff(spec, &samples));
    ASSERT_TRUE(map);
    EXPECT_EQ(map->m_ColorSpace, GetDeviceRGB());
    ASSERT_EQ(map->m_Width, spec.width);
    ASSERT_EQ(map->m_Height, spec.height);
    EXPECT_DOUBLE_EQ(map->m_XResolution, 300);
    EXPECT_DOUBLE_EQ(map->m_YResolution, 150);
    const int channels = Channels(spec.color);
    int mismatches = 0;
    for (int i = 0; i < spec.width * spec.height; ++i) {
        int expected[4];
        ExpectedPixel(spec.color, samples.data() + i * channels, expected);
        for (int c = 0; c < 4; ++c)
            mismatches += std::abs(map->m_Samples[4 * i + c] - expected[c]) > 1;
    }
    EXPECT_EQ(mismatches, 0);
}

std::vector<TIFFSpec> Variants() {
    std::vector<TIFFSpec> out;
    for (TIFFColor color : {TIFFColor::Gray, TIFFColor::RGB, TIFFColor::RGBA, TIFFColor::CMYK}) {
        for (int bits : {8, 16}) {
            // libtiff's RGBA reading has no 16-bit CMYK.
            if (color == TIFFColor::CMYK && bits == 16)
                continue;
            for (int compression : {COMPRESSION_NONE, COMPRESSION_LZW, COMPRESSION_ADOBE_DEFLATE}) {
                out.push_back({color, bits, compression, false, 21, 18});
                out.push_back({color, bits, compression, true, 32, 48});
            }
        }
    }
    return out;
}

std::string VariantName(const testing::TestParamInfo<TIFFSpec> &info) {
    static const char *const colors[] = {"Gray", "RGB", "RGBA", "CMYK"};
    const TIFFSpec &s = info.param;
    const std::string compression = s.compression == COMPRESSION_NONE  ? "None"
                                    : s.compression == COMPRESSION_LZW ? "LZW"
                                                                       : "Deflate";
    return std::string(colors[static_cast<int>(s.color)]) + std::to_string(s.bits) + compression +
           (s.tiled ? "Tiles" : "Strips");
}

INSTANTIATE_TEST_SUITE_P(TIFFLoader, TIFFVariants, testing::ValuesIn(Variants()), VariantName);

TEST(TIFFLoader, FormatsLibtiffCannotReadAsRGBAGiveNull) {
    EXPECT_FALSE(Decode(WriteTIFFWithLibtiff({TIFFColor::CMYK, 16, COMPRESSION_NONE, false, 4, 4})));
}

TEST(TIFFLoader, WithoutResolutionTagsKeepsPixelsAt96) {
    TIFFSpec spec{TIFFColor::RGB, 8, COMPRESSION_NONE, false, 5, 4};
    spec.resolution = false;
    Bytes samples;
    const XPixelMapPtr map = Decode(WriteTIFFWithLibtiff(spec, &samples));
    ASSERT_TRUE(map);
    EXPECT_EQ(map->m_XResolution, 96);
    EXPECT_EQ(map->m_YResolution, 96);
    EXPECT_EQ(map->m_Samples[0], samples[0]);
}

TEST(TIFFLoader, CentimetreResolutionIsConverted) {
    TIFFSpec spec{TIFFColor::Gray, 8, COMPRESSION_NONE, false, 3, 3};
    spec.resolutionUnit = RESUNIT_CENTIMETER;
    spec.xResolution = 100;
    spec.yResolution = 50;
    const XPixelMapPtr map = Decode(WriteTIFFWithLibtiff(spec));
    EXPECT_NEAR(map->m_XResolution, 254, 1e-3);
    EXPECT_NEAR(map->m_YResolution, 127, 1e-3);
}

TEST(TIFFLoader, ResolutionWithoutAbsoluteUnitOrValueGives96) {
    TIFFSpec spec{TIFFColor::Gray, 8, COMPRESSION_NONE, false, 3, 3};
    spec.resolutionUnit = RESUNIT_NONE;
    EXPECT_EQ(Decode(WriteTIFFWithLibtiff(spec))->m_XResolution, 96);
    spec.resolutionUnit = RESUNIT_INCH;
    spec.xResolution = 0;
    const XPixelMapPtr map = Decode(WriteTIFFWithLibtiff(spec));
    EXPECT_EQ(map->m_XResolution, 96);
    EXPECT_EQ(map->m_YResolution, 150);
}

TEST(TIFFLoader, FailuresGiveNullWithoutPrinting) {
    const Bytes good = WriteTIFFWithLibtiff({TIFFColor::RGB, 8, COMPRESSION_LZW, false, 40, 30});
    Bytes tooWide = good;
    PatchTag(tooWide, TIFFTAG_IMAGEWIDTH, 1u << 21);
    Bytes zeroHeight = good;
    PatchTag(zeroHeight, TIFFTAG_IMAGELENGTH, 0);
    Bytes overBudget = good;
    PatchTag(overBudget, TIFFTAG_IMAGEWIDTH, 1u << 20);
    PatchTag(overBudget, TIFFTAG_IMAGELENGTH, 1u << 20);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(Decode({'I', 'I', 42, 0, 0, 0, 0, 0}));
    EXPECT_FALSE(Decode({'M', 'M', 0, 42, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_FALSE(Decode(Bytes(good.begin(), good.begin() + static_cast<ptrdiff_t>(good.size() / 2))));
    EXPECT_FALSE(Decode(tooWide));
    EXPECT_FALSE(Decode(zeroHeight));
    EXPECT_FALSE(Decode(overBudget));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(TIFFLoader, EveryTruncationGivesNullOrAMap) {
    const Bytes file = WriteTIFFWithLibtiff({TIFFColor::RGBA, 16, COMPRESSION_ADOBE_DEFLATE, true, 20, 20});
    for (size_t length = 0; length < file.size(); length += 7) {
        const XPixelMapPtr map = Decode(Bytes(file.begin(), file.begin() + static_cast<ptrdiff_t>(length)));
        if (map) {
            EXPECT_EQ(map->m_Width, 20);
        }
    }
}

} // namespace
