#include "FileBytes.h"
#include "HandWrittenPDF.h"
#include "ScratchFolder.h"
#include "ShellCommand.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string Quoted(const fs::path &path) {
    return "'" + path.string() + "'";
}

} // namespace

TEST(PDFToImagesHarness, PrintsThePagesInTheFilesWritten) {
    // The second page has no area, so gives no image; the earlier file in the folder is not counted.
    ScratchFolder folder;
    // A square each (text would bring in fontconfig, whose caches outlive the program).
    const std::string square = "0 0 1 rg 72 72 100 100 re f";
    WriteFileBytes(
        folder / "pages.pdf",
        HandWrittenPDF({{612, 792, square}, {300, 0, square}, {612, 792, square}, {612, 792, square}}));
    struct Case {
        std::string format;
        std::vector<std::string> files;
        // Pages in each file.
        std::string pagesInFile;
    };
    const Case cases[] = {
        {"23", {"earlier.txt", "pages.tiff"}, "3"},
        {"7", {"earlier.txt", "pages-1.png", "pages-3.png", "pages-4.png"}, "1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.format);
        const fs::path out = folder / ("out" + c.format);
        fs::create_directory(out);
        WriteFileBytes(out / "earlier.txt", "earlier");
        const ToolResult run = RunCommandWithStatus(
            std::string(FOLIVO_PDF_TO_IMAGES) + " --format " + c.format + " --resolution 20 " +
            Quoted(folder / "pages.pdf") + " " + Quoted(out) + " | tail -n 1");
        EXPECT_TRUE(
            std::regex_match(run.output, std::regex("pages=3 result=ok wall_ms=\\d+ peak_rss_kb=\\d+\n")))
            << run.output;
        EXPECT_EQ(FileNames(out), c.files);
        EXPECT_EQ(ReadFileBytes(out / "earlier.txt"), "earlier");
        EXPECT_EQ(RunCommand("identify " + Quoted(out / c.files[1]) + " | wc -l"), c.pagesInFile + "\n");
    }
}
