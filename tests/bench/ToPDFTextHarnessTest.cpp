#include "FileBytes.h"
#include "ScratchFolder.h"
#include "ShellCommand.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#ifdef FOLIVO_TO_PDF

namespace {

namespace fs = std::filesystem;

std::string Quoted(const fs::path &path) {
    return "'" + path.string() + "'";
}

ToolResult RunToPDF(const std::string &arguments) {
    return RunCommandWithStatus(std::string(FOLIVO_TO_PDF) + " " + arguments + " 2>/dev/null");
}

TEST(ToPDFTextHarness, ConvertsOnTheGivenPaperAndPrintsTheResult) {
    ScratchFolder folder;
    WriteFileBytes(folder / "a.txt", "First\n");
    WriteFileBytes(folder / "b.txt", "Second\n");
    const ToolResult run = RunToPDF("--text --single --paper 595 842 --margins 36 36 36 36 --landscape " +
                                    Quoted(folder / "all.pdf") + " " + Quoted(folder / "a.txt") + " " +
                                    Quoted(folder / "b.txt"));
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(std::regex_match(run.output, std::regex("result=ok wall_ms=\\d+ peak_rss_kb=\\d+\n")))
        << run.output;
    const std::string info = RunCommandWithStatus("pdfinfo " + Quoted(folder / "all.pdf")).output;
    EXPECT_NE(info.find("Pages:           2"), std::string::npos) << info;
    EXPECT_NE(info.find("842 x 595 pts"), std::string::npos) << info;

    const ToolResult missing =
        RunToPDF("--text " + Quoted(folder.Path()) + " " + Quoted(folder / "none.txt"));
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.output.find("result=failed"), std::string::npos) << missing.output;
    EXPECT_EQ(
        RunToPDF("--text --paper 595 " + Quoted(folder.Path()) + " " + Quoted(folder / "a.txt")).exitCode, 2);
    EXPECT_EQ(RunToPDF("--frobnicate " + Quoted(folder.Path()) + " " + Quoted(folder / "a.txt")).exitCode, 2);
    EXPECT_EQ(RunToPDF("--text " + Quoted(folder.Path())).exitCode, 2);
}

TEST(ToPDFTextHarness, LaysTextOutWithoutQtRefusingItsTimers) {
    // Long enough for the layout to go in steps, each of which starts a timer.
    ScratchFolder folder;
    std::string text;
    for (int line = 0; line < 300; ++line)
        text += "Line " + std::to_string(line) + " of a document of several pages\n";
    WriteFileBytes(folder / "long.txt", text);
    for (const char *mode : {"--text", "--mixed"}) {
        SCOPED_TRACE(mode);
        fs::remove(folder / "long.pdf");
        const ToolResult run = RunCommandWithStatus(
            std::string(FOLIVO_TO_PDF) + " " + mode + " --single " + Quoted(folder / "long.pdf") + " " +
            Quoted(folder / "long.txt") + " 2> " + Quoted(folder / "stderr.txt"));
        EXPECT_EQ(run.exitCode, 0) << run.output;
        const std::string errors = ReadFileBytes(folder / "stderr.txt");
        EXPECT_EQ(errors.find("QBasicTimer"), std::string::npos) << errors.substr(0, 400);
        // Several pages, however the fonts of the system measure the lines.
        EXPECT_GT(std::stoi(RunCommand("qpdf --show-npages " + Quoted(folder / "long.pdf"))), 1);
    }
}

TEST(ToPDFTextHarness, WritesAFolderOfFilesUnderFreeNames) {
    ScratchFolder folder;
    WriteFileBytes(folder / "a.txt", "First\n");
    fs::create_directory(folder / "out");
    WriteFileBytes(folder / "out" / "a.pdf", "earlier");
    const ToolResult run = RunToPDF("--text " + Quoted(folder / "out") + " " + Quoted(folder / "a.txt"));
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(FileNames(folder / "out"), (std::vector<std::string>{"a 1.pdf", "a.pdf"}));
    EXPECT_EQ(ReadFileBytes(folder / "out" / "a.pdf"), "earlier");
    EXPECT_EQ(RunCommand("qpdf --show-npages " + Quoted(folder / "out" / "a 1.pdf")), "1\n");
}

} // namespace

#endif
