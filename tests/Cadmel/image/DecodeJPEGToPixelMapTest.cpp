#include "ImageFixtures.h"

#include "CapturedCall.h"
#include "XException.h"
#include "color/XDeviceColorSpaces.h"
#include "image/DecodeJPEGToPixelMap.h"
#include "image/EXIFResolution.h"
#include "pixmap/XPixelMap.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace {

XPixelMapPtr Decode(const Bytes &file, int64_t maxPixels = std::numeric_limits<int64_t>::max()) {
    const Bytes copy(file);
    return XPixelMapPtr(DecodeJPEGToPixelMap(copy.data(), static_cast<int64_t>(copy.size()), maxPixels));
}

// The file with the size in its frame header replaced: its data then covers only the top left corner.
Bytes WithFrameSize(Bytes file, uint16_t width, uint16_t height) {
    for (size_t i = 2; i + 9 < file.size(); ++i) {
        if (file[i] == 0xFF && (file[i + 1] == 0xC0 || file[i + 1] == 0xC2)) {
            file[i + 5] = uint8_t(height >> 8), file[i + 6] = uint8_t(height);
            file[i + 7] = uint8_t(width >> 8), file[i + 8] = uint8_t(width);
            return file;
        }
    }
    ADD_FAILURE() << "no frame header";
    return file;
}

int DecodeError(const Bytes &file) {
    return ThrownCode([&] { Decode(file); });
}

// An EXIF block with XResolution, YResolution and ResolutionUnit in its first directory.
Bytes EXIFBlock(uint32_t x, uint32_t y, uint16_t unit, bool bigEndian) {
    Bytes out = {'E', 'x', 'i', 'f', 0, 0};
    const size_t base = out.size();
    const auto put = [&](uint32_t v, int size) {
        for (int i = 0; i < size; ++i) {
            const int shift = bigEndian ? 8 * (size - 1 - i) : 8 * i;
            out.push_back(static_cast<uint8_t>(v >> shift));
        }
    };
    out.insert(out.end(), bigEndian ? std::initializer_list<uint8_t>{'M', 'M', 0, 42}
                                    : std::initializer_list<uint8_t>{'I', 'I', 42, 0});
    put(8, 4);
    put(3, 2);
    const uint32_t data = 8 + 2 + 3 * 12 + 4;
    put(0x011A, 2), put(5, 2), put(1, 4), put(data, 4);
    put(0x011B, 2), put(5, 2), put(1, 4), put(data + 8, 4);
    put(0x0128, 2), put(3, 2), put(1, 4), put(unit, 2), put(0, 2);
    put(0, 4);
    EXPECT_EQ(out.size() - base, data);
    put(x, 4), put(1, 4), put(y * 2, 4), put(2, 4);
    return out;
}

Bytes MapColors(const XPixelMap &map) {
    Bytes out;
    const uint8_t *p = map.m_Samples;
    for (int64_t i = 0; i < int64_t{map.m_Width} * map.m_Height; ++i, p += map.m_Channels) {
        EXPECT_EQ(p[map.m_Channels - 1], 255);
        out.insert(out.end(), p, p + map.m_Channels - 1);
    }
    return out;
}

struct KindCase {
    std::string name;
    JPEGKind kind;
    XColorSpace *(*space)();
    bool inverted;
    bool progressive;
};

class JPEGAgainstLibjpeg : public testing::TestWithParam<KindCase> {};

TEST_P(JPEGAgainstLibjpeg, SamplesAsLibjpegDeliversThem) {
    const KindCase &c = GetParam();
    JPEGSpec spec{c.kind, 19, 13};
    spec.progressive = c.progressive;
    const Bytes file = WriteJPEGWithLibjpeg(spec);
    int components = 0;
    Bytes expected = ReadJPEGWithLibjpeg(file, components);
    if (c.inverted) {
        for (auto &b : expected)
            b = static_cast<uint8_t>(255 - b);
    }
    const XPixelMapPtr map = Decode(file);
    EXPECT_EQ(map->m_ColorSpace, c.space());
    EXPECT_EQ(map->m_Channels, components + 1);
    EXPECT_EQ(map->m_Width, 19);
    EXPECT_EQ(map->m_Height, 13);
    EXPECT_EQ(MapColors(*map), expected);
}

// libjpeg marks CMYK files with the APP14 Adobe marker, which also says their samples are inverted.
INSTANTIATE_TEST_SUITE_P(JPEGLoader, JPEGAgainstLibjpeg,
                         testing::Values(KindCase{"Gray", JPEGKind::Gray, GetDeviceGray, false, false},
                                         KindCase{"RGB", JPEGKind::RGB, GetDeviceRGB, false, false},
                                         KindCase{"RGBProgressive", JPEGKind::RGB, GetDeviceRGB, false, true},
                                         KindCase{"AdobeCMYK", JPEGKind::CMYK, GetDeviceCMYK, true, false},
                                         KindCase{"PlainCMYK", JPEGKind::CMYKWithoutAdobe, GetDeviceCMYK,
                                                  false, false}),
                         [](const auto &info) { return info.param.name; });

struct ResolutionCase {
    std::string name;
    int unit;
    int x;
    int y;
    Bytes exif;
    double expectedX;
    double expectedY;
};

class JPEGResolution : public testing::TestWithParam<ResolutionCase> {};

TEST_P(JPEGResolution, ComesFromJFIFThenEXIF) {
    const ResolutionCase &c = GetParam();
    JPEGSpec spec{JPEGKind::Gray, 8, 8, c.unit, c.x, c.y};
    spec.exif = c.exif;
    const XPixelMapPtr map = Decode(WriteJPEGWithLibjpeg(spec));
    EXPECT_DOUBLE_EQ(map->m_XResolution, c.expectedX);
    EXPECT_DOUBLE_EQ(map->m_YResolution, c.expectedY);
}

INSTANTIATE_TEST_SUITE_P(
    JPEGLoader, JPEGResolution,
    testing::Values(ResolutionCase{"DotsPerInch", 1, 300, 300, {}, 300, 300},
                    ResolutionCase{"DotsPerCentimetre", 2, 100, 50, {}, 254, 127},
                    ResolutionCase{"JFIFBeforeEXIF", 1, 200, 100, EXIFBlock(72, 144, 2, false), 200, 100},
                    ResolutionCase{"EXIFInches", 0, 1, 1, EXIFBlock(72, 144, 2, false), 72, 144},
                    ResolutionCase{"EXIFBigEndian", 0, 1, 1, EXIFBlock(72, 144, 2, true), 72, 144},
                    ResolutionCase{"EXIFCentimetres", 0, 1, 1, EXIFBlock(100, 50, 3, false), 254, 127},
                    ResolutionCase{"EXIFWithoutUnit", 0, 1, 1, EXIFBlock(72, 144, 1, false), 96, 96},
                    ResolutionCase{"Neither", 0, 1, 1, {}, 96, 96},
                    ResolutionCase{"ZeroDensity", 1, 0, 0, {}, 96, 96}),
    [](const auto &info) { return info.param.name; });

TEST(EXIFResolution, RefusesBlocksWhoseOffsetsLeaveThem) {
    const Bytes good = EXIFBlock(72, 144, 2, false);
    double x = 0;
    double y = 0;
    ASSERT_TRUE(ReadEXIFResolution(good.data(), good.size(), x, y));
    for (size_t length = 0; length < good.size(); ++length) {
        const Bytes cut(good.begin(), good.begin() + static_cast<ptrdiff_t>(length));
        EXPECT_FALSE(ReadEXIFResolution(cut.data(), cut.size(), x, y)) << length;
    }
    Bytes farDirectory = good;
    farDirectory[10] = 0xF0; // directory offset
    EXPECT_FALSE(ReadEXIFResolution(farDirectory.data(), farDirectory.size(), x, y));
    Bytes manyEntries = good;
    manyEntries[14] = 0xFF; // entry count
    EXPECT_FALSE(ReadEXIFResolution(manyEntries.data(), manyEntries.size(), x, y));
    Bytes zeroDenominator = good;
    zeroDenominator[6 + 50 + 4] = 0;
    EXPECT_FALSE(ReadEXIFResolution(zeroDenominator.data(), zeroDenominator.size(), x, y));
    EXPECT_EQ(x, 72);
    EXPECT_EQ(y, 144);
}

TEST(JPEGLoader, TruncatedFileCompletesWithoutThrowing) {
    const Bytes file = WriteJPEGWithLibjpeg({JPEGKind::RGB, 32, 32});
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const XPixelMapPtr map =
        Decode(Bytes(file.begin(), file.begin() + static_cast<ptrdiff_t>(file.size() / 2)));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(map->m_Width, 32);
    EXPECT_EQ(map->m_Height, 32);
}

TEST(JPEGLoader, TwoComponentsThrow183) {
    EXPECT_EQ(DecodeError(WriteJPEGWithLibjpeg({JPEGKind::TwoComponents, 8, 8})), kJPEGBadComponentCount);
}

TEST(JPEGLoader, LibraryErrorsThrow182WithoutPrinting) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(DecodeError({0xFF, 0xD8, 0, 0, 0, 0, 0, 0}), kJPEGLibraryError);
    EXPECT_EQ(DecodeError({0xFF, 0xD8}), kJPEGLibraryError);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(JPEGLoader, SizeBeyondPixelBudgetIsRefusedBeforeDecoding) {
    Bytes file = WriteJPEGWithLibjpeg({JPEGKind::RGB, 8, 8});
    for (size_t i = 0; i + 8 < file.size(); ++i) {
        if (file[i] == 0xFF && file[i + 1] == 0xC0) {
            file[i + 5] = 0xEA, file[i + 6] = 0x60; // height 60000
            file[i + 7] = 0xEA, file[i + 8] = 0x60; // width 60000
            break;
        }
    }
    EXPECT_EQ(DecodeError(file), kAllocationFailed);
}

TEST(JPEGLoader, EveryTruncationDecodesOrThrowsWithinBounds) {
    const Bytes file =
        WriteJPEGWithLibjpeg({JPEGKind::CMYK, 17, 9, 0, 1, 1, EXIFBlock(72, 72, 2, false), true});
    for (size_t length = 2; length < file.size(); length += 3) {
        try {
            Decode(Bytes(file.begin(), file.begin() + static_cast<ptrdiff_t>(length)));
        } catch (const XException &e) {
            EXPECT_EQ(e.code, kJPEGLibraryError);
        }
    }
}

} // namespace

TEST(JPEGLoader, AHugeFrameOverFewBytesIsDecodedScaledOrRefused) {
    // A few kilobytes whose frame header says 16000 x 16000.
    const Bytes baseline =
        WithFrameSize(WriteJPEGWithLibjpeg(JPEGSpec(JPEGKind::RGB, 64, 64, 1, 96, 96)), 16000, 16000);
    const Bytes progressive = WithFrameSize(
        WriteJPEGWithLibjpeg(JPEGSpec(JPEGKind::RGB, 64, 64, 1, 96, 96, {}, true)), 16000, 16000);
    ASSERT_LT(baseline.size(), 32768u);

    const XPixelMapPtr map = Decode(baseline, 4'000'000);
    ASSERT_TRUE(map);
    EXPECT_EQ(map->m_Width, 2000);
    EXPECT_EQ(map->m_Height, 2000);
    EXPECT_DOUBLE_EQ(map->m_XResolution, 12);
    EXPECT_EQ(ThrownCode([&] { Decode(baseline, 3'999'999); }), kAllocationFailed);
    // The whole-image coefficients of a progressive file are held at full size, beyond the decoder's memory.
    EXPECT_EQ(ThrownCode([&] { Decode(progressive, 4'000'000); }), kJPEGLibraryError);
}
