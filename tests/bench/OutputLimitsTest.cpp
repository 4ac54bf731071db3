// Outputs the system refuses: a file-size limit (ulimit -f) and a read-only mount. The programs of bench/
// fail saying the real cause, and what was there stays.
#include "FileBytes.h"
#include "ScratchFolder.h"
#include "ShellCommand.h"
#include "SmallFileSystem.h"
#include "XPSHarnessFixtures.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string Quoted(const fs::path &path) {
    return "'" + path.string() + "'";
}

struct Case {
    // The command line, run in the folder; OUT names the output.
    std::string command;
    // The output is a folder (the kit's page images, text documents and extracted images).
    bool folder;
    // The program prints a result line.
    bool resultLine;
};

std::vector<Case> Cases() {
    const std::string bench = std::string(FOLIVO_BENCH_DIR) + "/";
    std::vector<Case> cases = {
        {bench + "xps_convert in.xps OUT", false, true},
        {bench + "convert_image --format 7 in.png OUT", false, true},
        {bench + "pdf_to_images in.pdf OUT", true, true},
        {bench + "pdf_images --format 7 in.pdf OUT", true, true},
        {bench + "make_named_document 200 OUT", false, false},
        {bench + "make_long_path_document geometry 1 OUT", false, false},
        {bench + "make_image_document OUT", false, false},
    };
#ifdef FOLIVO_TO_PDF
    cases.push_back({bench + "to_pdf --images --single OUT in.png", false, true});
    cases.push_back({bench + "to_pdf --text --single OUT in.txt", false, true});
#endif
    return cases;
}

std::string WithOutput(std::string command, const std::string &output) {
    return command.replace(command.find("OUT"), 3, output);
}

// The inputs of the cases, in `folder`.
void WriteInputs(const fs::path &folder) {
    WriteNoisePackage(folder / "in.xps", 1);
    ASSERT_EQ(
        RunCommandWithStatus("convert -size 300x200 gradient:red-blue " + Quoted(folder / "in.png")).exitCode,
        0);
    WriteFileBytes(folder / "in.txt", "Some words\non two lines\n");
    // A page drawing an image.
    ASSERT_EQ(RunCommandWithStatus("cd " + Quoted(folder) + " && " + FOLIVO_XPS_CONVERT +
                                   " in.xps in.pdf > /dev/null")
                  .exitCode,
              0);
}

struct ShellRun {
    int exitCode;
    std::string out;
    std::string err;
};

ShellRun RunIn(const fs::path &folder, const ScratchFolder &logs, const std::string &command) {
    const ToolResult result =
        RunCommandWithStatus("cd " + Quoted(folder) + " && ( " + command + " ) > " +
                             Quoted(logs / "out.txt") + " 2> " + Quoted(logs / "err.txt"));
    return {result.exitCode, ReadFileBytes(logs / "out.txt"), ReadFileBytes(logs / "err.txt")};
}

} // namespace

TEST(OutputLimits, AFileSizeLimitFailsTheRunSayingSo) {
    ScratchFolder folder;
    ScratchFolder logs;
    WriteInputs(folder.Path());
    for (const Case &c : Cases()) {
        SCOPED_TRACE(c.command);
        // An earlier file of the output's name, or an earlier file in the output folder.
        const fs::path earlier = c.folder ? folder / "out" / "earlier.txt" : folder / "out";
        fs::create_directories(earlier.parent_path());
        WriteFileBytes(earlier, "earlier");
        const std::vector<std::string> names = FileNames(folder.Path());
        // Files may not grow past 1 KiB: the messages fit, no output does. The process is not ended by
        // SIGXFSZ.
        const ShellRun run =
            RunIn(folder.Path(), logs, "ulimit -f 1 && exec " + WithOutput(c.command, "out"));
        EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
        EXPECT_NE(run.err.find("File too large"), std::string::npos) << run.err;
        if (c.resultLine) {
            EXPECT_NE(run.out.find("result=failed "), std::string::npos) << run.out;
        }
        EXPECT_EQ(ReadFileBytes(earlier), "earlier");
        EXPECT_EQ(FileNames(folder.Path()), names);
        if (c.folder) {
            EXPECT_EQ(FileNames(folder / "out"), std::vector<std::string>{"earlier.txt"});
        }
        fs::remove_all(folder / "out");
    }
}

TEST(OutputLimits, AReadOnlyMountIsNamedForAnExistingFileAndANewName) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a file system needs root";
    ScratchFolder folder;
    ScratchFolder logs;
    WriteInputs(folder.Path());
    SmallFileSystem disk("1m");
    if (!disk.Mounted())
        GTEST_SKIP() << "no tmpfs could be mounted";
    WriteFileBytes(disk.Path() / "existing", "earlier");
    fs::create_directory(disk.Path() / "folder");
    ASSERT_TRUE(disk.MakeReadOnly());
    std::vector<Case> cases = Cases();
    cases.push_back({std::string(FOLIVO_BENCH_DIR) + "/cairo_paths OUT", false, true});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        const std::vector<std::string> outputs =
            c.folder ? std::vector<std::string>{(disk.Path() / "folder").string()}
                     : std::vector<std::string>{(disk.Path() / "existing").string(),
                                                (disk.Path() / "new").string()};
        for (const std::string &output : outputs) {
            SCOPED_TRACE(output);
            const ShellRun run = RunIn(folder.Path(), logs, WithOutput(c.command, Quoted(output)));
            EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
            EXPECT_NE(run.err.find("Read-only file system"), std::string::npos) << run.err;
            EXPECT_EQ(run.err.find("Permission denied"), std::string::npos) << run.err;
            EXPECT_EQ(ReadFileBytes(disk.Path() / "existing"), "earlier");
            EXPECT_EQ(FileNames(disk.Path()), (std::vector<std::string>{"existing", "folder"}));
        }
    }
}
