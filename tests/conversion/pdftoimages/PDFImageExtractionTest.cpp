/*
 * Drives ExtractImagesFromPDF end to end. Each test builds a document with TestPDF or a prepared
 * PDF, writes it into a ScratchFolder, converts it into an output folder, and checks the file
 * names and the pixels read back from them. ExtractOne handles the common one-page, one-image
 * case, and ImageCases tables bit depths, decode arrays, filters and colour spaces. Other tests
 * cover filter chains, masks, forms and inline images, naming, page ranges, passwords, progress
 * and cancel, PDF output, and hostile documents. The rest cover the context functions that init,
 * reset, open and release an extraction.
 */
#include "pdftoimages/PDFImageExtraction.h"
#include "FaxFixtures.h"
#include "FileBytes.h"
#include "FolderCreations.h"
#include "HostileFiles.h"
#include "ImageFixtures.h"
#include "ScratchFolder.h"
#include "ShellCommand.h"
#include "XException.h"
#include "imageio/ImageEncoder.h"
#include "imageio/ImageMemorySink.h"
#include "kit/KitPDFDocument.h"
#include "pdfread/PDFImageBuilder.h"
#include "pdfread/PostScriptProgram.h"
#include "pdftoimages/PDFImageFixtures.h"

#include <gtest/gtest.h>

#include <lcms2.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace PDFImageFixtures;
namespace fs = std::filesystem;

// Turns encoded bytes into the string form in which TestPDF takes image data.
std::string Str(const Bytes &bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// In these tests format 7 gives .png files, 8 gives .pdf and 10 gives .tiff. Outputs are named
// from the base name doc, as doc_PageN_M.
ImageConversion Conversion(const fs::path &source, const fs::path &folder, int32_t format = 7) {
    ImageConversion conversion;
    conversion.sourceURL = source;
    conversion.destinationURL = folder;
    conversion.options.imageFormat = format;
    conversion.options.quality = 1;
    conversion.baseName = "doc";
    return conversion;
}

// Extracts the one image of a one-page PDF holding `image` as PNG and returns its RGB (or RGBA) pixels.
std::vector<uint8_t> ExtractOne(TestPDF &pdf, QPDFObjectHandle image, bool alpha = false,
                                QPDFObjectHandle colorSpaces = QPDFObjectHandle::newNull()) {
    ScratchFolder folder;
    // The image is listed as /Im1 on a page with empty content; colorSpaces, when not null,
    // supplies the page's named colour spaces.
    pdf.AddPage({{"/Im1", image}}, "", colorSpaces);
    pdf.Write(folder / "in.pdf");
    fs::create_directory(folder / "out");
    ImageConversion conversion = Conversion(folder / "in.pdf", folder / "out");
    EXPECT_TRUE(ExtractImagesFromPDF(&conversion));
    const fs::path file = folder / "out" / "doc_Page1_1.png";
    // A missing file gives no pixels, so the caller's size check fails instead of the read.
    if (!fs::exists(file))
        return {};
    return Pixels(file, alpha);
}

// A lossless JPEG 2000 file of RGB samples made by our own encoder; empty when it fails.
std::string LosslessJPEG2000(const Bytes &rgb, int width, int height) {
    ImageRaster raster;
    raster.width = width;
    raster.height = height;
    raster.samples = rgb.data();
    // The width is widened to 64 bits before it is multiplied by three samples per pixel.
    raster.bytesPerRow = int64_t{width} * 3;
    ImageProperties properties;
    properties.lossyQuality = 1;
    ImageMemorySink sink;
    if (!ImageEncoder::ForType("public.jpeg-2000")->Encode(raster, properties, sink))
        return {};
    return std::string(sink.Bytes().begin(), sink.Bytes().end());
}

void ExpectNear(const std::vector<uint8_t> &actual, const std::vector<int> &expected, int tolerance,
                const std::string &what) {
    // ASSERT ends the comparison on a size mismatch, so the loop never indexes past either vector.
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << what << " sample " << i;
}

// entries is the image dictionary text and data the raw stream. rgb holds the expected RGB samples
// row by row, and tolerance is the allowed difference for each sample.
struct ImageCase {
    std::string name;
    std::string entries;
    std::string data;
    std::vector<int> rgb;
    int tolerance = 0;
};

class ImageCases : public ::testing::TestWithParam<ImageCase> {};

TEST_P(ImageCases, ComeOutWithTheirPixels) {
    const ImageCase &c = GetParam();
    TestPDF pdf;
    ExpectNear(ExtractOne(pdf, pdf.Image(c.entries, c.data)), c.rgb, c.tolerance, c.name);
}

std::string RunLength(const std::string &literal) {
    // One literal run: a length byte of n - 1, then the n bytes, then 128 to end the data. For
    // example, the bytes 11 22 become 01 11 22 80.
    return std::string(1, static_cast<char>(literal.size() - 1)) + literal + std::string(1, '\x80');
}

// Traces: gray1 bytes a0 and 50 start with bits 1010 and 0101, giving white black white black and
// then the reverse; gray2 byte 1b splits into 0, 1, 2, 3, scaled to 0, 85, 170, 255; Decode [1 0]
// turns 0 and 15 into white and black; rgb16 keeps each high byte, so 8000 gives 128; indexed2
// byte 18 holds indices 0, 1, 2; indexed decode maps 0 and 14 through [15 0] to entries 15 and 1;
// the truncated image's missing row comes out black.
INSTANTIATE_TEST_SUITE_P(
    Table, ImageCases,
    ::testing::Values(
        ImageCase{"rgb8",
                  "/Width 2 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8",
                  std::string("\xff\x00\x00\x00\x80\xff", 6),
                  {255, 0, 0, 0, 128, 255}},
        ImageCase{
            "gray1",
            "/Width 4 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 1",
            std::string("\xa0\x50", 2),
            {255, 255, 255, 0, 0, 0, 255, 255, 255, 0, 0, 0, 0, 0, 0, 255, 255, 255, 0, 0, 0, 255, 255, 255}},
        ImageCase{"gray2",
                  "/Width 4 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 2",
                  std::string("\x1b", 1),
                  {0, 0, 0, 85, 85, 85, 170, 170, 170, 255, 255, 255}},
        ImageCase{"gray4 decode",
                  "/Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 4 /Decode [1 0]",
                  std::string("\x0f", 1),
                  {255, 255, 255, 0, 0, 0}},
        ImageCase{"rgb16",
                  "/Width 1 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 16",
                  std::string("\xff\xff\x80\x00\x00\x00", 6),
                  {255, 128, 0}},
        ImageCase{"ascii hex",
                  "/Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /ASCIIHexDecode",
                  "20 f0>",
                  {32, 32, 32, 240, 240, 240}},
        ImageCase{"run length",
                  "/Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /RunLengthDecode",
                  RunLength("\x11\x22"),
                  {17, 17, 17, 34, 34, 34}},
        ImageCase{"flate",
                  "/Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /FlateDecode",
                  Str(ZlibCompress(Bytes{7, 9})),
                  {7, 7, 7, 9, 9, 9}},
        ImageCase{
            "indexed2",
            "/Width 3 /Height 1 /BitsPerComponent 2 /ColorSpace [/Indexed /DeviceRGB 2 <ff000000ff000000ff>]",
            std::string("\x18", 1),
            {255, 0, 0, 0, 255, 0, 0, 0, 255}},
        ImageCase{"indexed decode",
                  "/Width 2 /Height 1 /BitsPerComponent 4 /Decode [15 0] "
                  "/ColorSpace [/Indexed /DeviceGray 15 <00112233445566778899aabbccddeeff>]",
                  std::string("\x0e", 1),
                  {255, 255, 255, 17, 17, 17}},
        ImageCase{"indexed short table",
                  "/Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace [/Indexed /DeviceRGB 255 <102030>]",
                  std::string("\x00\xc8", 2),
                  {16, 32, 48, 16, 32, 48}},
        ImageCase{"separation",
                  "/Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace [/Separation /Spot /DeviceRGB "
                  "<< /FunctionType 2 /Domain [0 1] /C0 [1 1 1] /C1 [1 0 0] /N 1 >>]",
                  std::string("\x00\xff", 2),
                  {255, 255, 255, 255, 0, 0}},
        ImageCase{"separation 1 bit",
                  "/Width 2 /Height 1 /BitsPerComponent 1 /ColorSpace [/Separation /Spot /DeviceGray "
                  "<< /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >>]",
                  std::string("\x40", 1),
                  {255, 255, 255, 0, 0, 0}},
        ImageCase{"cmyk",
                  "/Width 2 /Height 1 /ColorSpace /DeviceCMYK /BitsPerComponent 8",
                  std::string("\x00\x00\x00\x00\x00\x00\x00\xff", 8),
                  {255, 255, 255, 30, 30, 30},
                  30},
        ImageCase{"calgray",
                  "/Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace [/CalGray << /WhitePoint [0.9505 1 "
                  "1.089] /Gamma 2.2 >>]",
                  std::string("\x00\xff", 2),
                  {0, 0, 0, 255, 255, 255},
                  3},
        ImageCase{
            "calrgb",
            "/Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace [/CalRGB << /WhitePoint [0.9505 1 1.089] "
            "/Gamma [2.2 2.2 2.2] /Matrix [0.4124 0.2126 0.0193 0.3576 0.7152 0.1192 0.1805 0.0722 0.9505] "
            ">>]",
            std::string("\xff\xff\xff\x00\x00\x00", 6),
            {255, 255, 255, 0, 0, 0},
            3},
        ImageCase{"lab",
                  "/Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace [/Lab << /WhitePoint [0.9505 1 1.089] "
                  "/Range [-128 127 -128 127] >>]",
                  std::string("\xff\x80\x80\x00\x80\x80", 6),
                  {255, 255, 255, 0, 0, 0},
                  3},
        ImageCase{"truncated",
                  "/Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8",
                  std::string("\x40\x50", 2),
                  {64, 64, 64, 80, 80, 80, 0, 0, 0, 0, 0, 0}}),
    [](const ::testing::TestParamInfo<ImageCase> &info) {
        // Test names cannot hold spaces, so they become underscores.
        std::string name = info.param.name;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

TEST(PDFImageExtraction, DeviceNGoesThroughTheCalculator) {
    TestPDF pdf;
    // The program { 0 } keeps both inputs and pushes 0, giving three outputs for DeviceRGB.
    // Samples 255, 128 become 1, 0.5, 0, which is 255, 128, 0. Samples 0, 64 give 0, 64, 0.
    QPDFObjectHandle function =
        pdf.Stream("<< /FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1] >>", "{ 0 }");
    QPDFObjectHandle space = QPDFObjectHandle::parse("[/DeviceN [/A /B] /DeviceRGB null]");
    space.setArrayItem(3, function);
    QPDFObjectHandle image =
        pdf.Image("/Width 2 /Height 1 /BitsPerComponent 8", std::string("\xff\x80\x00\x40", 4));
    // The image names its colour space /Inks, which resolves only through the colour space
    // dictionary handed to ExtractOne.
    image.getDict().replaceKey("/ColorSpace", QPDFObjectHandle::newName("/Inks"));
    QPDFObjectHandle spaces = QPDFObjectHandle::newDictionary();
    spaces.replaceKey("/Inks", space);
    ExpectNear(ExtractOne(pdf, image, false, spaces), {255, 128, 0, 0, 64, 0}, 0, "devicen");
}

TEST(PDFImageExtraction, ICCBasedGoesThroughItsProfile) {
    // lcms writes the sRGB profile in two calls: the first, given no buffer, only reports the
    // size.
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(srgb, nullptr, &size);
    std::string profile(size, '\0');
    cmsSaveProfileToMem(srgb, profile.data(), &size);
    cmsCloseProfile(srgb);
    TestPDF pdf;
    QPDFObjectHandle icc = pdf.Stream("<< /N 3 >>", profile);
    QPDFObjectHandle image =
        pdf.Image("/Width 2 /Height 1 /BitsPerComponent 8", std::string("\xc8\x64\x32\x10\x20\x30", 6));
    image.getDict().replaceKey("/ColorSpace", QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{
                                                  QPDFObjectHandle::newName("/ICCBased"), icc}));
    // Through an sRGB profile the samples must stay within 2 of what was written.
    ExpectNear(ExtractOne(pdf, image), {200, 100, 50, 16, 32, 48}, 2, "icc");
}

TEST(PDFImageExtraction, JPEGAndJPEG2000GoThroughTheKitsDecoders) {
    // The expected grays come from decoding the same JPEG with libjpeg, so the extraction must
    // agree with that decoder exactly.
    const Bytes jpeg = WriteJPEGWithLibjpeg(JPEGSpec(JPEGKind::Gray, 8, 4));
    int components = 0;
    const Bytes decoded = ReadJPEGWithLibjpeg(jpeg, components);
    TestPDF pdf;
    std::vector<int> expected;
    for (uint8_t v : decoded)
        expected.insert(expected.end(), {v, v, v});
    ExpectNear(ExtractOne(pdf, pdf.Image("/Width 8 /Height 4 /ColorSpace /DeviceGray /BitsPerComponent 8 "
                                         "/Filter /DCTDecode",
                                         Str(jpeg))),
               expected, 0, "jpeg");

    // The JPX image's dictionary gives no ColorSpace or BitsPerComponent, and its lossless samples
    // must come back exactly.
    const Bytes rgb = PatternBytes(6 * 5 * 3, 7);
    TestPDF second;
    ExpectNear(ExtractOne(second,
                          second.Image("/Width 6 /Height 5 /Filter /JPXDecode", LosslessJPEG2000(rgb, 6, 5))),
               std::vector<int>(rgb.begin(), rgb.end()), 0, "jpx");
}

TEST(PDFImageExtraction, FaxImagesGoThroughTheFaxDecoder) {
    // A black box at the left of 30 white rows, as Group 4 data made by libtiff and one-dimensional
    // Group 3 data made by ImageMagick, whose Group 3 rows are always 1728 pixels wide.
    ScratchFolder folder;
    const std::string pbm = folder.File("in.pbm");
    ASSERT_EQ(RunCommandWithStatus("convert -size 40x30 xc:white -fill black -draw 'rectangle 0,0 19,29' "
                                   "-monochrome '" +
                                   pbm + "' && convert '" + pbm + "' fax:'" + folder.File("in.g3") + "'")
                  .exitCode,
              0);
    std::string boxRows;
    // Each 40-pixel row is 5 bytes: 20 one-bits followed by 20 zero-bits.
    for (int y = 0; y < 30; ++y)
        boxRows += std::string("\xff\xff\xf0\x00\x00", 5);
    const std::string g4 = Group4FaxData(boxRows, 40, 30);
    const std::string g3 = ReadFileBytes(folder.File("in.g3"));
    const auto expected = [](int width, int rows) {
        std::vector<int> rgb;
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < width; ++x)
                rgb.insert(rgb.end(), 3, x < 20 ? 0 : 255);
        return rgb;
    };
    struct FaxCase {
        const char *name;
        int width;
        std::string parameters;
        std::string data;
        int rows; // decoded rows, which are compared
    };
    // Under CCITTFaxDecode, /K -1 selects Group 4 and /K 0 one-dimensional Group 3; without
    // /Columns the width falls back to 1728.
    const FaxCase cases[] = {
        {"group 4", 40, "/Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns 40 /Rows 30 >>", g4, 30},
        {"group 3", 1728, "/Filter /CCITTFaxDecode /DecodeParms << /K 0 /Rows 30 >>", g3, 30},
        {"flate, then group 4", 40,
         "/Filter [/FlateDecode /CCITTFaxDecode] /DecodeParms [null << /K -1 /Columns 40 >>]",
         Str(ZlibCompress(Bytes(g4.begin(), g4.end()))), 30},
        // Cut short: the rows decoded before the cut are kept (the rest is zero, as for any short data).
        {"group 3 cut after 10 rows", 1728, "/Filter /CCITTFaxDecode", g3.substr(0, g3.size() / 3), 10},
    };
    for (const FaxCase &c : cases) {
        TestPDF pdf;
        std::vector<uint8_t> pixels = ExtractOne(
            pdf, pdf.Image("/Width " + std::to_string(c.width) +
                               " /Height 30 /ColorSpace /DeviceGray /BitsPerComponent 1 " + c.parameters,
                           c.data));
        // All 30 rows must be present even when the data is cut; only the first c.rows of them are
        // compared.
        ASSERT_EQ(pixels.size(), size_t{30} * static_cast<size_t>(c.width) * 3) << c.name;
        pixels.resize(static_cast<size_t>(c.rows) * static_cast<size_t>(c.width) * 3);
        ExpectNear(pixels, expected(c.width, c.rows), 0, c.name);
    }
}

TEST(PDFImageExtraction, ImageFiltersFollowedByOthersDecodeInTheirOrder) {
    // Each chain decodes to the gray samples 200 100 50 16 32 48, written as hexadecimal text that the
    // image filter carries and the ASCIIHexDecode after it reads.
    const std::string text = "C86432102030";
    const std::vector<int> gray{200, 200, 200, 100, 100, 100, 50, 50, 50, 16, 16, 16, 32, 32, 32, 48, 48, 48};
    ScratchFolder folder;

    // Group 4 fax rows whose bits are the text (black pixels are 1 there and with BlackIs1).
    const int columns = static_cast<int>(text.size()) * 8;
    // Twelve hex characters at 8 bits each make a single fax row of 96 columns.
    const std::string fax = Group4FaxData(text, static_cast<uint32_t>(columns), 1);
    const std::string faxParameters =
        "<< /K -1 /Columns " + std::to_string(columns) + " /Rows 1 /BlackIs1 true >>";

    // A lossless JPEG 2000 picture of 4 RGB pixels whose samples are the text.
    const std::string jpx = LosslessJPEG2000(Bytes(text.begin(), text.end()), 4, 1);

    // A flat JPEG of the character F (70): its 128 samples become 64 bytes of 255.
    ASSERT_EQ(RunCommandWithStatus("convert -size 16x8 xc:'rgb(70,70,70)' -colorspace Gray -quality 100 " +
                                   Quoted(folder / "flat.jpg"))
                  .exitCode,
              0);
    const std::string jpeg = ReadFileBytes(folder / "flat.jpg");

    // Width is the sample count after the last filter: six gray values from the hex text, or 64
    // from the JPEG's pairs of F characters.
    const struct {
        const char *name;
        std::string entries;
        std::string data;
        std::vector<int> rgb;
    } cases[] = {
        {"fax, then hex",
         "/Width 6 /Filter [/CCITTFaxDecode /ASCIIHexDecode] /DecodeParms [" + faxParameters + " null]", fax,
         gray},
        {"flate, fax, then hex",
         "/Width 6 /Filter [/FlateDecode /CCITTFaxDecode /ASCIIHexDecode] /DecodeParms [null " +
             faxParameters + " null]",
         Str(ZlibCompress(Bytes(fax.begin(), fax.end()))), gray},
        {"JPEG 2000, then hex", "/Width 6 /Filter [/JPXDecode /ASCIIHexDecode]", jpx, gray},
        {"JPEG, then hex", "/Width 64 /Filter [/DCTDecode /ASCIIHexDecode]", jpeg,
         std::vector<int>(64 * 3, 255)},
    };
    for (const auto &c : cases) {
        TestPDF pdf;
        ExpectNear(
            ExtractOne(
                pdf, pdf.Image(c.entries + " /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", c.data)),
            c.rgb, 0, c.name);
    }
}

TEST(PDFImageExtraction, MasksBecomeOpacity) {
    TestPDF pdf;
    // Mask [0 10 0 10 0 10] makes a pixel transparent when every component lies in 0 to 10, so 5,
    // 5, 5 gets alpha 0 and 80, 80, 80 stays opaque.
    QPDFObjectHandle colorKey = pdf.Image("/Width 2 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
                                          "/Mask [0 10 0 10 0 10]",
                                          std::string("\x05\x05\x05\x50\x50\x50", 6));
    ExpectNear(ExtractOne(pdf, colorKey, true), {5, 5, 5, 0, 80, 80, 80, 255}, 0, "color key");

    TestPDF soft;
    QPDFObjectHandle smask = soft.Image("/Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8",
                                        std::string("\xff\x40", 2));
    QPDFObjectHandle image = soft.Image("/Width 2 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8",
                                        std::string("\x10\x20\x30\x40\x50\x60", 6));
    // The soft mask's gray values, 255 and 64, become the two alphas.
    image.getDict().replaceKey("/SMask", smask);
    ExpectNear(ExtractOne(soft, image, true), {16, 32, 48, 255, 64, 80, 96, 64}, 0, "soft mask");

    TestPDF stencil;
    QPDFObjectHandle wide = stencil.Image("/Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8",
                                          std::string("\x10\x20\x30\x40", 4));
    // A 2 x 1 stencil over a 2 x 2 image. Mask byte 40 starts with bits 0 then 1, so in both rows
    // the left pixel stays opaque and the right one turns transparent.
    QPDFObjectHandle maskTwo = stencil.Image("/Width 2 /Height 1 /ImageMask true", std::string("\x40", 1));
    wide.getDict().replaceKey("/Mask", maskTwo);
    ExpectNear(ExtractOne(stencil, wide, true),
               {16, 16, 16, 255, 32, 32, 32, 0, 48, 48, 48, 255, 64, 64, 64, 0}, 0, "stencil");
}

TEST(PDFImageExtraction, InlineImagesFormsAndNamesOfEveryPage) {
    ScratchFolder folder;
    TestPDF pdf;
    QPDFObjectHandle shared =
        pdf.Image("/Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", "\x11");
    QPDFObjectHandle inner =
        pdf.Image("/Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", "\x22");
    QPDFObjectHandle form = pdf.Form({{"/Inner", inner}, {"/Again", shared}});
    form.getDict().getKey("/Resources").getKey("/XObject").replaceKey("/Self", form);
    // The first inline image is the hex text ff0000 00ff00 in RGB, red then green; the second is
    // one raw gray byte 33, which is 51.
    pdf.AddPage({{"/A", shared}, {"/F", form}},
                "q BI /W 2 /H 1 /CS /RGB /BPC 8 /F /AHx ID ff000000ff00> EI Q "
                "BI /W 1 /H 1 /CS /G /BPC 8 ID \x33 EI");
    pdf.AddPage({{"/A", shared}});
    pdf.Write(folder / "in.pdf");
    fs::create_directory(folder / "out");
    ImageConversion conversion = Conversion(folder / "in.pdf", folder / "out");
    ASSERT_TRUE(ExtractImagesFromPDF(&conversion));
    // Page 1: the shared image as the page lists it, then the form's entries in name order (the shared image
    // again, the inner one; the form listing itself ends there), then the inline images. Page 2: the shared
    // image once more.
    EXPECT_EQ(FileNames(folder / "out"),
              (std::vector<std::string>{"doc_Page1_1.png", "doc_Page1_2.png", "doc_Page1_3.png",
                                        "doc_Page1_4.png", "doc_Page1_5.png", "doc_Page2_1.png"}));
    std::vector<std::vector<uint8_t>> pixels;
    for (int i = 1; i <= 5; ++i)
        pixels.push_back(Pixels(folder / "out" / ("doc_Page1_" + std::to_string(i) + ".png")));
    EXPECT_EQ(pixels[0], (std::vector<uint8_t>{17, 17, 17}));
    EXPECT_EQ(pixels[1], (std::vector<uint8_t>{17, 17, 17}));
    EXPECT_EQ(pixels[2], (std::vector<uint8_t>{34, 34, 34}));
    EXPECT_EQ(pixels[3], (std::vector<uint8_t>{255, 0, 0, 0, 255, 0}));
    EXPECT_EQ(pixels[4], (std::vector<uint8_t>{51, 51, 51}));
    EXPECT_EQ(Pixels(folder / "out" / "doc_Page2_1.png"), (std::vector<uint8_t>{17, 17, 17}));
}

TEST(PDFImageExtraction, EveryPlaceThatListsAnImageSavesItOncePerPage) {
    // One image listed by page 1's resources, by two forms on page 1 (one of them listed twice) and by page
    // 2; a third form takes page 1's own resource dictionary as its resources, which lists nothing new.
    ScratchFolder folder;
    TestPDF pdf;
    QPDFObjectHandle image =
        pdf.Image("/Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", "\x11");
    QPDFObjectHandle first = pdf.Form({{"/I", image}});
    QPDFObjectHandle second = pdf.Form({{"/J", image}});
    // Made indirect, so the page, the borrowing form and /S all refer to this one dictionary.
    QPDFObjectHandle resources = pdf.Objects().makeIndirectObject(
        pdf.Resources({{"/I", image}, {"/F1", first}, {"/F2", second}, {"/G", first}}));
    QPDFObjectHandle borrowing = pdf.Form({});
    borrowing.getDict().replaceKey("/Resources", resources);
    // /S places the borrowing form inside the very dictionary it uses as its resources.
    resources.getKey("/XObject").replaceKey("/S", borrowing);
    pdf.AddPage({});
    pdf.AddPage({{"/I", image}});
    QPDFPageDocumentHelper(pdf.Objects())
        .getAllPages()
        .front()
        .getObjectHandle()
        .replaceKey("/Resources", resources);
    pdf.Write(folder / "in.pdf");
    fs::create_directory(folder / "out");
    ImageConversion conversion = Conversion(folder / "in.pdf", folder / "out");
    ASSERT_TRUE(ExtractImagesFromPDF(&conversion));
    // Three files for page 1: the page's /I, /I in the first form and /J in the second. /G repeats
    // the first form, and /S lists only what the page already lists.
    const std::vector<std::string> names = {"doc_Page1_1.png", "doc_Page1_2.png", "doc_Page1_3.png",
                                            "doc_Page2_1.png"};
    EXPECT_EQ(FileNames(folder / "out"), names);
    for (const std::string &name : names)
        EXPECT_EQ(Pixels(folder / "out" / name), (std::vector<uint8_t>{17, 17, 17})) << name;

    // Only page 2: its own listing.
    const fs::path second2 = folder / "page2";
    fs::create_directory(second2);
    conversion = Conversion(folder / "in.pdf", second2);
    // Range type 1 with firstPage 2 extracts that page alone here.
    conversion.options.pageRangeType = 1;
    conversion.options.firstPage = 2;
    ASSERT_TRUE(ExtractImagesFromPDF(&conversion));
    EXPECT_EQ(FileNames(second2), std::vector<std::string>{"doc_Page2_1.png"});
}

TEST(PDFImageExtraction, PDFOutputHoldsEachImageAsAOnePagePDF) {
    // Gray, RGB with a soft mask (which PDF output does not carry) and CMYK, each written as a PDF whose one
    // image keeps the samples.
    ScratchFolder folder;
    TestPDF pdf;
    QPDFObjectHandle masked =
        pdf.Image("/Width 1 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8", "\x01\x02\x03");
    masked.getDict().replaceKey(
        "/SMask", pdf.Image("/Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", "\x40"));
    pdf.AddPage(
        {{"/A", pdf.Image("/Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", "\x11\x22")},
         {"/B", masked},
         {"/C",
          pdf.Image("/Width 1 /Height 1 /ColorSpace /DeviceCMYK /BitsPerComponent 8", "\x0a\x14\x1e\x28")}});
    pdf.Write(folder / "in.pdf");
    fs::create_directory(folder / "out");
    // Format 8 writes each image as its own PDF.
    ImageConversion conversion = Conversion(folder / "in.pdf", folder / "out", 8);
    ASSERT_TRUE(ExtractImagesFromPDF(&conversion));
    EXPECT_EQ(FileNames(folder / "out"),
              (std::vector<std::string>{"doc_Page1_1.pdf", "doc_Page1_2.pdf", "doc_Page1_3.pdf"}));
    const struct {
        const char *name;
        const char *space;
        std::string samples;
    } cases[] = {
        {"doc_Page1_1.pdf", "/DeviceGray", "\x11\x22"},
        {"doc_Page1_2.pdf", "/DeviceRGB", "\x01\x02\x03"},
        {"doc_Page1_3.pdf", "/DeviceCMYK", "\x0a\x14\x1e\x28"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = (folder / "out" / c.name).string();
        // qpdf must accept each file, and pdfimages must list one image after its two header
        // lines, with no soft mask. Object 5 must name the colour space and hold the samples once
        // its filters are removed.
        const ToolResult check = RunCommandWithStatus("qpdf --check '" + file + "' 2>&1");
        EXPECT_EQ(check.exitCode, 0) << check.output;
        const std::string list = RunCommand("pdfimages -list '" + file + "'");
        EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), 3) << list;
        EXPECT_EQ(list.find("smask"), std::string::npos) << list;
        EXPECT_NE(RunCommand("qpdf --show-object=5 '" + file + "'").find(c.space), std::string::npos);
        EXPECT_EQ(RunCommand("qpdf --show-object=5 --filtered-stream-data '" + file + "'"), c.samples);
    }
}

TEST(PDFImageExtraction, ImagesTakeTheirNamesOnlyOnceWholeReplacingOldFiles) {
    ScratchFolder folder;
    TestPDF pdf;
    pdf.AddPage({{"/A", pdf.Image("/Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", "\x11")},
                 {"/B", pdf.Image("/Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", "\x22")}},
                "");
    pdf.Write(folder / "in.pdf");
    fs::create_directory(folder / "out");
    // A stale file already holds the first output name; the first image must replace it.
    std::ofstream(folder / "out" / "doc_Page1_1.png") << "old";
    FolderCreations created(folder / "out");
    ImageConversion conversion = Conversion(folder / "in.pdf", folder / "out");
    ASSERT_TRUE(ExtractImagesFromPDF(&conversion));
    EXPECT_EQ(created.Visible(), std::vector<std::string>{});
    EXPECT_EQ(FileNames(folder / "out"), (std::vector<std::string>{"doc_Page1_1.png", "doc_Page1_2.png"}));
    EXPECT_EQ(Pixels(folder / "out" / "doc_Page1_1.png"), (std::vector<uint8_t>{17, 17, 17}));
    EXPECT_EQ(Pixels(folder / "out" / "doc_Page1_2.png"), (std::vector<uint8_t>{34, 34, 34}));
}

TEST(PDFImageExtraction, PageRangePasswordProgressAndCancel) {
    ScratchFolder folder;
    TestPDF pdf;
    for (int i = 0; i < 3; ++i)
        pdf.AddPage({{"/I", pdf.Image("/Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8",
                                      std::string(1, static_cast<char>(i)))}});
    // Written with the password secret, so no password and a wrong one must both fail and write
    // nothing.
    pdf.Write(folder / "locked.pdf", "secret");
    fs::create_directory(folder / "out");
    ImageConversion conversion = Conversion(folder / "locked.pdf", folder / "out", 10);
    EXPECT_FALSE(ExtractImagesFromPDF(&conversion));
    conversion.options.password = "wrong";
    EXPECT_FALSE(ExtractImagesFromPDF(&conversion));
    EXPECT_TRUE(FileNames(folder / "out").empty());

    // Progress records every page reported; cancellation is requested once cancelAfter pages have
    // been reported.
    struct Observer : ProgressTarget {
        bool IsConversionCancelled() override { return pages.size() >= cancelAfter; }
        static void Progress(ProgressTarget *target, int64_t page) {
            static_cast<Observer *>(target)->pages.push_back(page);
        }
        std::vector<int64_t> pages;
        size_t cancelAfter = 100;
    } observer;
    conversion.options.password = "secret";
    // A range of 2 to 9 on a three-page document reports and writes only pages 2 and 3, as TIFF
    // for format 10.
    conversion.options.pageRangeType = 2;
    conversion.options.firstPage = 2;
    conversion.options.lastPage = 9;
    conversion.progressCallback = {&observer, Observer::Progress};
    EXPECT_TRUE(ExtractImagesFromPDF(&conversion));
    EXPECT_EQ(observer.pages, (std::vector<int64_t>{2, 3}));
    EXPECT_EQ(FileNames(folder / "out"), (std::vector<std::string>{"doc_Page2_1.tiff", "doc_Page3_1.tiff"}));

    fs::remove_all(folder / "out");
    fs::create_directory(folder / "out");
    observer.pages.clear();
    // Cancelling after the first report still returns true, with only page 1's image written.
    observer.cancelAfter = 1;
    conversion.options.pageRangeType = 0;
    EXPECT_TRUE(ExtractImagesFromPDF(&conversion));
    EXPECT_EQ(FileNames(folder / "out"), (std::vector<std::string>{"doc_Page1_1.tiff"}));
}

TEST(PDFImageExtraction, HostileDocumentsSkipWhatCannotBeMade) {
    ScratchFolder folder;
    TestPDF pdf;
    // A tint transform whose copy chain grows the stack to 2048 entries, as in the calculator's
    // overflow case.
    QPDFObjectHandle runaway =
        pdf.Stream("<< /FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1] >>",
                   "{ 1 1 copy 2 copy 4 copy 8 copy 16 copy 32 copy 64 copy 128 copy 256 copy "
                   "512 copy 1024 copy }");
    QPDFObjectHandle separation = QPDFObjectHandle::parse("[/Separation /S /DeviceRGB null]");
    separation.setArrayItem(3, runaway);
    QPDFObjectHandle bad = pdf.Image("/Width 1 /Height 1 /BitsPerComponent 8", "\x01");
    bad.getDict().replaceKey("/ColorSpace", separation);
    // Forms nested beyond the limit, the image at the bottom.
    QPDFObjectHandle deep =
        pdf.Image("/Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", "\x02");
    QPDFObjectHandle chain = deep;
    // kPDFFormMaxNesting + 4 forms, each listing the previous one as /X.
    for (int i = 0; i < kPDFFormMaxNesting + 4; ++i)
        chain = pdf.Form({{"/X", chain}});
    // A flate bomb: a million zeros for a 2 x 2 image.
    QPDFObjectHandle bomb =
        pdf.Image("/Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /FlateDecode",
                  Str(ZlibCompress(Bytes(1 << 20, 0))));
    pdf.AddPage(
        {{"/A", pdf.Image("/Width 100000 /Height 100000 /ColorSpace /DeviceRGB /BitsPerComponent 8", "x")},
         {"/B", bad},
         {"/C", chain},
         {"/D", bomb},
         {"/E", pdf.Image("/Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", "\x09")}});
    pdf.Write(folder / "hostile.pdf");
    fs::create_directory(folder / "out");
    ImageConversion conversion = Conversion(folder / "hostile.pdf", folder / "out");
    // A base name holding a path separator; the expected names show the slash turned into an
    // underscore, so the files stay in out.
    conversion.baseName = "../escape";
    EXPECT_TRUE(ExtractImagesFromPDF(&conversion));
    // Only two files come out: the flate bomb, cut to its 2 x 2 = 4 zero samples, and /E. The
    // oversized image, the overflowing Separation and the deep chain are skipped without failing
    // the run.
    EXPECT_EQ(FileNames(folder / "out"),
              (std::vector<std::string>{".._escape_Page1_1.png", ".._escape_Page1_2.png"}));
    EXPECT_EQ(Pixels(folder / "out" / ".._escape_Page1_1.png"),
              (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Pixels(folder / "out" / ".._escape_Page1_2.png"), (std::vector<uint8_t>{9, 9, 9}));
    EXPECT_FALSE(fs::exists(folder / "escape_Page1_1.png"));

    // Called directly, the deep chain and the bad colour space throw the codes that the full run
    // above went on past.
    PDFImageExtractionContext context;
    InitPDFImageExtractionContext(context);
    try {
        ScanFormXObject(context, chain, 0);
        FAIL() << "no code";
    } catch (const XException &e) {
        EXPECT_EQ(e.code, kPDFFormNestingTooDeep);
    }
    PDFExtractedImage image;
    try {
        CreateImageFromXObject(context, bad.getDict(), bad, false, image);
        FAIL() << "no code";
    } catch (const XException &e) {
        EXPECT_EQ(e.code, kPostScriptStackOverflow);
    }
}

TEST(PDFImageExtractionContext, ResetClearsLikeInit) {
    PDFImageExtractionContext context;
    // Fields are moved off their initial values so the reset has something to undo; afterwards
    // succeeded is 1 and the rest are empty or null.
    context.imageCounter = 7;
    context.baseName = "old";
    context.password = "secret";
    context.succeeded = 0;
    context.imageNamePrefix = "old_Page1_";
    context.pageColorSpaces = QPDFObjectHandle::newDictionary();
    context.objects = std::make_shared<QPDF>();
    ResetPDFImageExtractionContext(context);
    EXPECT_EQ(context.imageCounter, 0);
    EXPECT_EQ(context.baseName, "");
    EXPECT_FALSE(context.password.has_value());
    EXPECT_EQ(context.succeeded, 1);
    EXPECT_EQ(context.imageNamePrefix, "");
    EXPECT_FALSE(context.pageColorSpaces.isInitialized());
    EXPECT_EQ(context.objects, nullptr);
}

TEST(PDFImageExtractionContext, OpenByURLAndRelease) {
    ScratchFolder folder;
    TestPDF pdf;
    pdf.AddPage({});
    pdf.AddPage({});
    pdf.Write(folder / "two.pdf");
    std::string bytes;
    {
        std::ifstream in(folder / "two.pdf", std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // Sixteen bytes of a real PDF and a text file give two sources that exist but must not open.
    std::ofstream(folder / "cut.pdf", std::ios::binary) << bytes.substr(0, 16);
    std::ofstream(folder / "text.pdf", std::ios::binary) << "not a PDF at all\n";

    PDFImageExtractionContext context;
    InitPDFImageExtractionContext(context);
    ASSERT_TRUE(OpenPDFImageExtractionSource(context, folder / "two.pdf"));
    ASSERT_NE(context.pdfDocument, nullptr);
    EXPECT_EQ(context.pdfDocument->PageCount(), 2);
    EXPECT_EQ(context.sourceURL, folder / "two.pdf");

    for (const char *name : {"missing.pdf", "cut.pdf", "text.pdf"}) {
        PDFImageExtractionContext failed;
        InitPDFImageExtractionContext(failed);
        EXPECT_FALSE(OpenPDFImageExtractionSource(failed, folder / name)) << name;
        EXPECT_EQ(failed.pdfDocument, nullptr) << name;
    }

    // Release drops the document and the objects, and deletes a temporary source.
    context.objects = std::make_shared<QPDF>();
    context.pageColorSpaces = QPDFObjectHandle::newDictionary();
    // With sourceIsTemporary set, release deletes the source file; cut.pdf, which was never
    // opened, must remain.
    context.sourceIsTemporary = 1;
    ReleasePDFImageExtractionContext(context);
    EXPECT_EQ(context.pdfDocument, nullptr);
    EXPECT_EQ(context.objects, nullptr);
    EXPECT_FALSE(context.pageColorSpaces.isInitialized());
    EXPECT_FALSE(fs::exists(folder / "two.pdf"));
    EXPECT_TRUE(fs::exists(folder / "cut.pdf"));
}

TEST(PDFImageExtraction, SharedFormsAndFunctionsAreWalkedOnce) {
    // Forms that each list the next one twice, 31 deep (2^31 paths to the image), and a tint transform of
    // 16 stitching levels that each list the next one four times (4^16 paths): each form is walked and
    // each function read once, and the image comes out with its colour, once per place that lists it (the
    // last form lists it under two names).
    ScratchFolder folder;
    const struct {
        const char *name;
        std::string pdf;
        std::vector<int> rgb;
        std::vector<std::string> files;
    } cases[] = {
        {"forms.pdf", FormDAGPDF(31, 2), {128, 128, 128}, {"doc_Page1_1.png", "doc_Page1_2.png"}},
        {"functions.pdf", FunctionDAGPDF(16, 4), {128, 64, 0}, {"doc_Page1_1.png"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(folder / c.name, std::ios::binary) << c.pdf;
        const fs::path out = folder / (std::string(c.name) + ".out");
        fs::create_directory(out);
        ImageConversion conversion = Conversion(folder / c.name, out);
        EXPECT_TRUE(ExtractImagesFromPDF(&conversion));
        ASSERT_EQ(FileNames(out), c.files);
        for (const std::string &file : c.files) {
            const std::vector<uint8_t> pixels = Pixels(out / file);
            ASSERT_EQ(pixels.size(), 8u * 8 * 3);
            ExpectNear({pixels[0], pixels[1], pixels[2]}, c.rgb, 1, c.name);
        }
    }
}

TEST(PDFImageExtraction, PredictorRowsBeyondTheImageAreRefusedBeforeDecoding) {
    // An 8 x 8 gray image whose predictor asks for rows of 2^31 - 1 columns of 1000 colours is skipped
    // before anything is decoded; the same image with its own row size comes out.
    ScratchFolder folder;
    for (const bool hostile : {true, false}) {
        const fs::path pdf = folder / (hostile ? "hostile.pdf" : "plain.pdf");
        std::ofstream(pdf, std::ios::binary)
            << PredictorImagePDF(hostile ? 2147483647 : 8, hostile ? 1000 : 1);
        const fs::path out = folder / (hostile ? "hostile" : "plain");
        fs::create_directory(out);
        ImageConversion conversion = Conversion(pdf, out);
        EXPECT_TRUE(ExtractImagesFromPDF(&conversion));
        // The run succeeds in both cases; only the number of files differs.
        EXPECT_EQ(FileNames(out).size(), hostile ? 0u : 1u);
    }
}

} // namespace
