// Conversions of images whose pixels spell PDF syntax: what the pixels hold never decides whether the
// PDF is written, nor what it shows.
#include "ConversionFixtures.h"
#include "FileBytes.h"
#include "ImageFixtures.h"
#include "PDFTools.h"
#include "ScopedEnvironment.h"
#include "XPSPackageBuilder.h"
#include "convert/XPSConvert.h"
#include "pdf/XCairoPDFFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cairo.h>
#include <string>

using namespace ConversionFixtures;

namespace {

constexpr uint32_t kWidth = 96;
constexpr uint32_t kHeight = 64;

// The package of one page drawing the RGB image whose pixels are `rgb`, one image pixel per unit.
void WriteImagePackage(const std::string &path, const Bytes &rgb) {
    Bytes rows;
    for (uint32_t y = 0; y < kHeight; ++y) {
        rows.push_back(0);
        rows.insert(rows.end(), rgb.begin() + y * kWidth * 3, rgb.begin() + (y + 1) * kWidth * 3);
    }
    const Bytes png = SimplePNG(kWidth, kHeight, 8, 2, rows);
    const std::string w = std::to_string(kWidth);
    const std::string h = std::to_string(kHeight);
    const std::string content =
        "<Path Data=\"M 0,0 L " + w + ",0 " + w + "," + h + " 0," + h +
        " Z\"><Path.Fill><ImageBrush ImageSource=\"/Resources/image.png\" Viewbox=\"0,0," + w + "," + h +
        "\" ViewboxUnits=\"Absolute\" Viewport=\"0,0," + w + "," + h +
        "\" ViewportUnits=\"Absolute\"/></Path.Fill></Path>";
    XPSDocumentParts document;
    XPSFixedDocumentParts &fixed = document.documents.emplace_back();
    fixed.pages.emplace_back(XPSPackageBuilder::FixedPage(XPSFlavor::XPS, content));
    document.resources = {{"/Resources/image.png", std::string(png.begin(), png.end())}};
    XPSPackageBuilder::Package(document).WriteTo(path);
}

// The pixels of the only image of the PDF, as pdfimages writes them (PPM).
std::string ExtractedPixels(const ScratchFolder &folder, const std::string &pdf) {
    const ToolResult run =
        RunCommandWithStatus("pdfimages '" + pdf + "' '" + folder.File("image") + "' 2>&1");
    if (run.exitCode != 0)
        return "pdfimages failed: " + run.output;
    const std::string text = ReadFileBytes(folder.File("image-000.ppm"));
    const std::string header = "P6\n" + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n255\n";
    return text.starts_with(header) ? text.substr(header.size()) : "unexpected PPM header";
}

// The object number of the length of the image's stream in a PDF cairo wrote.
int ImageLengthObject(const std::string &pdf) {
    const size_t image = pdf.find("/Subtype /Image");
    const size_t length = image == std::string::npos ? image : pdf.rfind("/Length ", image);
    return length == std::string::npos ? 0 : std::stoi(pdf.substr(length + 8));
}

// The data of the image's stream as the PDF's first revision holds it (cairo's bytes, where cairo filtered
// the stream or the writer could not follow them).
std::string ImageStreamData(const std::string &pdf) {
    const size_t image = pdf.find("/Subtype /Image");
    const size_t stream = image == std::string::npos ? image : pdf.find("stream\n", image);
    return stream == std::string::npos ? std::string() : pdf.substr(stream + 7);
}

// Text that reads, in cairo's output, as the end of the stream that holds it at `at` (from the start of
// the stream's data), with its length object `lengthObject`, followed by bytes no PDF continues with.
std::string ForgedStreamEnd(size_t at, int lengthObject) {
    return "\nendstream\nendobj\n" + std::to_string(lengthObject) + " 0 obj\n   " + std::to_string(at) +
           "\nendobj\nQ";
}

} // namespace

TEST(ConvertXPSFile, ImagePixelsThatSpellTheEndOfTheirStreamComeOutWhole) {
    // As the program entries have it: cairo leaves its streams to the writer where it can.
    ScopedEnvironment debug("CAIRO_DEBUG_PDF",
                            XCairoPDFFile::WriterKnowsCairo(cairo_version()) ? "1" : nullptr);
    ScratchFolder folder;
    Bytes rgb = PatternBytes(kWidth * kHeight * 3, 39);

    // The same image without the text first: its stream's length object, and pixels that come out as given.
    WriteImagePackage(folder.File("plain.xps"), rgb);
    XPStoPDFConversionSettings plain =
        Settings(folder.File("plain.xps"), folder.File("plain.pdf"), kXPSConvertToPDF);
    ASSERT_TRUE(ConvertXPSFile(&plain, nullptr));
    const int lengthObject = ImageLengthObject(ReadFileBytes(folder.File("plain.pdf")));
    ASSERT_GT(lengthObject, 0);
    ASSERT_EQ(ExtractedPixels(folder, folder.File("plain.pdf")), std::string(rgb.begin(), rgb.end()));

    // The stream's end spelled where the data is kept as it is: raw (at once), and in a zlib stored block
    // (after the zlib header and the block's header, 7 bytes).
    const std::pair<size_t, size_t> placements[] = {{600, 0}, {1500, 7}};
    for (const auto &[offset, shift] : placements) {
        const std::string forged = ForgedStreamEnd(offset + shift, lengthObject);
        std::copy(forged.begin(), forged.end(), rgb.begin() + static_cast<std::ptrdiff_t>(offset));
    }
    WriteImagePackage(folder.File("in.xps"), rgb);
    XPStoPDFConversionSettings settings =
        Settings(folder.File("in.xps"), folder.File("out.pdf"), kXPSConvertToPDF);
    ASSERT_TRUE(ConvertXPSFile(&settings, nullptr));
    // cairo's image data does spell its end where the text says.
    const std::string data = ImageStreamData(ReadFileBytes(folder.File("out.pdf")));
    EXPECT_TRUE(std::any_of(std::begin(placements), std::end(placements), [&](const auto &placement) {
        const std::string forged = ForgedStreamEnd(placement.first + placement.second, lengthObject);
        return data.compare(placement.first + placement.second, forged.size(), forged) == 0;
    }));
    EXPECT_TRUE(QpdfCheckIsClean(folder.File("out.pdf")));
    EXPECT_NE(RunTool("pdfinfo", folder.File("out.pdf")).output.find("Pages:           1\n"),
              std::string::npos);
    std::filesystem::remove(folder.File("image-000.ppm"));
    EXPECT_EQ(ExtractedPixels(folder, folder.File("out.pdf")), std::string(rgb.begin(), rgb.end()));
}
