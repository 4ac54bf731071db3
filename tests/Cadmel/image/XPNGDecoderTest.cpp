/*
 * Tests the PNG decoder by handing small hand-built files from ImageFixtures, and files written by
 * libpng, to XPNGDecoder::DecodeToPixelMap through Decode. Each test then checks the map's colour
 * space, resolution or raw samples. Gray maps come back as gray plus alpha and colour maps as four
 * samples, all premultiplied. Error cases are table-driven: each bad file goes through DecodeError
 * and must throw its exact code. Parameterised suites cover every row filter and every colour type
 * and depth, the latter against libpng's own reading.
 */
#include "ImageFixtures.h"

#include "CapturedCall.h"
#include "XException.h"
#include "color/XDeviceColorSpaces.h"
#include "image/XPNGDecoder.h"
#include "pixmap/XPixelMap.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Every test decodes through here, so each one also runs on the exact-size copy below; the length
// is passed as a signed 64-bit count.
XPixelMapPtr Decode(const Bytes &file) {
    // An exact-size copy, so that any read past the end is caught by the address sanitizer.
    const Bytes copy(file);
    return XPixelMapPtr(XPNGDecoder().DecodeToPixelMap(copy.data(), static_cast<int64_t>(copy.size())));
}

// Runs Decode and returns, through ThrownCode, the code of whatever it throws; the error table
// below compares that with each case's expected code.
int DecodeError(const Bytes &file) {
    return ThrownCode([&] { Decode(file); });
}

// Copies exactly width * height * channels samples as one packed block, with the product formed in
// 64 bits so large maps cannot overflow int; e.g. a 2 x 1 gray map with 2 channels gives 4 bytes.
Bytes Samples(const XPixelMap &map) {
    return Bytes(map.m_Samples, map.m_Samples + int64_t{map.m_Width} * map.m_Height * map.m_Channels);
}

// The map's pixels as premultiplied RGBA, whatever its colour space.
Bytes AsRGBA(const XPixelMap &map) {
    Bytes out;
    const uint8_t *p = map.m_Samples;
    // Two-channel maps are gray plus alpha and are widened to gray, gray, gray, alpha; any other
    // map is read as four samples per pixel, matching the RGBA reference built from libpng.
    for (int64_t i = 0; i < int64_t{map.m_Width} * map.m_Height; ++i, p += map.m_Channels) {
        if (map.m_Channels == 2)
            out.insert(out.end(), {p[0], p[0], p[0], p[1]});
        else
            out.insert(out.end(), p, p + 4);
    }
    return out;
}

// A 1 x 1 8-bit gray file (colour type 0) with filter byte 0 and sample 128 gains an alpha of 255,
// and with no pHYs chunk the resolution stays at 96.
TEST(PNGDecoder, OneGrayPixelGivesGrayWithOpaqueAlpha) {
    const XPixelMapPtr map = Decode(SimplePNG(1, 1, 8, 0, {0, 128}));
    EXPECT_EQ(map->m_ColorSpace, GetDeviceGray());
    EXPECT_EQ(Samples(*map), (Bytes{128, 255}));
    EXPECT_EQ(map->m_XResolution, 96);
}

// Samples are scaled by 255 / (2^depth - 1): at 1 bit, 0x40 holds bits 0 and 1, giving 0 and 255;
// at 2 bits, 0x1B holds 0, 1, 2, 3, giving 0, 85, 170, 255; at 4 bits, 0x1F holds 1 and 15, giving
// 17 and 255.
TEST(PNGDecoder, SmallGrayDepthsSpreadOverFullRange) {
    EXPECT_EQ(Samples(*Decode(SimplePNG(2, 1, 1, 0, {0, 0x40}))), (Bytes{0, 255, 255, 255}));
    EXPECT_EQ(Samples(*Decode(SimplePNG(4, 1, 2, 0, {0, 0x1B}))),
              (Bytes{0, 255, 85, 255, 170, 255, 255, 255}));
    EXPECT_EQ(Samples(*Decode(SimplePNG(2, 1, 4, 0, {0, 0x1F}))), (Bytes{17, 255, 255, 255}));
}

// tRNS gives palette entry 0 alpha 0, so its colour premultiplies to zeros; entry 1 has no tRNS
// byte and stays opaque at alpha 255.
TEST(PNGDecoder, PaletteWithTransparentEntryIsPremultiplied) {
    const Bytes file = SimplePNG(2, 1, 8, 3, {0, 0, 1},
                                 {PNGChunk("PLTE", {10, 20, 30, 200, 100, 50}), PNGChunk("tRNS", {0})});
    const XPixelMapPtr map = Decode(file);
    EXPECT_EQ(map->m_ColorSpace, GetDeviceBGR());
    EXPECT_EQ(Samples(*map), (Bytes{0, 0, 0, 0, 200, 100, 50, 255}));
}

// Index 7 points past the single palette entry; the test expects opaque black for it rather than
// an error.
TEST(PNGDecoder, PaletteIndicesBeyondEntriesAreBlack) {
    const XPixelMapPtr map = Decode(SimplePNG(2, 1, 8, 3, {0, 0, 7}, {PNGChunk("PLTE", {10, 20, 30})}));
    EXPECT_EQ(Samples(*map), (Bytes{10, 20, 30, 255, 0, 0, 0, 255}));
}

// For RGB, tRNS holds three 16-bit values, all zero here, so only the pixel (0, 0, 0) becomes
// fully transparent while (9, 8, 7) keeps alpha 255.
TEST(PNGDecoder, RGBTransparencyClearsMatchingPixelsOnly) {
    const Bytes file = SimplePNG(2, 1, 8, 2, {0, 0, 0, 0, 9, 8, 7}, {PNGChunk("tRNS", {0, 0, 0, 0, 0, 0})});
    EXPECT_EQ(Samples(*Decode(file)), (Bytes{0, 0, 0, 0, 9, 8, 7, 255}));
}

TEST(PNGDecoder, SixteenBitGrayTransparencyComparesFullSamples) {
    // Both pixels have high byte 0x12; only the first matches in its low byte.
    const Bytes file = SimplePNG(2, 1, 16, 0, {0, 0x12, 0x34, 0x12, 0x35}, {PNGChunk("tRNS", {0x12, 0x34})});
    // The matching pixel becomes gray 0 with alpha 0; the other keeps only its high byte 0x12, so
    // 16-bit samples are reduced to their high byte.
    EXPECT_EQ(Samples(*Decode(file)), (Bytes{0, 0, 0x12, 255}));
}

TEST(PNGDecoder, RGBAIsPremultipliedOnce) {
    // 200 * 128 / 255 is about 100.4 and 100 * 128 / 255 about 50.2, giving 100 and 50;
    // premultiplying a second time would give about 50 and 25.
    const XPixelMapPtr map = Decode(SimplePNG(1, 1, 8, 6, {0, 200, 100, 0, 128}));
    EXPECT_EQ(map->m_ColorSpace, GetDeviceRGB());
    EXPECT_EQ(Samples(*map), (Bytes{100, 50, 0, 128}));
}

TEST(PNGDecoder, TransparencyChunkInImageWithAlphaIsIgnored) {
    // Eight bytes would overrun the three transparent values; the chunk is not used at all.
    const Bytes file =
        SimplePNG(1, 1, 8, 6, {0, 1, 2, 3, 255}, {PNGChunk("tRNS", {0, 1, 0, 2, 0, 3, 0, 255})});
    EXPECT_EQ(Samples(*Decode(file)), (Bytes{1, 2, 3, 255}));
    // Gray-alpha (type 4) likewise ignores a one-byte tRNS, and sample 7 keeps alpha 255.
    EXPECT_EQ(Samples(*Decode(SimplePNG(1, 1, 8, 4, {0, 7, 255}, {PNGChunk("tRNS", {1})}))), (Bytes{7, 255}));
}

// filter is the filter byte placed before the second row; expected holds that row's two decoded
// RGB pixels, without alpha.
struct FilterCase {
    int filter;
    Bytes expected;
};

class PNGRowFilters : public testing::TestWithParam<FilterCase> {};

// Two RGB pixels per row; the first row is unfiltered, the second uses the filter under test.
TEST_P(PNGRowFilters, ReverseAsDefinedModulo256) {
    // Row 0 has filter 0 with pixels (200, 100, 50) and (10, 20, 30); row 1 has the filter under
    // test, then the stored bytes 100, 100, 100 and 250, 250, 250.
    const Bytes raw = {0,   200, 100, 50,  10,  20, 30, static_cast<uint8_t>(GetParam().filter),
                       100, 100, 100, 250, 250, 250};
    const Bytes samples = Samples(*Decode(SimplePNG(2, 2, 8, 2, raw)));
    // Each decoded pixel has four samples, so the second row starts after 2 * 4 = 8 bytes.
    const Bytes secondRow(samples.begin() + 8, samples.end());
    const Bytes &e = GetParam().expected;
    EXPECT_EQ(secondRow, (Bytes{e[0], e[1], e[2], 255, e[3], e[4], e[5], 255}));
}

// Sub: 250 + 100 = 350 wraps to 94. Up: 100 + 200 wraps to 44 and 250 + 10 to 4. Average: 100 +
// 200 / 2 = 200, and 250 + (200 + 10) / 2 = 355 wraps to 99. Paeth, second pixel, channel 1: p =
// 200 + 20 - 100 = 120, the nearest is the upper-left 100, so 250 + 100 wraps to 94. Type 5 is no
// defined filter and is expected to leave the row as stored.
INSTANTIATE_TEST_SUITE_P(PNGDecoder, PNGRowFilters,
                         testing::Values(FilterCase{0, {100, 100, 100, 250, 250, 250}},
                                         FilterCase{1, {100, 100, 100, 94, 94, 94}},
                                         FilterCase{2, {44, 200, 150, 4, 14, 24}},
                                         FilterCase{3, {200, 150, 125, 99, 79, 71}},
                                         FilterCase{4, {44, 200, 150, 4, 94, 144}},
                                         FilterCase{5, {100, 100, 100, 250, 250, 250}}));

TEST(PNGDecoder, PaethPrefersUpWhenItIsNearest) {
    // At the second pixel of row 1: a = 10, b = 20, ul = 10, so the predictor is b.
    const Bytes samples = Samples(*Decode(SimplePNG(2, 2, 8, 0, {0, 10, 20, 4, 0, 5})));
    // The first pixel of row 1 has a = ul = 0 and b = 10, so it also predicts b: 0 + 10 = 10.
    EXPECT_EQ(samples, (Bytes{10, 255, 20, 255, 10, 255, 25, 255}));
}

TEST(PNGDecoder, ResolutionFromPixelsPerMetre) {
    // Builds a nine-byte pHYs payload: the same big-endian count for x and for y, then the unit
    // byte.
    const auto phys = [](uint32_t ppm, uint8_t unit) {
        Bytes d;
        for (int i = 0; i < 2; ++i)
            d.insert(d.end(), {static_cast<uint8_t>(ppm >> 24), static_cast<uint8_t>(ppm >> 16),
                               static_cast<uint8_t>(ppm >> 8), static_cast<uint8_t>(ppm)});
        d.push_back(unit);
        return PNGChunk("pHYs", d);
    };
    // 3780 per metre * 0.0254 metres per inch = 96.012 per inch.
    const XPixelMapPtr metric = Decode(SimplePNG(1, 1, 8, 0, {0, 1}, {phys(3780, 1)}));
    EXPECT_NEAR(metric->m_XResolution, 96.012, 1e-3);
    EXPECT_NEAR(metric->m_YResolution, 96.012, 1e-3);
    // Unit 0 gives the ratio no physical size, so the default 96 stays.
    EXPECT_EQ(Decode(SimplePNG(1, 1, 8, 0, {0, 1}, {phys(3780, 0)}))->m_XResolution, 96);
    // A zero count carries no resolution.
    EXPECT_EQ(Decode(SimplePNG(1, 1, 8, 0, {0, 1}, {phys(0, 1)}))->m_YResolution, 96);
}

TEST(PNGDecoder, MissingRowsDecodeAsZero) {
    // Only one row is compressed for a 3-row image; the other two rows are expected as gray 0 with
    // opaque alpha rather than an error.
    const XPixelMapPtr map = Decode(SimplePNG(1, 3, 8, 0, {0, 77}));
    EXPECT_EQ(Samples(*map), (Bytes{77, 255, 0, 255, 0, 255}));
}

TEST(PNGDecoder, EmptyImageDataChunksAreSkipped) {
    // Zero-length IDAT chunks before and after the data must neither end the stream nor break it.
    const Bytes file =
        PNGFile({PNGChunk("IHDR", PNGHeaderData(1, 1, 8, 0)), PNGChunk("IDAT", {}),
                 PNGChunk("IDAT", ZlibCompress({0, 9})), PNGChunk("IDAT", {}), PNGChunk("IEND", {})});
    EXPECT_EQ(Samples(*Decode(file)), (Bytes{9, 255}));
}

TEST(PNGDecoder, ImageDataSplitOverChunksContinuesOneStream) {
    // The zlib stream is cut after three bytes with a tEXt chunk between the halves, so both IDAT
    // payloads must feed one inflate stream and the other chunk must be skipped.
    const Bytes z = ZlibCompress({0, 1, 2, 3, 0, 4, 5, 6});
    const Bytes first(z.begin(), z.begin() + 3);
    const Bytes second(z.begin() + 3, z.end());
    const Bytes file =
        PNGFile({PNGChunk("IHDR", PNGHeaderData(1, 2, 8, 2)), PNGChunk("IDAT", first),
                 PNGChunk("tEXt", {'a', 0, 'b'}), PNGChunk("IDAT", second), PNGChunk("IEND", {})});
    EXPECT_EQ(Samples(*Decode(file)), (Bytes{1, 2, 3, 255, 4, 5, 6, 255}));
}

TEST(PNGDecoder, CorruptChunkChecksumsAreNotChecked) {
    Bytes file = SimplePNG(1, 1, 8, 0, {0, 5});
    // 8 signature bytes, then 8 bytes of IHDR length and type, then 13 bytes of IHDR data reach
    // the CRC.
    file[8 + 8 + 13] ^= 0xFF; // first byte of the IHDR CRC
    EXPECT_EQ(Samples(*Decode(file)), (Bytes{5, 255}));
}

TEST(PNGDecoder, InterlacedThreeByThreeMatchesItsPlainForm) {
    // libpng writes the same 3 x 3 RGB image plainly and with Adam7 interlacing, and both decodes
    // must give identical samples.
    const PNGSpec plain{3, 3, 8, 2, 0, false};
    PNGSpec interlaced = plain;
    interlaced.interlace = 1;
    EXPECT_EQ(Samples(*Decode(WritePNGWithLibpng(plain))), Samples(*Decode(WritePNGWithLibpng(interlaced))));
}

struct ErrorCase {
    std::string name;
    Bytes file;
    int code;
};

// Wraps an IHDR whose bytes 10 and 11 (compression and filter method) are overwritten, plus nine
// zero bytes of image data, into a full file, so each error case changes one header field.
Bytes WithHeader(uint32_t width, uint32_t height, int depth, int colorType, int compression = 0,
                 int filter = 0, int interlace = 0) {
    Bytes h = PNGHeaderData(width, height, depth, colorType, interlace);
    h[10] = static_cast<uint8_t>(compression);
    h[11] = static_cast<uint8_t>(filter);
    return PNGFile({PNGChunk("IHDR", h), PNGChunk("IDAT", ZlibCompress({0, 0, 0, 0, 0, 0, 0, 0, 0})),
                    PNGChunk("IEND", {})});
}

std::vector<ErrorCase> ErrorCases() {
    const Bytes good = SimplePNG(1, 1, 8, 0, {0, 1});
    std::vector<ErrorCase> cases;
    // 19 bytes end inside the IHDR data.
    cases.push_back({"Short", Bytes(good.begin(), good.begin() + 19), kPNGNotPNG});
    Bytes badSignature = good;
    badSignature[1] = 'Q';
    cases.push_back({"Signature", badSignature, kPNGNotPNG});
    // IHDR must hold exactly 13 bytes; 12 is rejected.
    cases.push_back({"HeaderLength", PNGFile({PNGChunk("IHDR", Bytes(12, 1)), PNGChunk("IEND", {})}),
                     kPNGBadHeaderLength});
    cases.push_back({"ZeroWidth", WithHeader(0, 1, 8, 0), kPNGBadWidth});
    // 0x80000000 does not fit a signed 32-bit width.
    cases.push_back({"HugeWidth", WithHeader(0x80000000u, 1, 8, 0), kPNGBadWidth});
    cases.push_back({"ZeroHeight", WithHeader(1, 0, 8, 0), kPNGBadHeight});
    cases.push_back({"Depth3", WithHeader(1, 1, 3, 0), kPNGBadBitDepth});
    cases.push_back({"RGBDepth4", WithHeader(1, 1, 4, 2), kPNGBadRGBDepth});
    cases.push_back({"PaletteDepth16", WithHeader(1, 1, 16, 3), kPNGBadPaletteDepth});
    cases.push_back({"GrayAlphaDepth4", WithHeader(1, 1, 4, 4), kPNGBadGrayAlphaDepth});
    cases.push_back({"RGBADepth2", WithHeader(1, 1, 2, 6), kPNGBadRGBADepth});
    cases.push_back({"ColorType5", WithHeader(1, 1, 8, 5), kPNGBadColorType});
    cases.push_back({"Compression", WithHeader(1, 1, 8, 0, 1), kPNGBadCompressionMethod});
    cases.push_back({"FilterMethod", WithHeader(1, 1, 8, 0, 0, 1), kPNGBadFilterMethod});
    cases.push_back({"Interlace2", WithHeader(1, 1, 8, 0, 0, 0, 2), kPNGBadInterlaceMethod});
    cases.push_back({"TransparencyLength", SimplePNG(1, 1, 8, 2, {0, 1, 2, 3}, {PNGChunk("tRNS", {0, 0})}),
                     kPNGBadTransparencyLength});
    cases.push_back({"BrokenZlib",
                     PNGFile({PNGChunk("IHDR", PNGHeaderData(1, 1, 8, 0)),
                              PNGChunk("IDAT", {0x78, 0x9C, 0xFF, 0xFF}), PNGChunk("IEND", {})}),
                     kPNGInflateFailed});
    // Sixty-four bytes of data for a 1 x 1 gray image that needs only 2 (filter byte and sample).
    cases.push_back({"DataLeftWithFullBuffer", SimplePNG(1, 1, 8, 0, Bytes(64, 3)), kPNGTooMuchData});
    // A complete zlib stream followed by three extra bytes in the same IDAT.
    Bytes streamThenJunk = ZlibCompress({0});
    streamThenJunk.insert(streamThenJunk.end(), {1, 2, 3});
    cases.push_back({"DataAfterStreamEnd",
                     PNGFile({PNGChunk("IHDR", PNGHeaderData(1, 1, 8, 0)), PNGChunk("IDAT", streamThenJunk),
                              PNGChunk("IEND", {})}),
                     kPNGDataAfterStream});
    // pHYs must be nine bytes; the test expects eight to be reported as kPNGNotPNG.
    cases.push_back(
        {"PhysLength", SimplePNG(1, 1, 8, 0, {0, 1}, {PNGChunk("pHYs", Bytes(8, 0))}), kPNGNotPNG});
    Bytes longHeader = good;
    // Byte 11 is the low byte of the big-endian IHDR length, which becomes 200 and runs past the
    // file's end.
    longHeader[11] = 200;
    cases.push_back({"FirstChunkPastEnd", longHeader, kPNGHeaderPastEnd});
    cases.push_back({"FirstChunkNotHeader",
                     PNGFile({PNGChunk("IDAT", PNGHeaderData(1, 1, 8, 0)), PNGChunk("IEND", {})}),
                     kPNGHeaderNotFirst});
    // 8 signature bytes plus the 25-byte IHDR chunk (4 length, 4 type, 13 data, 4 CRC) reach the
    // IDAT length, whose low byte becomes 0xF0.
    Bytes chunkPastEnd = good;
    chunkPastEnd[8 + 25 + 3] = 0xF0; // the IDAT length
    cases.push_back({"ChunkPastEnd", chunkPastEnd, kPNGChunkPastEnd});
    Bytes chunkTopBit = good;
    // Setting the top bit of the IDAT length makes it exceed a signed 32-bit length, and it is
    // reported like a chunk past the end.
    chunkTopBit[8 + 25] = 0x80;
    cases.push_back({"ChunkLengthTopBit", chunkTopBit, kPNGChunkPastEnd});
    // A 2^21-pixel-wide gray row and a 2^20 x 2^20 RGBA image must both fail with kPNGMapFailed.
    cases.push_back({"BeyondPixelBudget", WithHeader(1u << 21, 1, 8, 0), kPNGMapFailed});
    cases.push_back({"BeyondPixelBudgetInTotal", WithHeader(1u << 20, 1u << 20, 8, 6), kPNGMapFailed});
    return cases;
}

class PNGDecoderErrors : public testing::TestWithParam<ErrorCase> {};

TEST_P(PNGDecoderErrors, ThrowTheirCode) {
    EXPECT_EQ(DecodeError(GetParam().file), GetParam().code);
}

// The name callback turns each case's name into the test name, so the names must be unique and
// made only of letters and digits.
INSTANTIATE_TEST_SUITE_P(PNGDecoder, PNGDecoderErrors, testing::ValuesIn(ErrorCases()),
                         [](const auto &info) { return info.param.name; });

TEST(PNGDecoder, EveryTruncationThrowsOrDecodesWithinBounds) {
    // Every prefix of a 9 x 7 interlaced RGBA file is decoded; a prefix may decode, but any throw
    // must carry a negative code, and Decode's exact-size copy exposes reads past the cut.
    const Bytes file = WritePNGWithLibpng({9, 7, 8, 6, 1, false});
    for (size_t length = 0; length < file.size(); ++length) {
        try {
            Decode(Bytes(file.begin(), file.begin() + static_cast<ptrdiff_t>(length)));
        } catch (const XException &e) {
            EXPECT_LT(e.code, 0);
        }
    }
}

// Every colour type and bit depth, plain and interlaced, with and without tRNS, against libpng.
class PNGAgainstLibpng : public testing::TestWithParam<PNGSpec> {};

TEST_P(PNGAgainstLibpng, DecodesAsLibpngPremultiplied) {
    const Bytes file = WritePNGWithLibpng(GetParam());
    int width = 0;
    int height = 0;
    const Bytes reference = ReadPNGWithLibpng(file, width, height);
    const XPixelMapPtr map = Decode(file);
    ASSERT_EQ(map->m_Width, width);
    ASSERT_EQ(map->m_Height, height);
    // libpng's reading is straight RGBA, so its colours are premultiplied with Mul255 before being
    // compared with AsRGBA of the decoded map.
    Bytes expected = reference;
    for (size_t i = 0; i < expected.size(); i += 4) {
        for (int c = 0; c < 3; ++c)
            expected[i + c] = static_cast<uint8_t>(Mul255(expected[i + c], expected[i + 3]));
    }
    EXPECT_EQ(AsRGBA(*map), expected);
}

std::vector<PNGSpec> LibpngCases() {
    // Each colour type is listed with its allowed depths, each decoded at 13 x 11 plainly and
    // interlaced; tRNS variants exist only for types 0, 2 and 3, which have no alpha channel.
    struct TypeDepths {
        int colorType;
        std::vector<int> depths;
        bool transparency;
    };
    const std::vector<TypeDepths> types = {{0, {1, 2, 4, 8, 16}, true},
                                           {2, {8, 16}, true},
                                           {3, {1, 2, 4, 8}, true},
                                           {4, {8, 16}, false},
                                           {6, {8, 16}, false}};
    std::vector<PNGSpec> cases;
    for (const auto &t : types) {
        for (int depth : t.depths) {
            for (int interlace = 0; interlace < 2; ++interlace) {
                cases.push_back({13, 11, depth, t.colorType, interlace, false});
                if (t.transparency)
                    cases.push_back({13, 11, depth, t.colorType, interlace, true});
            }
        }
    }
    // A 1 x 1 interlaced image leaves six of the seven Adam7 passes empty, and 37 x 3 at 2 bits
    // gives rows that end mid-byte.
    cases.push_back({1, 1, 8, 2, 1, false});
    cases.push_back({37, 3, 2, 0, 1, false});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(PNGDecoder, PNGAgainstLibpng, testing::ValuesIn(LibpngCases()),
                         [](const auto &info) {
                             const PNGSpec &s = info.param;
                             // Yields names such as Type0Depth8Size13x11InterlacedWithTRNS.
                             return "Type" + std::to_string(s.colorType) + "Depth" + std::to_string(s.depth) +
                                    "Size" + std::to_string(s.width) + "x" + std::to_string(s.height) +
                                    (s.interlace ? "Interlaced" : "") + (s.transparency ? "WithTRNS" : "");
                         });

} // namespace
