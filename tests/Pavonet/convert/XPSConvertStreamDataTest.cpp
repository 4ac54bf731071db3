// Conversions of documents whose image pixels, titles or information spell PDF syntax: what they hold
// never decides whether the PDF is written, nor what it shows.
#include "ConversionFixtures.h"
#include "FileBytes.h"
#include "ImageFixtures.h"
#include "PDFTools.h"
#include "ScopedEnvironment.h"
#include "XPSPackageBuilder.h"
#include "XPSPackageMarkup.h"
#include "convert/XPSConvert.h"
#include "pdf/XCairoPDFFile.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cairo.h>
#include <chrono>
#include <string>
#include <thread>
#include <utility>

using namespace ConversionFixtures;

namespace {

constexpr uint32_t kWidth = 96;
constexpr uint32_t kHeight = 64;

// The package of one page drawing the RGB image whose pixels are `rgb`, one image pixel per unit, with the
// given structure and core properties parts (none when empty); the page is the link target "target".
void WriteImagePackage(const std::string &path, const Bytes &rgb, std::string_view structure = {},
                       std::string_view coreProperties = {}) {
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
    fixed.pages.emplace_back(XPSPackageBuilder::FixedPage(XPSFlavor::XPS, content),
                             std::vector<std::string>{"target"});
    if (!structure.empty())
        fixed.documentStructure = std::string(structure);
    document.coreProperties = coreProperties;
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

// Where the stream's end is spelled in the pixels: raw (at once), and in a zlib stored block (after the zlib
// header and the block's header, 7 bytes).
constexpr std::pair<size_t, size_t> kPlacements[] = {{600, 0}, {1500, 7}};

// The pixels with the end of their stream spelled at each placement.
Bytes WithSpelledStreamEnds(Bytes rgb, int lengthObject) {
    for (const auto &[offset, shift] : kPlacements) {
        const std::string forged = ForgedStreamEnd(offset + shift, lengthObject);
        std::copy(forged.begin(), forged.end(), rgb.begin() + static_cast<std::ptrdiff_t>(offset));
    }
    return rgb;
}

// Converts `name`.xps of the folder into `name`.pdf, through the page-description road when asked; the
// warnings the conversion printed (that road also prints its drawing's save counts).
std::string Convert(const ScratchFolder &folder, const std::string &name, bool pageDescription) {
    XPStoPDFConversionSettings settings =
        Settings(folder.File(name + ".xps"), folder.File(name + ".pdf"), kXPSConvertToPDF);
    settings.useCoreGraphicsPDF = pageDescription;
    testing::internal::CaptureStdout();
    const bool converted = ConvertXPSFile(&settings, nullptr);
    const std::string printed = testing::internal::GetCapturedStdout();
    if (!converted)
        return "conversion failed; printed: " + printed;
    std::string warnings;
    for (size_t line = 0; line < printed.size();) {
        const size_t end = std::min(printed.find('\n', line), printed.size() - 1) + 1;
        if (printed.compare(line, 9, "warning: ") == 0)
            warnings += printed.substr(line, end - line);
        line = end;
    }
    return warnings;
}

// Converts the image of `rgb` without any text as "plain" through the PDF road or the page-description road:
// the object number of its stream's length; 0 when it did not convert quietly or has none.
int PlainImageLengthObject(const ScratchFolder &folder, const Bytes &rgb, bool pageDescription) {
    WriteImagePackage(folder.File("plain.xps"), rgb);
    if (!Convert(folder, "plain", pageDescription).empty())
        return 0;
    return ImageLengthObject(ReadFileBytes(folder.File("plain.pdf")));
}

// Converts an image whose pixels spell the end of its stream, through the PDF road or the page-description
// road: the PDF is whole, shows the pixels as given, and says nothing but (where the writer follows cairo)
// that the writer could not follow cairo's bytes.
void ExpectSpelledStreamEndsComeOutWhole(bool pageDescription) {
    // As the program entries have it: cairo leaves its streams to the writer where it can.
    ScopedEnvironment debug("CAIRO_DEBUG_PDF",
                            XCairoPDFFile::WriterKnowsCairo(cairo_version()) ? "1" : nullptr);
    ScratchFolder folder;
    Bytes rgb = PatternBytes(kWidth * kHeight * 3, 39);

    // The same image without the text first: its stream's length object, and pixels that come out as given.
    const int lengthObject = PlainImageLengthObject(folder, rgb, pageDescription);
    ASSERT_GT(lengthObject, 0);
    ASSERT_EQ(ExtractedPixels(folder, folder.File("plain.pdf")), std::string(rgb.begin(), rgb.end()));
    std::filesystem::remove(folder.File("image-000.ppm"));

    rgb = WithSpelledStreamEnds(rgb, lengthObject);
    WriteImagePackage(folder.File("in.xps"), rgb);
    const std::string printed = Convert(folder, "in", pageDescription);
    // cairo's image data does spell its end where the text says.
    const std::string data = ImageStreamData(ReadFileBytes(folder.File("in.pdf")));
    EXPECT_TRUE(std::any_of(std::begin(kPlacements), std::end(kPlacements), [&](const auto &placement) {
        const std::string forged = ForgedStreamEnd(placement.first + placement.second, lengthObject);
        return data.compare(placement.first + placement.second, forged.size(), forged) == 0;
    }));
    // Where the writer follows cairo, a warning says that it could not here, what it expected and where.
    if (XCairoPDFFile::WriterFollowsCairo()) {
        EXPECT_TRUE(printed.starts_with("warning: the PDF writer could not follow cairo's output (expected "))
            << printed;
        EXPECT_NE(printed.find(" of cairo's output); the document is converted again with cairo's bytes as "
                               "written\n"),
                  std::string::npos)
            << printed;
        EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
    } else {
        EXPECT_EQ(printed, "");
    }
    EXPECT_TRUE(QpdfCheckIsClean(folder.File("in.pdf")));
    EXPECT_TRUE(EveryStreamIsFlateDecoded(folder.File("in.pdf")));
    EXPECT_NE(RunTool("pdfinfo", folder.File("in.pdf")).output.find("Pages:           1\n"),
              std::string::npos);
    EXPECT_EQ(ExtractedPixels(folder, folder.File("in.pdf")), std::string(rgb.begin(), rgb.end()));
}

} // namespace

TEST(ConvertXPSFile, ImagePixelsThatSpellTheEndOfTheirStreamComeOutWhole) {
    ExpectSpelledStreamEndsComeOutWhole(false);
}

// Where the writer cannot follow cairo and the document is converted again, a pipe, or a file given open as
// a descriptor (as a shell gives "| reader", ">> log" or "3<> file"), still gets one whole PDF: the
// destination is opened once and written once, as it was opened.
TEST(ConvertXPSFile, APipeOrAnOpenFileGetsOneWholePDFWhenTheWriterConvertsAgain) {
    ScopedEnvironment debug("CAIRO_DEBUG_PDF",
                            XCairoPDFFile::WriterKnowsCairo(cairo_version()) ? "1" : nullptr);
    ScratchFolder folder;
    Bytes rgb = PatternBytes(kWidth * kHeight * 3, 39);
    const int lengthObject = PlainImageLengthObject(folder, rgb, false);
    ASSERT_GT(lengthObject, 0);
    rgb = WithSpelledStreamEnds(rgb, lengthObject);
    WriteImagePackage(folder.File("in.xps"), rgb);

    // What a reader got, as the only PDF it got: whole, one page, the pixels as given; converted again (where
    // the writer follows cairo) after one warning.
    const auto expectWholePDF = [&](const std::string &bytes, const std::string &printed) {
        if (XCairoPDFFile::WriterFollowsCairo()) {
            EXPECT_TRUE(printed.starts_with("warning: the PDF writer could not follow cairo's output ("))
                << printed;
        }
        EXPECT_LE(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
        WriteFileBytes(folder.File("got.pdf"), bytes);
        EXPECT_TRUE(QpdfCheckIsClean(folder.File("got.pdf")));
        EXPECT_EQ(bytes.find("%PDF-"), 0u);
        EXPECT_EQ(bytes.find("%PDF-", 1), std::string::npos);
        EXPECT_NE(RunTool("pdfinfo", folder.File("got.pdf")).output.find("Pages:           1\n"),
                  std::string::npos);
        EXPECT_EQ(ExtractedPixels(folder, folder.File("got.pdf")), std::string(rgb.begin(), rgb.end()));
        std::filesystem::remove(folder.File("image-000.ppm"));
    };

    // A pipe with a reader waiting.
    ASSERT_EQ(::mkfifo(folder.File("pipe.pdf").c_str(), 0600), 0);
    XPStoPDFConversionSettings settings =
        Settings(folder.File("in.xps"), folder.File("pipe.pdf"), kXPSConvertToPDF);
    bool converted = false;
    std::string printed;
    const std::string piped = ReadPipeWhile(folder.File("pipe.pdf"), [&] {
        testing::internal::CaptureStdout();
        converted = ConvertXPSFile(&settings, nullptr);
        printed = testing::internal::GetCapturedStdout();
    });
    EXPECT_TRUE(converted) << printed;
    expectWholePDF(piped, printed);

    // Files given open: to append to a log, and to write over from the start.
    struct Case {
        const char *name;
        int flags;
        std::string before;
    };
    const Case cases[] = {{"append", O_WRONLY | O_APPEND, "log line\n"},
                          {"read and write", O_RDWR, std::string(200000, 'o')}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WriteFileBytes(folder.File("out.pdf"), c.before);
        const int fd = ::open(folder.File("out.pdf").c_str(), c.flags | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        settings.destinationURL = "/dev/fd/" + std::to_string(fd);
        testing::internal::CaptureStdout();
        converted = ConvertXPSFile(&settings, nullptr);
        printed = testing::internal::GetCapturedStdout();
        ::close(fd);
        EXPECT_TRUE(converted) << printed;
        const std::string written = ReadFileBytes(folder.File("out.pdf"));
        const std::string kept = c.flags & O_APPEND ? c.before : "";
        ASSERT_TRUE(written.starts_with(kept));
        expectWholePDF(written.substr(kept.size()), printed);
    }
}

namespace {

// The PDF is whole, its information holds `info` and its outline every text of TextsThatSpellPDFSyntax
// as a title, in order, each leading to the first page.
void ExpectTextsKept(const std::string &pdf, const nlohmann::json &info) {
    EXPECT_TRUE(QpdfCheckIsClean(pdf));
    QpdfView view(pdf);
    for (const auto &[key, value] : info.items())
        EXPECT_EQ(view.Info().value(key, nlohmann::json()), value) << key;
    const std::vector<std::string> &texts = TextsThatSpellPDFSyntax();
    const nlohmann::json &items = view.Outlines();
    ASSERT_EQ(items.size(), texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(items[i].at("title"), texts[i]);
        EXPECT_EQ(items[i].at("destpageposfrom1"), 1) << texts[i];
    }
}

} // namespace

// Outline titles and core properties that spell PDF syntax are kept exactly, where cairo's bytes go through
// the writer and where they pass through (the writer's fallback, forced by pixels that spell the end of
// their stream). The page-description road, which writes neither outline nor information, converts the
// same documents whole.
TEST(ConvertXPSFile, TitlesAndInformationThatSpellPDFSyntaxAreKeptExactly) {
    // As the program entries have it.
    ScopedEnvironment debug("CAIRO_DEBUG_PDF",
                            XCairoPDFFile::WriterKnowsCairo(cairo_version()) ? "1" : nullptr);
    const std::vector<std::string> &texts = TextsThatSpellPDFSyntax();
    std::string entries;
    for (const std::string &text : texts)
        entries += "<OutlineEntry OutlineLevel=\"1\" OutlineTarget=\"doc.fdoc#target\" Description=\"" +
                   XMLEscaped(text) + "\"/>";
    const std::string structure = DocumentStructureMarkup(entries);
    constexpr std::pair<const char *, const char *> kProperties[] = {{"dc:title", "/Title"},
                                                                     {"dc:subject", "/Subject"},
                                                                     {"cp:keywords", "/Keywords"},
                                                                     {"dc:creator", "/Creator"}};
    ScratchFolder folder;
    const Bytes rgb = PatternBytes(kWidth * kHeight * 3, 39);
    // Each text is an outline title in every document, and a property of one of them.
    for (size_t first = 0; first < texts.size(); first += std::size(kProperties)) {
        SCOPED_TRACE(texts[first]);
        std::string core;
        nlohmann::json info = nlohmann::json::object();
        for (size_t k = 0; k < std::size(kProperties) && first + k < texts.size(); ++k) {
            const auto [element, key] = kProperties[k];
            core += std::string("<") + element + ">" + XMLEscaped(texts[first + k]) + "</" + element + ">";
            info[key] = "u:" + texts[first + k];
        }
        const std::string properties = CorePropertiesMarkup(core);
        WriteImagePackage(folder.File("plain.xps"), rgb, structure, properties);
        ASSERT_EQ(Convert(folder, "plain", false), "");
        ExpectTextsKept(folder.File("plain.pdf"), info);
        const int lengthObject = ImageLengthObject(ReadFileBytes(folder.File("plain.pdf")));
        EXPECT_EQ(Convert(folder, "plain", true), "");
        EXPECT_TRUE(QpdfCheckIsClean(folder.File("plain.pdf")));
        // Where the writer does not follow cairo, cairo's bytes passed through already.
        if (!XCairoPDFFile::WriterFollowsCairo())
            continue;
        WriteImagePackage(folder.File("forged.xps"), WithSpelledStreamEnds(rgb, lengthObject), structure,
                          properties);
        const std::string printed = Convert(folder, "forged", false);
        EXPECT_TRUE(printed.starts_with("warning: the PDF writer could not follow cairo's output ("))
            << printed;
        EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
        ExpectTextsKept(folder.File("forged.pdf"), info);
    }
}
