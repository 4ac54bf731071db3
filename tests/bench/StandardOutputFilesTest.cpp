// A program of bench/ given standard output as its output file writes the file alone there, whether standard
// output is a file or a pipe: what it prints (messages, the result line) goes to standard error.
#include "FileBytes.h"
#include "PDFTools.h"
#include "ScratchFolder.h"
#include "ShellCommand.h"
#include "XPSHarnessFixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string Quoted(const fs::path &path) {
    return "'" + path.string() + "'";
}

enum class Kind { PDF, JPEG, SameAsReference };

struct Case {
    // The command line with OUT where the output file is named.
    std::string command;
    Kind kind;
    // What the program prints, now on standard error.
    std::string printed;
};

// `command` with every OUT replaced by `output`.
std::string WithOutput(std::string command, const std::string &output) {
    for (size_t at = command.find("OUT"); at != std::string::npos;
         at = command.find("OUT", at + output.size()))
        command.replace(at, 3, output);
    return command;
}

} // namespace

TEST(StandardOutputFiles, StandardOutputCarriesTheFileAlone) {
    ScratchFolder folder;
    const std::string bench = std::string(FOLIVO_BENCH_DIR) + "/";
    WriteNoisePackage(folder / "in.xps", 1);
    ASSERT_EQ(RunCommandWithStatus("convert -size 40x30 xc:red " + Quoted(folder / "in.png")).exitCode, 0);
    WriteFileBytes(folder / "in.txt", "Some words\non two lines\n");
    std::vector<Case> cases = {
        {bench + "convert_image in.png OUT", Kind::JPEG, "result=ok "},
        {bench + "font_cache_memory --rounds 1 in.xps OUT", Kind::PDF, "conversions rss_kb\n0 "},
        {bench + "make_named_document 10 OUT", Kind::SameAsReference, "elements=10 names=10\n"},
        {bench + "make_long_path_document geometry 1 OUT", Kind::SameAsReference, "kind=geometry pages=1\n"},
        {bench + "make_image_document OUT", Kind::PDF, ""},
        {bench + "xps_convert in.xps OUT", Kind::PDF, "pages=1 result=ok "},
    };
#ifdef FOLIVO_TO_PDF
    cases.push_back({bench + "to_pdf --images --single OUT in.png", Kind::PDF, "result=ok "});
    cases.push_back({bench + "to_pdf --text --single OUT in.txt", Kind::PDF, "result=ok "});
#endif
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        std::string reference;
        if (c.kind == Kind::SameAsReference) {
            ASSERT_EQ(RunCommandWithStatus("cd " + Quoted(folder.Path()) + " && " +
                                           WithOutput(c.command, "reference") + " > /dev/null")
                          .exitCode,
                      0);
            reference = ReadFileBytes(folder / "reference");
            fs::remove(folder / "reference");
        }
        const std::string command = WithOutput(c.command, "/dev/stdout");
        for (const std::string &destination : {std::string(" > out"), std::string(" | cat > out")}) {
            SCOPED_TRACE(destination);
            const ToolResult run = RunCommandWithStatus("cd " + Quoted(folder.Path()) + " && " + command +
                                                        " 2> stderr.txt" + destination);
            EXPECT_EQ(run.exitCode, 0);
            const std::string bytes = ReadFileBytes(folder / "out");
            const std::string errors = ReadFileBytes(folder / "stderr.txt");
            EXPECT_NE(errors.find(c.printed), std::string::npos) << errors;
            switch (c.kind) {
            case Kind::PDF:
                EXPECT_TRUE(bytes.starts_with("%PDF-"));
                EXPECT_TRUE(bytes.ends_with("%%EOF\n"))
                    << bytes.substr(bytes.size() > 80 ? bytes.size() - 80 : 0);
                EXPECT_TRUE(QpdfCheckIsClean(folder.File("out")));
                break;
            case Kind::JPEG:
                EXPECT_TRUE(bytes.starts_with("\xFF\xD8"));
                EXPECT_TRUE(bytes.ends_with("\xFF\xD9"))
                    << bytes.substr(bytes.size() > 80 ? bytes.size() - 80 : 0);
                EXPECT_EQ(RunCommand("identify -format '%m %wx%h' " + Quoted(folder / "out")), "JPEG 40x30");
                break;
            case Kind::SameAsReference:
                EXPECT_EQ(bytes.size(), reference.size());
                EXPECT_TRUE(bytes == reference);
                break;
            }
            fs::remove(folder / "out");
            fs::remove(folder / "stderr.txt");
        }
        EXPECT_EQ(FileNames(folder.Path()), (std::vector<std::string>{"in.png", "in.txt", "in.xps"}));
    }
}
