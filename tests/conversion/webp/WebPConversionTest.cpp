/*
 * Tests the WebP conversion helpers. Decoding writes WebP data to an uncompressed TIFF file and to
 * the other writer formats, and writing builds WebP containers with EXIF, ICC and XMP chunks.
 * Reading JPEG metadata joins ICC segments, encoding image files to WebP reports each failure by a
 * code, and raw hexadecimal profiles are parsed. Inputs come from libwebp's own encoder, libjpeg
 * and command-line image tools, including exiv2 for metadata. Results are checked with tiffinfo,
 * webpinfo, exiv2 and pixel queries.
 */
#include "webp/WebPConversion.h"
#include "FileBytes.h"
#include "ImageFixtures.h"
#include "PNGBytes.h"
#include "imaging/ImageToImageFixtures.h"

#include <gtest/gtest.h>

#include <string>

using namespace ImageToImageFixtures;

namespace {

// Rows are packed tightly, with a stride of width x 4 or x 3. libwebp allocates the output, which
// is copied into the vector and released with WebPFree; a failed encode returns size 0 and gives
// an empty vector.
std::vector<uint8_t> EncodeLossless(const std::vector<uint8_t> &pixels, int width, int height, bool alpha) {
    uint8_t *output = nullptr;
    const size_t size = alpha ? WebPEncodeLosslessRGBA(pixels.data(), width, height, width * 4, &output)
                              : WebPEncodeLosslessRGB(pixels.data(), width, height, width * 3, &output);
    std::vector<uint8_t> bytes(output, output + size);
    WebPFree(output);
    return bytes;
}

// No pixel buffer is allocated; the tests use the picture only for its width and height.
WebPPicture PictureOfSize(int width, int height) {
    WebPPicture picture;
    WebPPictureInit(&picture);
    picture.width = width;
    picture.height = height;
    return picture;
}

// A JPEG with APP2 ICC segments inserted after its start marker, numbered as given, of `count` segments.
std::vector<uint8_t> JPEGWithICCSegments(const std::vector<int> &numbers, int count) {
    // Each segment is an APP2 marker (FF E2) with a two-byte big-endian length that counts itself.
    // After it come the 12-byte signature, the sequence number, the total count and the payload,
    // so for "part2" the length is 2 + 14 + 5 = 21. The segments go right after the two
    // start-of-image bytes, ahead of libjpeg's own markers.
    const Bytes jpeg = WriteJPEGWithLibjpeg(JPEGSpec(JPEGKind::RGB, 8, 8));
    std::vector<uint8_t> file(jpeg.begin(), jpeg.begin() + 2);
    for (const int number : numbers) {
        const std::string payload = "part" + std::to_string(number);
        const size_t length = 2 + 14 + payload.size();
        file.insert(file.end(),
                    {0xFF, 0xE2, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)});
        const char *signature = "ICC_PROFILE";
        // Copying 12 bytes takes the 11 letters and the literal's terminating zero.
        file.insert(file.end(), signature, signature + 12);
        file.push_back(static_cast<uint8_t>(number));
        file.push_back(static_cast<uint8_t>(count));
        file.insert(file.end(), payload.begin(), payload.end());
    }
    file.insert(file.end(), jpeg.begin() + 2, jpeg.end());
    return file;
}

} // namespace

TEST(WebPConversion, DecodedRGBImageBecomesTheUncompressedTIFFLayout) {
    // 3 x 2 RGB pixels, 18 bytes, row by row.
    const std::vector<uint8_t> pixels = {255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30, 40, 50, 60, 70, 80, 90};
    const std::vector<uint8_t> webp = EncodeLossless(pixels, 3, 2, false);
    const ScratchFolder folder;
    const fs::path tiff = folder / "decoded.tif";
    WebPDecoderConfig config;
    ASSERT_TRUE(WebPInitDecoderConfig(&config));
    EXPECT_EQ(DecodeWebPToTiffFile(webp.data(), webp.size(), config, tiff), 0);
    const std::string bytes = ReadFileBytes(tiff);
    // The file is 210 bytes followed by the 18 pixel bytes, which must come unchanged and in the
    // same order.
    ASSERT_EQ(bytes.size(), 210u + 18u);
    EXPECT_EQ(bytes.substr(210), std::string(pixels.begin(), pixels.end()));
    const std::string info = RunCommand("tiffinfo -s " + Quoted(tiff) + " 2>&1");
    EXPECT_NE(info.find("Image Width: 3 Image Length: 2"), std::string::npos) << info;
    EXPECT_NE(info.find("18"), std::string::npos) << info;
    // Pixel (1, 1) is the second row's middle pixel, bytes 12 to 14 of the input: 40, 50, 60.
    EXPECT_EQ(PixelRGB(tiff, 1, 1), "40,50,60");

    // Forty bytes of 7 are no WebP data, so the call fails at the feature-reading step with its
    // own code.
    const std::vector<uint8_t> junk(40, 7);
    EXPECT_EQ(DecodeWebPToTiffFile(junk.data(), junk.size(), config, folder / "junk.tif"),
              kWebPFeaturesUnreadable);
    int width = 0;
    int height = 0;
    EXPECT_EQ(GetWebPImageSize(webp.data(), webp.size(), width, height), 0);
    // One comparison checks both sizes: width 3 and height 2 give 3 x 10 + 2 = 32.
    EXPECT_EQ(width * 10 + height, 32);
}

TEST(WebPConversion, MetadataChunksGoIntoAnExtendedContainer) {
    const std::vector<uint8_t> rgb(16 * 16 * 3, 128);
    uint8_t *lossyOut = nullptr;
    // A flat 16 x 16 gray image is encoded lossy at quality 80, with a stride of 16 x 3 = 48.
    const size_t lossySize = WebPEncodeRGB(rgb.data(), 16, 16, 48, 80, &lossyOut);
    const std::vector<uint8_t> lossy(lossyOut, lossyOut + lossySize);
    WebPFree(lossyOut);
    const WebPPicture picture = PictureOfSize(16, 16);

    WebPMetadata none;
    std::vector<uint8_t> file;
    int written = -1;
    // Without metadata the bitstream is written as it is, and no metadata flag is reported.
    ASSERT_TRUE(WriteWebPFileWithMetadata(file, picture, lossy, none, kWebPMetadataEXIF, &written));
    EXPECT_EQ(file, lossy);
    EXPECT_EQ(written, 0);

    WebPMetadata exif;
    exif.exif.assign(101, 0x41);
    ASSERT_TRUE(WriteWebPFileWithMetadata(file, picture, lossy, exif, kWebPMetadataEXIF, &written));
    // The extended container adds an 18-byte VP8X chunk (an 8-byte header and a 10-byte payload).
    // It also adds an EXIF chunk of an 8-byte header, 101 bytes and one pad byte that keeps chunks
    // at even sizes.
    EXPECT_EQ(file.size(), lossy.size() + 8 + 101 + 1 + 18);
    // Byte 20 is the VP8X flags byte, after the 12-byte RIFF header and the chunk's 8-byte header;
    // 0x08 is the EXIF flag.
    EXPECT_EQ(file[20], 0x08);
    EXPECT_EQ(written, kWebPMetadataEXIF);
    const ScratchFolder folder;
    WriteFileBytes(folder / "exif.webp", file);
    const std::string info = RunCommand("webpinfo " + Quoted(folder / "exif.webp"));
    EXPECT_NE(info.find("EXIF: 1"), std::string::npos) << info;
    EXPECT_EQ(info.find("Errors detected"), std::string::npos) << info;

    std::vector<uint8_t> rgba(16 * 16 * 4, 200);
    // One transparent pixel makes the lossless stream carry alpha, so the flags add 0x10 for
    // alpha, giving 0x18.
    rgba[3] = 0;
    const std::vector<uint8_t> lossless = EncodeLossless(rgba, 16, 16, true);
    ASSERT_TRUE(WriteWebPFileWithMetadata(file, picture, lossless, exif, kWebPMetadataEXIF, &written));
    EXPECT_EQ(file[20], 0x18);
    WriteFileBytes(folder / "alpha.webp", file);
    EXPECT_EQ(RunCommand("webpinfo " + Quoted(folder / "alpha.webp")).find("Errors detected"),
              std::string::npos);
}

TEST(WebPConversion, ICCSegmentsAreJoinedInTheirOrderAndInconsistencyFails) {
    WebPMetadata metadata;
    // Segments stored as 2, 1, 3 must be joined by sequence number, not by file order.
    const std::vector<uint8_t> ordered = JPEGWithICCSegments({2, 1, 3}, 3);
    ASSERT_TRUE(ReadJPEGMetadata(ordered.data(), ordered.size(), metadata));
    EXPECT_EQ(std::string(metadata.iccp.begin(), metadata.iccp.end()), "part1part2part3");
    for (const auto &[numbers, count] :
         {std::pair<std::vector<int>, int>{{1, 1}, 2}, {{1, 3}, 3}, {{1, 2}, 3}}) {
        WebPMetadata bad;
        const std::vector<uint8_t> file = JPEGWithICCSegments(numbers, count);
        EXPECT_FALSE(ReadJPEGMetadata(file.data(), file.size(), bad));
    }
}

TEST(WebPConversion, EncodingReportsEachFailureByItsCode) {
    const ScratchFolder folder;
    // An orange JPEG gets an EXIF artist tag through exiv2, and a CMYK one is made that the
    // encoder must refuse.
    const fs::path photo = MakeImage(folder / "photo.jpg", "-size 32x24 xc:orange -quality 90");
    ASSERT_EQ(RunCommandWithStatus("exiv2 -M'set Exif.Image.Artist Folivo' " + Quoted(photo)).exitCode, 0);
    const fs::path cmyk = MakeImage(folder / "cmyk.jpg", "-size 32x24 xc:orange -colorspace cmyk");
    WebPConfig config;
    ASSERT_TRUE(WebPConfigInit(&config));
    // With the EXIF flag set, the tag reaches the WebP file and reads back the same.
    EXPECT_EQ(EncodeImageFileToWebP(photo, folder / "photo.webp", config, kWebPMetadataEXIF), 0);
    const std::string info = RunCommand("webpinfo " + Quoted(folder / "photo.webp"));
    EXPECT_NE(info.find("EXIF: 1"), std::string::npos) << info;
    EXPECT_EQ(RunCommand("exiv2 -q -K Exif.Image.Artist -Pv " + Quoted(folder / "photo.webp")), "Folivo\n");

    // Each failure maps to its own code. A CMYK or missing input is unreadable, and a destination
    // inside a folder that does not exist is not created. A quality of 500, outside libwebp's 0 to
    // 100, makes the configuration invalid.
    EXPECT_EQ(EncodeImageFileToWebP(cmyk, folder / "cmyk.webp", config, 0), kWebPInputUnreadable);
    EXPECT_EQ(EncodeImageFileToWebP(folder / "missing.jpg", folder / "x.webp", config, 0),
              kWebPInputUnreadable);
    EXPECT_EQ(EncodeImageFileToWebP(photo, folder / "no" / "such.webp", config, 0), kWebPOutputNotCreated);
    WebPConfig invalid = config;
    invalid.quality = 500;
    EXPECT_EQ(EncodeImageFileToWebP(photo, folder / "y.webp", invalid, 0), kWebPConfigInvalid);
    // Failed encodes leave no output file behind.
    EXPECT_FALSE(fs::exists(folder / "cmyk.webp"));
    EXPECT_FALSE(fs::exists(folder / "y.webp"));
}

TEST(WebPConversion, DecodedImagesAreSavedInEveryWriterFormat) {
    const ScratchFolder folder;
    // 3 x 2: red, green, blue / white, black, half-transparent gray.
    const std::vector<uint8_t> rgba = {255, 0,   0,   255, 0, 255, 0, 255, 0,   0,   255, 255,
                                       255, 255, 255, 255, 0, 0,   0, 255, 128, 128, 128, 128};
    const std::vector<uint8_t> webp = EncodeLossless(rgba, 3, 2, true);
    struct Case {
        WEBP_CSP_MODE mode;
        WebPOutputFormat format;
        const char *file;
        const char *identified; // identify's "%m %w %h", or null for raw bytes
        size_t size;            // expected file size when not 0
    };
    // The YUVA PGM size fits 4:2:0 planes: the width rounds up to even, (3 + 1) & ~1 = 4, and the
    // height is 2 luma rows plus 1 chroma row. The raw YUV file holds 6 luma bytes plus 2 each for
    // U and V. BMP rows are padded to 4 bytes: 9 bytes of RGB become 12, and RGBA rows are already
    // 12, so each file is a 54-byte header plus 2 x 12. The TIFF holds 3 x 2 x 4 = 24
    // premultiplied bytes after 210.
    const Case cases[] = {
        {MODE_RGBA, WebPOutputFormat::PNG, "a.png", "PNG 3 2", 0},
        {MODE_RGBA, WebPOutputFormat::PAM, "a.pam", "PAM 3 2", 0},
        {MODE_RGB, WebPOutputFormat::PPM, "a.ppm", "PPM 3 2", 0},
        {MODE_RGB, WebPOutputFormat::BMP, "a.bmp", "BMP3 3 2", 54 + 2 * 12},
        {MODE_RGBA, WebPOutputFormat::BMP, "b.bmp", "BMP3 3 2", 54 + 2 * 12},
        {MODE_rgbA, WebPOutputFormat::TIFF, "a.tif", "TIFF 3 2", 210 + 24},
        {MODE_YUVA, WebPOutputFormat::PGM, "a.pgm", "PGM 4 3", 0},
        {MODE_YUV, WebPOutputFormat::YUV, "a.yuv", nullptr, 6 + 2 + 2},
        {MODE_RGBA, WebPOutputFormat::AlphaPGM, "alpha.pgm", "PGM 3 2", 0},
    };
    // Each case decodes afresh into its own colorspace and frees the buffer before the checks,
    // which read only the written file.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        WebPDecoderConfig config;
        ASSERT_TRUE(WebPInitDecoderConfig(&config));
        config.output.colorspace = c.mode;
        ASSERT_EQ(WebPDecode(webp.data(), webp.size(), &config), VP8_STATUS_OK);
        const fs::path path = folder / c.file;
        EXPECT_TRUE(SaveDecodedImage(config.output, c.format, path));
        WebPFreeDecBuffer(&config.output);
        if (c.identified) {
            EXPECT_EQ(Identify(path, "%m %w %h"), c.identified);
        }
        if (c.size) {
            EXPECT_EQ(fs::file_size(path), c.size);
        }
    }
    // Pixel (1, 0) is green and pixel (2, 0) is blue, so channels keep their order through PNG and
    // BMP.
    EXPECT_EQ(PixelRGB(folder / "a.png", 1, 0), "0,255,0");
    EXPECT_EQ(PixelRGB(folder / "a.bmp", 2, 0), "0,0,255");
    // The half-transparent pixel (2, 1) keeps alpha 128 in the PNG and in the RGBA BMP. The alpha
    // PGM stores alpha as gray: 128 at that pixel and 255 at the opaque pixel (0, 0).
    EXPECT_EQ(Identify(folder / "a.png", "%[fx:round(255*p{2,1}.a)]"), "128");
    EXPECT_EQ(Identify(folder / "b.bmp", "%[fx:round(255*p{2,1}.a)]"), "128");
    EXPECT_EQ(Identify(folder / "alpha.pgm", "%[fx:round(255*p{2,1}.r)] %[fx:round(255*p{0,0}.r)]"),
              "128 255");

    // A mode the format cannot hold writes nothing.
    WebPDecoderConfig config;
    ASSERT_TRUE(WebPInitDecoderConfig(&config));
    // RGB output has no alpha and is not YUV. The PAM writer, which the cases fill from RGBA,
    // refuses it, and so do the YUV and alpha PGM writers.
    config.output.colorspace = MODE_RGB;
    ASSERT_EQ(WebPDecode(webp.data(), webp.size(), &config), VP8_STATUS_OK);
    EXPECT_FALSE(SaveDecodedImage(config.output, WebPOutputFormat::PAM, folder / "no.pam"));
    EXPECT_FALSE(SaveDecodedImage(config.output, WebPOutputFormat::YUV, folder / "no.yuv"));
    EXPECT_FALSE(SaveDecodedImage(config.output, WebPOutputFormat::AlphaPGM, folder / "no.pgm"));
    WebPFreeDecBuffer(&config.output);
    EXPECT_FALSE(fs::exists(folder / "no.pam"));
}

TEST(WebPConversion, PNGAndTIFFInputsCarryTheirMetadataIntoTheWebPFile) {
    const ScratchFolder folder;
    // One gray ICC profile serves both inputs and is the reference for the byte comparison at the
    // end.
    const fs::path profile = folder / "profile.icc";
    fs::copy_file(fs::path(FOLIVO_RESOURCE_DIR_DEFAULT) / "GenericGray.icc", profile);
    struct Case {
        const char *file;
        const char *set;    // exiv2 modifications
        const char *chunks; // webpinfo's chunk lines expected
        const char *artist; // the EXIF artist read back, or empty
    };
    const Case cases[] = {
        {"in.png", "-M'set Exif.Image.Artist Folivo' -M'set Xmp.dc.title Leaf'", "ICCP|EXIF|XMP |",
         "Folivo\n"},
        {"in.tif", "-M'set Xmp.dc.title Leaf'", "ICCP|XMP |", ""},
    };
    WebPConfig config;
    ASSERT_TRUE(WebPConfigInit(&config));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const fs::path input = MakeImage(folder / c.file, "-size 16x8 xc:teal -depth 8");
        // exiv2 -iC inserts the profile from the file named with the input's stem and .icc, so the
        // copy is placed there for each input.
        fs::copy_file(profile, fs::path(input).replace_extension(".icc"),
                      fs::copy_options::overwrite_existing);
        ASSERT_EQ(RunCommandWithStatus("exiv2 " + std::string(c.set) + " " + Quoted(input)).exitCode, 0);
        ASSERT_EQ(RunCommandWithStatus("exiv2 -iC " + Quoted(input)).exitCode, 0);
        const fs::path output = folder / (std::string("out-") + c.file + ".webp");
        ASSERT_EQ(EncodeImageFileToWebP(input, output, config,
                                        kWebPMetadataEXIF | kWebPMetadataICC | kWebPMetadataXMP),
                  0);
        // Lists the chunk names from webpinfo, four characters each with XMP's trailing space. It
        // drops the VP8 bitstream and VP8X lines and joins the rest with "|", for example
        // "ICCP|EXIF|XMP |".
        const std::string chunks =
            RunCommand("webpinfo " + Quoted(output) +
                       " | sed -n 's/^Chunk \\([A-Z ]\\{4\\}\\).*/\\1/p' | grep -v VP8 "
                       "| tr '\\n' '|'");
        EXPECT_EQ(chunks, c.chunks);
        // Only the PNG case sets an artist; the TIFF case expects no output.
        EXPECT_EQ(RunCommand("exiv2 -q -K Exif.Image.Artist -Pv " + Quoted(output)), c.artist);
        EXPECT_EQ(RunCommand("exiv2 -q -K Xmp.dc.title -Pv " + Quoted(output)), "lang=\"x-default\" Leaf\n");
        // The profile comes out byte for byte.
        ASSERT_EQ(RunCommandWithStatus("cd " + Quoted(folder.Path()) + " && exiv2 -f -eC " + Quoted(output))
                      .exitCode,
                  0);
        // exiv2 -eC writes the profile beside the output as its stem plus .icc, for example
        // out-in.png.icc. That is why the command changes into the folder first, and -f overwrites
        // any earlier file.
        EXPECT_EQ(ReadFileBytes(fs::path(output).replace_extension(".icc")), ReadFileBytes(profile));
    }
}

TEST(WebPConversion, TheEXIFChunkOfAPNGReachesTheWebPFile) {
    // A TIFF structure whose one entry is the artist, in an eXIf chunk after the header chunk; with and
    // without the "Exif" marker header some writers keep.
    std::string tiff("MM\0*\0\0\0\x08\0\x01", 10);
    tiff += std::string("\x01\x3b\0\x02\0\0\0\x07\0\0\0\x1a", 12) + std::string(4, '\0');
    tiff += std::string("Folivo\0", 7);
    const ScratchFolder folder;
    // The second variant puts the six-byte marker header before the same TIFF data, and both must
    // give the artist back.
    for (const std::string &chunk : {tiff, std::string("Exif\0\0", 6) + tiff}) {
        std::string png = MakePNG(16, 8);
        std::string exif;
        PutChunk(exif, "eXIf", chunk);
        // The chunk is inserted at 8 + 25 = 33, after the 8-byte PNG signature and the 25-byte
        // header chunk (4 length, 4 type, 13 data and 4 CRC bytes).
        png.insert(8 + 25, exif);
        const fs::path input = folder / "exif.png";
        WriteFileBytes(input, png);
        const fs::path output = folder / "exif.webp";
        WebPConfig config;
        ASSERT_TRUE(WebPConfigInit(&config));
        ASSERT_EQ(EncodeImageFileToWebP(input, output, config, kWebPMetadataEXIF), 0);
        EXPECT_EQ(RunCommand("exiv2 -q -K Exif.Image.Artist -Pv " + Quoted(output)), "Folivo\n");
    }
}

TEST(WebPConversion, RawProfilesAreReadAsHexadecimalBytes) {
    std::vector<uint8_t> payload;
    // The text is a newline, the profile name, a newline, a length padded with spaces, a newline,
    // then hexadecimal digits that may break across lines. Here "ca", "fe00" and "01" give the 4
    // bytes CA FE 00 01.
    EXPECT_TRUE(ParseRawProfile("\nexif\n       4\nca\nfe00\n01\n", payload));
    EXPECT_EQ(payload, (std::vector<uint8_t>{0xCA, 0xFE, 0x00, 0x01}));
    // Each of these must be rejected: no leading newline, length and digits on one line, 3 bytes
    // where 4 were declared, and the non-hexadecimal "zz".
    EXPECT_FALSE(ParseRawProfile("exif\n4\ncafe0001", payload));
    EXPECT_FALSE(ParseRawProfile("\nexif\n4 cafe0001", payload));
    EXPECT_FALSE(ParseRawProfile("\nexif\n4\ncafe00", payload));
    EXPECT_FALSE(ParseRawProfile("\nexif\n4\ncafe00zz", payload));
}
