#include "filter/XCCITTFaxDecode.h"

#include "DecodeTestSupport.h"
#include "ScratchFile.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <string>

namespace {

struct FaxOptions {
    int k = -1;
    int endOfLine = 0;
    int encodedByteAlign = 0;
    int columns = 8;
    int rows = 0;
    int endOfBlock = 1;
    int blackIs1 = 0;
};

XCCITTFaxDecode *Open(const Bytes &bytes, const FaxOptions &o) {
    return new XCCITTFaxDecode(bytes.data(), int64_t(bytes.size()), o.k, o.endOfLine, o.encodedByteAlign,
                               o.columns, o.rows, o.endOfBlock, o.blackIs1);
}

// Codes written as strings of '0' and '1', packed most significant bit first and padded with zeros.
Bytes Bits(const std::string &bits) {
    std::vector<Code> codes;
    for (char c : bits)
        if (c == '0' || c == '1')
            codes.push_back({uint32_t(c == '1'), 1});
    return PackCodes(codes);
}

// A bilevel image of `width` x `height`, rows of (width + 7) / 8 bytes with 1 for black: runs of every
// length class, from single pixels to runs past 1728 on wide images.
Bytes TestImage(int width, int height) {
    const int rowBytes = (width + 7) / 8;
    Bytes image(size_t(rowBytes) * height, 0);
    uint32_t state = 7;
    for (int y = 0; y < height; ++y) {
        int x = 0;
        bool black = y % 3 == 1;
        while (x < width) {
            state = state * 1103515245 + 12345;
            const int choice = (state >> 16) % 8;
            int run = choice < 5    ? 1 + choice * 3
                      : choice == 5 ? 70 + (state >> 20) % 200
                                    : 1 + (state >> 19) % 2600;
            if (y % 4 == 2 && x == 0)
                run = width; // a row of one colour
            for (int i = x; i < std::min(width, x + run); ++i)
                if (black)
                    image[size_t(y * rowBytes + i / 8)] |= uint8_t(0x80 >> (i % 8));
            x += run;
            black = !black;
        }
    }
    return image;
}

// `image` encoded by libtiff as a single strip; the raw strip bytes.
Bytes EncodeWithLibTIFF(const Bytes &image, int width, int height, uint16_t compression, uint32_t options,
                        int faxMode) {
    ScratchFile file("fax.tif");
    TIFF *tif = TIFFOpen(file.Path().c_str(), "w");
    EXPECT_NE(tif, nullptr);
    if (!tif)
        return {};
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(height));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(1));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_MINISWHITE));
    TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(height));
    TIFFSetField(tif, TIFFTAG_FILLORDER, uint16_t(FILLORDER_MSB2LSB));
    if (compression == COMPRESSION_CCITTFAX3)
        TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, options);
    if (faxMode)
        TIFFSetField(tif, TIFFTAG_FAXMODE, faxMode);
    const int rowBytes = (width + 7) / 8;
    for (int y = 0; y < height; ++y) {
        EXPECT_EQ(TIFFWriteScanline(tif, const_cast<uint8_t *>(image.data()) + y * rowBytes, uint32_t(y), 0),
                  1);
    }
    TIFFClose(tif);

    tif = TIFFOpen(file.Path().c_str(), "r");
    EXPECT_NE(tif, nullptr);
    if (!tif)
        return {};
    const uint64_t *sizes = nullptr;
    TIFFGetField(tif, TIFFTAG_STRIPBYTECOUNTS, &sizes);
    Bytes raw(sizes ? size_t(sizes[0]) : 0);
    if (!raw.empty()) {
        EXPECT_EQ(TIFFReadRawStrip(tif, 0, raw.data(), tmsize_t(raw.size())), tmsize_t(raw.size()));
    }
    TIFFClose(tif);
    return raw;
}

} // namespace

TEST(XCCITTFaxDecode, VerticalZeroOnWhiteReferenceGivesWhiteRows) {
    FaxOptions o;
    o.rows = 3;
    o.endOfBlock = 0;
    EXPECT_EQ(ReadToEnd(Open(Bits("1 1 1"), o)), (Bytes{0xFF, 0xFF, 0xFF}));
    o.blackIs1 = 1;
    EXPECT_EQ(ReadToEnd(Open(Bits("1 1 1"), o)), (Bytes{0x00, 0x00, 0x00}));
}

TEST(XCCITTFaxDecode, HandBuiltRows) {
    struct Case {
        const char *name;
        FaxOptions options;
        std::string bits;
        Bytes expected;
    };
    FaxOptions g4;
    g4.blackIs1 = 1;
    g4.columns = 16;
    FaxOptions g3;
    g3.k = 0;
    g3.endOfLine = 1;
    g3.blackIs1 = 1;
    g3.columns = 16;
    FaxOptions mixed = g3;
    mixed.k = 2;
    FaxOptions aligned = g4;
    aligned.encodedByteAlign = 1;
    const Case cases[] = {
        // H white 4 black 4, V0 to b1 = 16; then V0 (b1 = 4), VR1 (b1 = 8 -> 9), V0 (16).
        {"vertical and horizontal", g4, "001 1011 011 1   1 011 1", {0x0F, 0x00, 0x0F, 0x80}},
        // Pass mode: a0 jumps over the reference row's black run 4..8 to b2 = 8, then V0 to 16.
        {"pass", g4, "001 1011 011 1   0001 1", {0x0F, 0x00, 0x00, 0x00}},
        // Two end-of-line codes end the data.
        {"end of block", g4, "1 000000000001 000000000001 1", {0x00, 0x00}},
        // Rows of white 3 black 2 white 11, each after an end-of-line code, then the return to control.
        {"one-dimensional",
         g3,
         "000000000001 1000 11 01000   000000000001 1000 11 01000   000000000001 000000000001 000000000001 "
         "000000000001 000000000001 000000000001",
         {0x18, 0x00, 0x18, 0x00}},
        // A white run of 0 starts a row in black.
        {"terminating codes", g3, "000000000001 00110101 00000100 1000", {0xFF, 0xF8}},
        // Fill bits before an end-of-line code are skipped.
        {"fill", g3, "0000 000000000001 1000 11 01000", {0x18, 0x00}},
        // A tag bit after each end-of-line code picks the coding: 1 one-dimensional, 0 two-dimensional.
        {"mixed", mixed, "000000000001 1 1000 11 01000   000000000001 0 1 1 1", {0x18, 0x00, 0x18, 0x00}},
        // Rows start on byte boundaries: without the alignment the zeros would be read as a code.
        {"byte-aligned", aligned, "1 0000000 1 0000000", {0x00, 0x00, 0x00, 0x00}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ReadToEnd(Open(Bits(c.bits), c.options)), c.expected) << c.name;
}

TEST(XCCITTFaxDecode, WideRowsUseMakeUpCodes) {
    FaxOptions o;
    o.k = 0;
    o.columns = 3000;
    o.blackIs1 = 1;
    o.endOfBlock = 0;
    o.rows = 1;
    // White 2560 (extended make-up) + 64 (make-up) + 3, then black 373 = 320 + 53.
    const Bytes out = ReadToEnd(Open(Bits("000000011111 11011 1000   000000110011 000000110111"), o));
    ASSERT_EQ(out.size(), 375u);
    for (int x = 0; x < 3000; ++x)
        ASSERT_EQ((out[size_t(x / 8)] >> (7 - x % 8)) & 1, x >= 2627 ? 1 : 0) << x;
}

TEST(XCCITTFaxDecode, DecodesWhatLibTIFFEncodes) {
    struct Case {
        const char *name;
        uint16_t compression;
        uint32_t options;
        int faxMode;
        int k, endOfLine, encodedByteAlign;
    };
    const Case cases[] = {
        {"group 4", COMPRESSION_CCITTFAX4, 0, 0, -1, 0, 0},
        {"group 3 one-dimensional", COMPRESSION_CCITTFAX3, 0, 0, 0, 1, 0},
        {"group 3 two-dimensional", COMPRESSION_CCITTFAX3, GROUP3OPT_2DENCODING, 0, 4, 1, 0},
        {"group 3 byte-aligned", COMPRESSION_CCITTFAX3, GROUP3OPT_FILLBITS, FAXMODE_BYTEALIGN, 0, 1, 1},
    };
    struct Size {
        int width, height;
    };
    for (const Case &c : cases)
        for (const Size size : {Size{61, 23}, Size{3000, 9}}) {
            SCOPED_TRACE(testing::Message() << c.name << " " << size.width << "x" << size.height);
            const Bytes image = TestImage(size.width, size.height);
            const Bytes encoded =
                EncodeWithLibTIFF(image, size.width, size.height, c.compression, c.options, c.faxMode);
            ASSERT_FALSE(encoded.empty());
            FaxOptions o{c.k, c.endOfLine, c.encodedByteAlign, size.width, size.height, 0, 1};
            EXPECT_EQ(ReadToEnd(Open(encoded, o)), image);
            // Without a row count the data ends with the input; BlackIs1 off inverts every byte.
            o.rows = 0;
            o.blackIs1 = 0;
            const Bytes inverted = ReadToEnd(Open(encoded, o));
            ASSERT_GE(inverted.size(), image.size());
            for (size_t i = 0; i < image.size(); ++i)
                ASSERT_EQ(inverted[i], uint8_t(~image[i])) << i;
        }
}

TEST(XCCITTFaxDecode, DamagedCodesFailWithTheirCodes) {
    struct Case {
        const char *name;
        int k;
        std::string bits;
        int code;
    };
    const Case cases[] = {
        {"uncompressed run", 0, "000000001111", kFaxRunUncompressed},
        {"undecodable run", 0, "0000000001100", kFaxRunUndecodable},
        {"run too long", 0, "00111", kFaxRunTooLong},
        {"uncompressed in horizontal mode", -1, "001 000000001111", kFaxHorizontalUncompressed},
        {"undecodable in horizontal mode", -1, "001 0000000001100", kFaxHorizontalUndecodable},
        {"too long in horizontal mode", -1, "001 00111", kFaxHorizontalTooLong},
        {"uncompressed mode", -1, "0000001111", kFaxModeUncompressed},
        {"end-of-line prefix", -1, "000000010000", kFaxModeEndOfLinePrefix},
        // Row 1 makes changes at 4 and 8; row 2 reaches 7 in black, and VL3 from b1 = 8 points back to 5.
        {"vertical mode behind a0", -1, "001 1011 011 1  1 001 10 00110101 0000010", kFaxModeUndecodable},
    };
    for (const Case &c : cases) {
        FaxOptions o;
        o.k = c.k;
        o.columns = c.name == std::string("vertical mode behind a0") ? 16 : 8;
        EXPECT_EQ(DrainFailure(Open(Bits(c.bits), o)), c.code) << c.name;
    }
}

TEST(XCCITTFaxDecode, CutAndFlippedInputEndsOrFailsWithACode) {
    const int width = 97, height = 31, rowBytes = (width + 7) / 8;
    const Bytes image = TestImage(width, height);
    const Bytes encoded = EncodeWithLibTIFF(image, width, height, COMPRESSION_CCITTFAX4, 0, 0);
    ASSERT_FALSE(encoded.empty());
    const FaxOptions o{-1, 0, 0, width, height, 0, 1};
    // Decodes `input`: at most the image's rows, or a fax code. Returns the rows, empty after a code.
    const auto decode = [&](const Bytes &input) {
        XCCITTFaxDecode *fax = Open(input, o);
        Bytes rows;
        try {
            rows = Drain(fax);
            EXPECT_LE(rows.size(), image.size());
            EXPECT_EQ(rows.size() % rowBytes, 0u);
        } catch (const XException &e) {
            EXPECT_TRUE(e.code <= kFaxRunUncompressed && e.code >= kFaxModeEndOfLinePrefix) << e.code;
        }
        fax->Release();
        return rows;
    };
    for (size_t cut = 0; cut < encoded.size(); ++cut) {
        const Bytes rows = decode(Bytes(encoded.begin(), encoded.begin() + long(cut)));
        // Every row before the one the cut falls in is whole.
        if (rows.size() > size_t(rowBytes)) {
            EXPECT_TRUE(std::equal(rows.begin(), rows.end() - rowBytes, image.begin())) << cut;
        }
    }
    for (size_t bit = 0; bit < encoded.size() * 8; bit += 3) {
        Bytes damaged = encoded;
        damaged[bit / 8] ^= uint8_t(0x80 >> (bit % 8));
        decode(damaged);
    }
}

TEST(XCCITTFaxDecode, RowsBeyondTheBudgetAreRefused) {
    const Bytes bits = Bits("1");
    EXPECT_THROW(Open(bits, FaxOptions{-1, 0, 0, 1 << 21, 1, 0, 0}), XException);
    // No columns: the fax default of 1728.
    FaxOptions o;
    o.columns = 0;
    o.rows = 1;
    o.endOfBlock = 0;
    EXPECT_EQ(ReadToEnd(Open(bits, o)), Bytes(216, 0xFF));
}
