/*
 * Checks CreateRedrawnPDFData, which takes an opened KitPDFDocument and returns the bytes of a new
 * PDF or nothing. A three-page fixture built with qpdf has a plain page, a rotated page whose crop
 * box is smaller than its media box, and a page whose crop box is empty. The output must keep each
 * page's visible size with the rotation applied, pass qpdf's check, keep extractable text and
 * render page 2 like the input. A second test shows a password-locked document gives nothing until
 * it is unlocked.
 */
#include "pdfwrite/RedrawnPDF.h"
#include "PDFTools.h"
#include "kit/KitPDFDocument.h"
#include "pdftoimages/PDFImageFixtures.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

using namespace PDFImageFixtures;

// Three pages: a plain one; one turned by 90 degrees whose crop box is smaller than its media box; one
// whose crop box has no area, which shows its media box.
void WriteThreePages(const fs::path &path, const char *userPassword = nullptr) {
    TestPDF pdf;
    QPDF &objects = pdf.Objects();
    // One font object is shared by all pages, and each page names it /F1 in its own resources.
    const QPDFObjectHandle font = objects.makeIndirectObject(
        QPDFObjectHandle::parse("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"));
    const struct {
        const char *boxes;
        const char *content;
    } pages[] = {
        {"/MediaBox [0 0 200 100]", "BT /F1 24 Tf 20 40 Td (Alpha) Tj ET"},
        {"/MediaBox [0 0 300 200] /CropBox [50 50 250 150] /Rotate 90",
         "1 0 0 rg 50 50 100 100 re f 0 g BT /F1 24 Tf 60 100 Td (Beta) Tj ET"},
        {"/MediaBox [0 0 150 120] /CropBox [10 10 10 60]", "BT /F1 24 Tf 10 60 Td (Gamma) Tj ET"},
    };
    for (const auto &page : pages) {
        QPDFObjectHandle dictionary = objects.makeIndirectObject(
            QPDFObjectHandle::parse(std::string("<< /Type /Page ") + page.boxes + " >>"));
        QPDFObjectHandle fonts = QPDFObjectHandle::newDictionary();
        fonts.replaceKey("/F1", font);
        QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
        resources.replaceKey("/Font", fonts);
        dictionary.replaceKey("/Resources", resources);
        dictionary.replaceKey("/Contents", objects.newStream(page.content));
        // With false as the second argument, qpdf appends the page, so pages keep the array's
        // order.
        QPDFPageDocumentHelper(objects).addPage(dictionary, false);
    }
    pdf.Write(path, userPassword);
}

} // namespace

TEST(RedrawnPDF, EveryPageIsDrawnAsItIsSeenIntoANewPDF) {
    ScratchFolder folder;
    WriteThreePages(folder / "in.pdf");
    const std::shared_ptr<KitPDFDocument> document = KitPDFDocument::Open(folder / "in.pdf");
    ASSERT_TRUE(document);
    const std::optional<std::vector<uint8_t>> data = CreateRedrawnPDFData(*document);
    ASSERT_TRUE(data);
    const fs::path out = folder / "out.pdf";
    std::ofstream(out, std::ios::binary)
        .write(reinterpret_cast<const char *>(data->data()), static_cast<std::streamsize>(data->size()));
    EXPECT_TRUE(QpdfCheckIsClean(out.string()));
    // Page 2's crop box is 200 x 100 and turned by 90 degrees, so it must come out as an unrotated
    // 100 x 200 page. Page 3's empty crop box leaves its full 150 x 120 media box.
    const std::string info = RunCommand("pdfinfo -f 1 -l 3 " + Quoted(out));
    for (const char *line :
         {"Pages:           3", "Page    1 size:  200 x 100 pts", "Page    2 size:  100 x 200 pts",
          "Page    3 size:  150 x 120 pts", "Page    2 rot:   0"})
        EXPECT_NE(info.find(line), std::string::npos) << line << "\n" << info;
    // Still text, not a picture of it (spaces left out: the substitute for the unembedded font is drawn
    // with its own glyph widths).
    std::string text = RunCommand("pdftotext " + Quoted(out) + " -");
    std::erase(text, ' ');
    for (const char *word : {"Alpha", "Beta", "Gamma"})
        EXPECT_NE(text.find(word), std::string::npos) << word << "\n" << text;
    // The turned page looks as it did.
    for (const char *name : {"in", "out"})
        ASSERT_EQ(RunCommandWithStatus("pdftoppm -cropbox -r 36 -f 2 -l 2 -png " +
                                       Quoted(folder / (std::string(name) + ".pdf")) + " " +
                                       Quoted(folder / name))
                      .exitCode,
                  0);
    // compare prints the number of differing pixels on stderr, hence 2>&1. null: discards the
    // difference image, and pixels within 20% count as equal.
    EXPECT_EQ(RunCommand("compare -metric AE -fuzz 20% " + Quoted(folder / "in-2.png") + " " +
                         Quoted(folder / "out-2.png") + " null: 2>&1"),
              "0");
}

TEST(RedrawnPDF, IsNothingWhileTheDocumentIsLocked) {
    ScratchFolder folder;
    WriteThreePages(folder / "locked.pdf", "secret");
    const std::shared_ptr<KitPDFDocument> document = KitPDFDocument::Open(folder / "locked.pdf");
    ASSERT_TRUE(document);
    ASSERT_TRUE(document->IsLocked());
    // While locked, the document yields no data. After Unlock, the same object yields bytes that
    // start with the PDF header.
    EXPECT_FALSE(CreateRedrawnPDFData(*document));
    ASSERT_TRUE(document->Unlock("secret"));
    const std::optional<std::vector<uint8_t>> data = CreateRedrawnPDFData(*document);
    ASSERT_TRUE(data);
    EXPECT_EQ(std::string(data->begin(), data->begin() + 5), "%PDF-");
}
