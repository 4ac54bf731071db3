#include "FileBytes.h"
#include "ScratchFolder.h"
#include "ShellCommand.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string Quoted(const fs::path &path) {
    return "'" + path.string() + "'";
}

TEST(PDFImagesHarness, PrintsTheImagesWrittenAndTheResult) {
    ScratchFolder folder;
    const fs::path pdf = folder / "images.pdf";
    ASSERT_EQ(RunCommandWithStatus(std::string(FOLIVO_MAKE_IMAGE_DOCUMENT) + " " + Quoted(pdf)).exitCode, 0);
    // A file of another name stays and is not counted; one of an image's name is replaced, as the kit does,
    // and its permissions pass to the image.
    fs::create_directory(folder / "out");
    WriteFileBytes(folder / "out" / "earlier.txt", "earlier");
    WriteFileBytes(folder / "out" / "images_Page3_5.tiff", "earlier");
    fs::permissions(folder / "out" / "images_Page3_5.tiff", fs::perms::owner_read | fs::perms::owner_write);
    const ToolResult run = RunCommandWithStatus(std::string(FOLIVO_PDF_IMAGES) + " --format 10 --range 2 3 " +
                                                Quoted(pdf) + " " + Quoted(folder / "out"));
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(
        std::regex_match(run.output, std::regex("images=10 result=ok wall_ms=\\d+ peak_rss_kb=\\d+\n")))
        << run.output;
    EXPECT_EQ(FileNames(folder / "out").size(), 11u);
    EXPECT_EQ(ReadFileBytes(folder / "out" / "earlier.txt"), "earlier");
    EXPECT_EQ(RunCommandWithStatus("identify " + Quoted(folder / "out" / "images_Page3_5.tiff")).exitCode, 0);
    EXPECT_EQ(fs::status(folder / "out" / "images_Page3_5.tiff").permissions(),
              fs::perms::owner_read | fs::perms::owner_write);

    const ToolResult missing = RunCommandWithStatus(
        std::string(FOLIVO_PDF_IMAGES) + " " + Quoted(folder / "none.pdf") + " " + Quoted(folder / "out"));
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.output.find("result=failed"), std::string::npos) << missing.output;
    EXPECT_EQ(
        RunCommandWithStatus(std::string(FOLIVO_PDF_IMAGES) + " --frobnicate " + Quoted(pdf) + " x").exitCode,
        2);
}

} // namespace
