// What the kit's programs must never do, whatever they are given: replace a source with their output (also
// through a link), report success for output they could not write whole (a full disk), or print something
// that is not a file.
#include "FileBytes.h"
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

// Every file of the folder with its bytes.
std::vector<std::pair<std::string, std::string>> FolderBytes(const fs::path &folder) {
    std::vector<std::pair<std::string, std::string>> files;
    for (const std::string &name : FileNames(folder))
        files.emplace_back(name, fs::is_symlink(folder / name)
                                     ? "link to " + fs::read_symlink(folder / name).string()
                                     : ReadFileBytes(folder / name));
    return files;
}

void MakeImage(const fs::path &path, const std::string &spec = "-size 40x30 xc:red") {
    ASSERT_EQ(RunCommandWithStatus("convert " + spec + " " + Quoted(path)).exitCode, 0) << path;
}

} // namespace

TEST(KitHarnessSafety, NoProgramWritesOverItsSourceByAnyName) {
    ScratchFolder folder;
    MakeImage(folder / "in.png");
    MakeImage(folder / "in.webp");
    fs::create_symlink("in.png", folder / "link.png");
    fs::create_symlink("in.webp", folder / "link.webp");
    std::vector<std::string> commands = {
        std::string(FOLIVO_CONVERT_IMAGE) + " --format 4 in.png in.png",
        std::string(FOLIVO_CONVERT_IMAGE) + " --format 4 in.png link.png",
        std::string(FOLIVO_CONVERT_IMAGE) + " --format 10 in.webp in.webp",
        std::string(FOLIVO_WEBP_ENCODER) + " -q 80 in.png -o in.png",
        std::string(FOLIVO_WEBP_ENCODER) + " -q 80 in.png -o link.png",
        std::string(FOLIVO_WEBP_DECODER) + " in.webp -o in.webp",
        std::string(FOLIVO_WEBP_DECODER) + " in.webp -o link.webp",
    };
#ifdef FOLIVO_TO_PDF
    commands.push_back(std::string(FOLIVO_TO_PDF) + " --images --single in.png in.png");
    commands.push_back(std::string(FOLIVO_TO_PDF) + " --images --single link.png in.png");
    commands.push_back(std::string(FOLIVO_TO_PDF) + " --mixed --single in.png in.png");
#endif
    const auto before = FolderBytes(folder.Path());
    for (const std::string &command : commands) {
        SCOPED_TRACE(command);
        const ToolResult run =
            RunCommandWithStatus("cd " + Quoted(folder.Path()) + " && " + command + " 2>/dev/null");
        EXPECT_NE(run.exitCode, 0) << run.output;
        EXPECT_EQ(FolderBytes(folder.Path()), before);
    }
}

#ifdef FOLIVO_TO_PDF
TEST(KitHarnessSafety, AFullDiskFailsTheWriteAndLeavesTheEarlierPDF) {
    ScratchFolder folder;
    MakeImage(folder / "photo.png", "-size 300x200 gradient:red-blue");
    MakeImage(folder / "small.png");
    const std::string toPDF = std::string(FOLIVO_TO_PDF) + " --images --single ";
    ASSERT_EQ(RunCommandWithStatus(toPDF + Quoted(folder / "full.pdf") + " " + Quoted(folder / "photo.png"))
                  .exitCode,
              0);
    ASSERT_EQ(RunCommandWithStatus(toPDF + Quoted(folder / "out.pdf") + " " + Quoted(folder / "small.png"))
                  .exitCode,
              0);
    const std::string earlier = ReadFileBytes(folder / "out.pdf");
    const uintmax_t size = fs::file_size(folder / "full.pdf");
    // Files may not grow past one byte short of the whole PDF, as on a disk that fills up just then; the
    // limit makes writes fail with EFBIG once SIGXFSZ is ignored.
    for (const uintmax_t limit : {size - 1, size / 2, uintmax_t{0}}) {
        SCOPED_TRACE(limit);
        const ToolResult run = RunCommandWithStatus(
            "trap '' XFSZ; exec prlimit --fsize=" + std::to_string(limit) + " " + toPDF +
            Quoted(folder / "out.pdf") + " " + Quoted(folder / "photo.png") + " 2>/dev/null");
        EXPECT_EQ(run.exitCode, 1) << run.output;
        EXPECT_NE(run.output.find("result=failed"), std::string::npos) << run.output;
        EXPECT_EQ(ReadFileBytes(folder / "out.pdf"), earlier);
        EXPECT_EQ(FileNames(folder.Path()),
                  (std::vector<std::string>{"full.pdf", "out.pdf", "photo.png", "small.png"}));
    }
}

TEST(KitHarnessSafety, AWebPageThatIsAFolderIsRefused) {
    ScratchFolder folder;
    fs::create_directories(folder / "site.html");
    WriteFileBytes(folder / "site.html" / "listed-name.txt", "x");
    fs::create_directories(folder / "out");
    const ToolResult run =
        RunCommandWithStatus(std::string(FOLIVO_TO_PDF) + " --html " + Quoted(folder / "out") + " " +
                             Quoted(folder / "site.html") + " 2>/dev/null");
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_TRUE(FileNames(folder / "out").empty());
}
#endif

TEST(KitHarnessSafety, ImagesThatCouldNotBeWrittenFailTheExtraction) {
    ScratchFolder folder;
    const fs::path pdf = folder / "images.pdf";
    ASSERT_EQ(RunCommandWithStatus(std::string(FOLIVO_MAKE_IMAGE_DOCUMENT) + " " + Quoted(pdf)).exitCode, 0);
    // A folder below a regular file cannot be made or written, even by root.
    WriteFileBytes(folder / "plain", "a file");
    const ToolResult run = RunCommandWithStatus(std::string(FOLIVO_PDF_IMAGES) + " " + Quoted(pdf) + " " +
                                                Quoted(folder / "plain" / "out"));
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("images=0 result=failed"), std::string::npos) << run.output;
}
