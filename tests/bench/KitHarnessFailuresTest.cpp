// A failed run of the kit's harnesses says why on standard error, and its result line says "failed".
#include "FileBytes.h"
#include "HandWrittenPDF.h"
#include "ScratchFolder.h"
#include "ShellCommand.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string Quoted(const fs::path &path) {
    return "'" + path.string() + "'";
}

} // namespace

TEST(KitHarnessFailures, EachFailureNamesItsCause) {
    ScratchFolder folder;
    WriteFileBytes(folder / "text.pdf",
                   HandWrittenPDF({{612, 792, "BT /F1 12 Tf 72 720 Td (Some text) Tj ET"}}));
    WriteFileBytes(folder / "empty.pdf", HandWrittenPDF({{612, 792, ""}}));
    // Drawn without text, which would bring in fontconfig, whose caches outlive the program.
    WriteFileBytes(folder / "square.pdf", HandWrittenPDF({{612, 792, "72 72 100 100 re f"}}));
    WriteFileBytes(folder / "plain.pdf", "not a PDF at all");
    WriteFileBytes(folder / "plain.png", "not an image at all");
    ASSERT_EQ(RunCommandWithStatus("qpdf --encrypt user owner 256 -- " + Quoted(folder / "text.pdf") + " " +
                                   Quoted(folder / "locked.pdf"))
                  .exitCode,
              0);
    ASSERT_EQ(RunCommandWithStatus("convert -size 40x30 xc:red " + Quoted(folder / "red.png")).exitCode, 0);
    fs::create_directory(folder / "out");
    const std::string missing = (folder / "missing").string();
    struct Case {
        std::string command;
        // What standard error says.
        std::string cause;
    };
    std::vector<Case> cases = {
        {std::string(FOLIVO_PDF_TO_IMAGES) + " " + missing + ".pdf out",
         "pdf_to_images: cannot read " + missing + ".pdf: No such file or directory\n"},
        {std::string(FOLIVO_PDF_TO_IMAGES) + " plain.pdf out",
         "pdf_to_images: plain.pdf is not a PDF that can be read\n"},
        {std::string(FOLIVO_PDF_TO_IMAGES) + " locked.pdf out",
         "pdf_to_images: locked.pdf is encrypted and no password was given\n"},
        {std::string(FOLIVO_PDF_TO_IMAGES) + " square.pdf " + missing,
         "pdf_to_images: cannot write into " + missing + ": No such file or directory\n"},
        {std::string(FOLIVO_PDF_IMAGES) + " --password wrong locked.pdf out",
         "pdf_images: the password given does not unlock locked.pdf\n"},
        {std::string(FOLIVO_PDF_IMAGES) + " square.pdf plain.png",
         "pdf_images: cannot write into plain.png: Not a directory\n"},
        {std::string(FOLIVO_PDF_TO_TEXT) + " --format 1 plain.pdf out",
         "pdf_to_text: plain.pdf is not a PDF that can be read\n"},
        {std::string(FOLIVO_PDF_TO_TEXT) + " --format 1 --password wrong locked.pdf out",
         "pdf_to_text: the password given does not unlock locked.pdf\n"},
        {std::string(FOLIVO_PDF_TO_TEXT) + " --format 1 empty.pdf out",
         "pdf_to_text: no text of empty.pdf could be written into out\n"},
        {std::string(FOLIVO_PDF_TO_TEXT) + " --format 1 text.pdf " + missing,
         "pdf_to_text: cannot write into " + missing + ": No such file or directory\n"},
        {std::string(FOLIVO_CONVERT_IMAGE) + " " + missing + ".png out/red.jpg",
         "convert_image: cannot read " + missing + ".png: No such file or directory\n"},
        {std::string(FOLIVO_CONVERT_IMAGE) + " plain.png out/red.jpg",
         "convert_image: plain.png could not be converted\n"},
        {std::string(FOLIVO_CONVERT_IMAGE) + " red.png " + missing + "/red.jpg",
         "convert_image: cannot write " + missing + "/red.jpg: No such file or directory\n"},
        {std::string(FOLIVO_CONVERT_IMAGE) + " red.png red.png",
         "convert_image: cannot write red.png: it is the input file\n"},
    };
#ifdef FOLIVO_TO_PDF
    cases.push_back({std::string(FOLIVO_TO_PDF) + " --images --single out/all.pdf " + missing + ".png",
                     "to_pdf: cannot read " + missing + ".png: No such file or directory\n"});
    cases.push_back({std::string(FOLIVO_TO_PDF) + " --images " + missing + " red.png",
                     "to_pdf: cannot write into " + missing + ": No such file or directory\n"});
    cases.push_back({std::string(FOLIVO_TO_PDF) + " --images --single red.png red.png",
                     "to_pdf: cannot write red.png: it is one of the inputs\n"});
#endif
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        const ToolResult run = RunCommandWithStatus("cd " + Quoted(folder.Path()) + " && " + c.command +
                                                    " 2> " + Quoted(folder / "stderr.txt"));
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.output.find("result=failed "), std::string::npos) << run.output;
        const std::string errors = ReadFileBytes(folder / "stderr.txt");
        EXPECT_NE(errors.find(c.cause), std::string::npos) << errors;
        EXPECT_TRUE(FileNames(folder / "out").empty());
    }
}
