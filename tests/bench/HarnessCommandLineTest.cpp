// Every program of bench/ answers --help with its usage on standard output (status 0) and a wrong argument
// with its usage on standard error (status 2), before any work, any file written or any display needed.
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

// Every program of bench/, each with a command line it must refuse.
struct Program {
    std::string name;
    std::string wrong;
};

std::vector<Program> Programs() {
    std::vector<Program> programs = {
        {"cairo_paths", "out.pdf extra.pdf"},
        {"convert_image", "--no-such-option in.png out.jpg"},
        {"crowded_folder", "--no-such-option"},
        {"font_cache_memory", "--rounds 0 in.xps out.pdf"},
        {"geometry_parse", "extra"},
        {"hostile_kit", "--no-such-option"},
        {"image_paint", "--no-such-option"},
        {"make_hostile_documents", "--no-such-option"},
        {"make_image_document", "--no-such-option"},
        {"make_long_path_document", "circles 1 out.xps"},
        {"make_named_document", "--no-such-option 5 out.xps"},
        {"make_path_document", "--no-such-option"},
        {"make_scan_document", "--no-such-option"},
        {"mutate_image_readers", "--no-such-option"},
        {"pdf_images", "--no-such-option in.pdf out"},
        {"pdf_to_images", "--no-such-option in.pdf out"},
        {"pdf_to_text", "--format 1 --no-such-option in.pdf out"},
        {"raster_paths", "--no-such-option"},
        {"xps_convert", "--no-such-option in.xps out.pdf"},
        {"xps_render", "--no-such-option in.xps out"},
        {"zip_read", "--no-such-option"},
    };
#ifdef FOLIVO_TO_PDF
    programs.push_back({"to_pdf", "--images --no-such-option out.pdf in.png"});
#endif
#ifdef FOLIVO_APP_BENCHMARKS
    programs.push_back({"app_big_outline", "--no-such-option 1"});
    programs.push_back({"app_collections", "--no-such-option"});
    programs.push_back({"app_first_open", "--no-such-option 1 in.xps"});
    programs.push_back({"app_page_view", "--no-such-option"});
    programs.push_back({"app_pointer_moves", "--no-such-option"});
    programs.push_back({"app_sidebar", "--no-such-option"});
#endif
    return programs;
}

struct ProgramRun {
    int exitCode;
    std::string out;
    std::string err;
};

// Runs `command` in `folder` without a display, its standard output and error kept in `logs`; its own
// output files are left in `folder`.
ProgramRun RunWithoutDisplay(const fs::path &folder, const ScratchFolder &logs, const std::string &command) {
    const ToolResult result = RunCommandWithStatus(
        "cd " + Quoted(folder) + " && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " + command +
        " > " + Quoted(logs / "stdout.txt") + " 2> " + Quoted(logs / "stderr.txt"));
    return {result.exitCode, ReadFileBytes(logs / "stdout.txt"), ReadFileBytes(logs / "stderr.txt")};
}

} // namespace

TEST(HarnessCommandLine, HelpAndAWrongArgumentGiveTheUsage) {
    ScratchFolder logs;
    for (const Program &program : Programs()) {
        SCOPED_TRACE(program.name);
        const std::string path = std::string(FOLIVO_BENCH_DIR) + "/" + program.name;
        ScratchFolder folder;
        const std::string usage = "usage: " + program.name;

        const ProgramRun help = RunWithoutDisplay(folder.Path(), logs, path + " --help");
        EXPECT_EQ(help.exitCode, 0) << help.err;
        EXPECT_TRUE(help.out.starts_with(usage)) << help.out;
        EXPECT_TRUE(help.out.ends_with("\n")) << help.out;
        EXPECT_TRUE(help.err.empty()) << help.err;

        const ProgramRun wrong = RunWithoutDisplay(folder.Path(), logs, path + " " + program.wrong);
        EXPECT_EQ(wrong.exitCode, 2) << wrong.err;
        EXPECT_TRUE(wrong.out.empty()) << wrong.out;
        EXPECT_TRUE(wrong.err.starts_with(usage)) << wrong.err;
        // Neither wrote anything: no file named "--help", no output made.
        EXPECT_TRUE(FileNames(folder.Path()).empty());
    }
}

TEST(HarnessCommandLine, ValuesThatAskForNothingAreRefused) {
    ScratchFolder folder;
    ScratchFolder logs;
    const std::string bench = std::string(FOLIVO_BENCH_DIR) + "/";
    // Files the refused runs would read; none is looked at.
    WriteFileBytes(folder / "in.xps", "not read");
    WriteFileBytes(folder / "in.pdf", "not read");
    WriteFileBytes(folder / "in.png", "not read");
    WriteFileBytes(folder / "in.txt", "not read");
    fs::create_directory(folder / "out");
    struct Case {
        std::string program;
        std::string options;
        std::string files;
    };
    std::vector<Case> cases = {
        // The engine writes nothing for these conversion types; the other values make no output that makes
        // sense (a page or image of negative size, a unit the kit has not).
        {"xps_convert", "--type 1", "in.xps out.pdf"},
        {"xps_convert", "--type 9", "in.xps out.pdf"},
        {"xps_convert", "--type -1", "in.xps out.pdf"},
        {"xps_convert", "--resolution 0", "in.xps out.pdf"},
        // The text documents have formats 1 to 7.
        {"pdf_to_text", "--format 0", "in.pdf out"},
        {"pdf_to_text", "--format 8", "in.pdf out"},
        {"pdf_to_images", "--resolution -5", "in.pdf out"},
        {"convert_image", "--width -5", "in.png out.jpg"},
        {"convert_image", "--width 10 --unit 99", "in.png out.jpg"},
        {"xps_render", "--resolution 0", "in.xps out/page"},
    };
#ifdef FOLIVO_TO_PDF
    // A page without area, or margins outside it.
    cases.push_back({"to_pdf", "--images --single --paper 0 0", "out.pdf in.png"});
    cases.push_back({"to_pdf", "--images --single --paper -5 -5", "out.pdf in.png"});
    cases.push_back({"to_pdf", "--text --single --margins -1 0 0 0", "out.pdf in.txt"});
#endif
    const std::vector<std::string> before = FileNames(folder.Path());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.program + " " + c.options);
        const ProgramRun run =
            RunWithoutDisplay(folder.Path(), logs, bench + c.program + " " + c.options + " " + c.files);
        EXPECT_EQ(run.exitCode, 2) << run.out << run.err;
        EXPECT_TRUE(run.out.empty()) << run.out;
        EXPECT_TRUE(run.err.starts_with("usage: " + c.program)) << run.err;
        EXPECT_EQ(FileNames(folder.Path()), before);
        EXPECT_TRUE(FileNames(folder / "out").empty());
    }
}
