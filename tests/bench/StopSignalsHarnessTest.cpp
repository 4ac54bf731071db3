// SIGINT and SIGTERM alike cancel the kit's harnesses, which then end the normal way: no temporary folder
// is left in TMPDIR, no page name claimed for output stays behind as an empty or partial file, a new output
// name stays absent and an existing file keeps its bytes, and the result line says "cancelled" with the
// count of what was written.
#include "ChildProgram.h"
#include "FakeProgram.h"
#include "FileBytes.h"
#include "HarnessPDFFixtures.h"
#include "ScopedEnvironment.h"
#include "ScratchFolder.h"
#include "ShellCommand.h"
#include "XPSHarnessFixtures.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Names in the folder that start with `prefix` (all with an empty one).
std::vector<std::string> NamesStartingWith(const fs::path &folder, const std::string &prefix = {}) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto &item : fs::directory_iterator(folder, error))
        if (item.path().filename().string().starts_with(prefix))
            names.push_back(item.path().filename().string());
    return names;
}

// Every file below `folder` (in its sub-folders too) with its bytes.
std::map<std::string, std::string> FilesBelow(const fs::path &folder) {
    std::map<std::string, std::string> files;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        files[fs::relative(it->path(), folder).string()] =
            it->is_regular_file() ? ReadFileBytes(it->path()) : std::string("(folder)");
    return files;
}

std::vector<std::string> Names(const std::map<std::string, std::string> &files) {
    std::vector<std::string> names;
    for (const auto &entry : files)
        names.push_back(entry.first);
    return names;
}

// The last line the program printed.
std::string LastLine(const std::string &output) {
    const size_t end = output.find_last_not_of('\n');
    if (end == std::string::npos)
        return {};
    const size_t start = output.rfind('\n', end);
    return output.substr(start == std::string::npos ? 0 : start + 1,
                         end + 1 - (start == std::string::npos ? 0 : start + 1));
}

struct StopCase {
    int signal;
    const char *name;
};
constexpr StopCase kStopSignals[] = {{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}};

} // namespace

#ifdef FOLIVO_TO_PDF
TEST(StopSignalsHarness, ToPDFCancelsAHungPageOrOfficeConversionAndRemovesItsTemporaryFolder) {
    // A text document (whose print makes the temporary folder) before a page that never ends, and an
    // office document whose program never ends: only the signal stops either run.
    struct Case {
        std::vector<std::string> arguments;
    };
    for (const StopCase &stop : kStopSignals) {
        ScratchFolder folder;
        fs::create_directories(folder / "tmp");
        fs::create_directories(folder / "out");
        fs::create_directories(folder / "bin");
        WriteFileBytes(folder / "first.txt", "First\n");
        WriteFileBytes(folder / "loop.html",
                       "<html><body>Start<script>while (true) {}</script></body></html>");
        WriteFileBytes(folder / "letter.rtf", "{\\rtf1 Hello}");
        WriteFakeProgram(folder / "bin" / "soffice", "sleep 60");
        const std::string path = (folder / "bin").string() + ":" + std::getenv("PATH");
        const ScopedEnvironment search("PATH", path.c_str());
        const Case cases[] = {
            {{"--mixed", "--single", (folder / "out" / "all.pdf").string(), (folder / "first.txt").string(),
              (folder / "loop.html").string()}},
            {{"--text", (folder / "out").string(), (folder / "letter.rtf").string()}},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(stop.name) + " " + c.arguments.front());
            const pid_t child = StartProgram(FOLIVO_TO_PDF, c.arguments, folder / "tmp");
            ASSERT_GT(child, 0);
            const bool started =
                WaitUntil([&] { return !NamesStartingWith(folder / "tmp", "Folivo-").empty(); });
            ASSERT_EQ(::kill(child, stop.signal), 0);
            EXPECT_EQ(WaitForProgram(child), 1);
            EXPECT_TRUE(started);
            EXPECT_TRUE(NamesStartingWith(folder / "tmp", "Folivo-").empty());
            EXPECT_TRUE(NamesStartingWith(folder / "out").empty());
        }
    }
}
#endif

TEST(StopSignalsHarness, PDFToImagesLeavesOnlyWholePagesBehind) {
    ScratchFolder source;
    WriteBusyPDF(source / "busy.pdf", 40);
    for (const StopCase &stop : kStopSignals) {
        SCOPED_TRACE(stop.name);
        ScratchFolder folder;
        const pid_t child =
            StartProgram(FOLIVO_PDF_TO_IMAGES, {"--format", "7", "--resolution", "300",
                                                (source / "busy.pdf").string(), folder.Path().string()});
        ASSERT_GT(child, 0);
        // The signal goes once the first page has been written, into the hidden folder the pages move out
        // of when the run ends.
        const bool started = WaitUntil([&] {
            for (const auto &entry : FilesBelow(folder.Path()))
                if (fs::path(entry.first).filename() == "busy-01.png")
                    return true;
            return false;
        });
        ASSERT_EQ(::kill(child, stop.signal), 0);
        EXPECT_EQ(WaitForProgram(child), 1);
        EXPECT_TRUE(started);
        const std::vector<std::string> names = NamesStartingWith(folder.Path());
        EXPECT_FALSE(names.empty());
        EXPECT_LT(names.size(), 40u);
        for (const std::string &name : names) {
            SCOPED_TRACE(name);
            EXPECT_FALSE(name.ends_with(".part"));
            const ToolResult identify =
                RunCommandWithStatus("identify '" + (folder / name).string() + "' 2>&1");
            EXPECT_EQ(identify.exitCode, 0) << identify.output;
        }
    }
}

TEST(StopSignalsHarness, ConvertImageRemovesTheTemporaryFolderOfAWebPSource) {
    ScratchFolder source;
    ASSERT_EQ(RunCommandWithStatus("convert -size 3000x3000 gradient:red-blue -define webp:lossless=true '" +
                                   (source / "big.webp").string() + "'")
                  .exitCode,
              0);
    for (const StopCase &stop : kStopSignals) {
        SCOPED_TRACE(stop.name);
        ScratchFolder folder;
        fs::create_directories(folder / "tmp");
        const pid_t child =
            StartProgram(FOLIVO_CONVERT_IMAGE,
                         {"--format", "10", (source / "big.webp").string(), (folder / "out.tiff").string()},
                         folder / "tmp");
        ASSERT_GT(child, 0);
        // The signal goes while the source is decoded into the temporary folder.
        const bool started = WaitUntil([&] { return !NamesStartingWith(folder / "tmp", "Folivo-").empty(); });
        ASSERT_EQ(::kill(child, stop.signal), 0);
        const int exitCode = WaitForProgram(child);
        EXPECT_TRUE(started);
        EXPECT_TRUE(exitCode == 0 || exitCode == 1) << exitCode;
        EXPECT_TRUE(NamesStartingWith(folder / "tmp", "Folivo-").empty());
    }
}

TEST(StopSignalsHarness, PDFToTextInOneFileWritesNothingWhenCancelled) {
    ScratchFolder source;
    WriteTextPDF(source / "long.pdf", 2000);
    for (const StopCase &stop : kStopSignals) {
        SCOPED_TRACE(stop.name);
        ScratchFolder folder;
        WriteFileBytes(folder / "other.txt", "earlier");
        const pid_t child =
            StartProgram(FOLIVO_PDF_TO_TEXT, {"--format", "1", "--one-file", (source / "long.pdf").string(),
                                              folder.Path().string()});
        ASSERT_GT(child, 0);
        // The signal goes while the pages are read: a while after the run made its hidden folder or opened
        // the PDF (reading them all takes several seconds).
        const bool started = WaitUntil([&] {
            return !NamesStartingWith(folder.Path(), ".").empty() ||
                   !FilesOpenIn(child, source.Path()).empty();
        });
        std::this_thread::sleep_for(std::chrono::seconds(1));
        ASSERT_EQ(::kill(child, stop.signal), 0);
        EXPECT_EQ(WaitForProgram(child), 1);
        EXPECT_TRUE(started);
        EXPECT_EQ(NamesStartingWith(folder.Path()), std::vector<std::string>{"other.txt"});
        EXPECT_EQ(ReadFileBytes(folder / "other.txt"), "earlier");
    }
}

TEST(StopSignalsHarness, ACancelledRunCommitsNothingAndCountsWhatItWrote) {
    // Each program is stopped while it writes, into an empty place and over a file of the name it would take;
    // a program writing a folder of files may keep the whole files it wrote, which its count then gives.
    ScratchFolder source;
    WriteBusyPDF(source / "busy.pdf", 40);
    WriteImagesPDF(source / "many.pdf", 30, 20);
    WriteNoisePackage(source / "noise.xps", 20);
    std::string text;
    for (int line = 0; line < 200; ++line)
        text += "Line " + std::to_string(line) + " of a document long enough to take a while to print\n";
    WriteFileBytes(source / "long.txt", text);
    ASSERT_EQ(RunCommandWithStatus("convert -size 2000x2000 gradient:red-blue -define webp:lossless=true '" +
                                   (source / "big.webp").string() + "'")
                  .exitCode,
              0);
    struct Context {
        pid_t child;
        const fs::path &output;
        const fs::path &temporary;
        size_t entriesBefore;
    };
    const auto hasOutputOpen = [](const Context &c) { return !FilesOpenIn(c.child, c.output).empty(); };
    // A file was named: hidden names (temporaries, a folder written into first) do not count.
    const auto madeAFile = [](const Context &c) {
        size_t named = 0;
        for (const auto &entry : FilesBelow(c.output))
            named += fs::path(entry.first).filename().string().starts_with('.') ? 0 : 1;
        return named > c.entriesBefore;
    };
    const auto madeATemporary = [](const Context &c) {
        return !NamesStartingWith(c.temporary, "Folivo-").empty();
    };
    struct Case {
        const char *program;
        std::vector<std::string> options;
        std::string input;
        // The output file in the folder "out"; the folder itself when empty.
        std::string output;
        // The name of the earlier file in "out": the output's, or one the run would take.
        std::string earlier;
        std::function<bool(const Context &)> started;
        // What the result line starts with; for a program that keeps the whole files it wrote, the name of
        // its count.
        std::string result;
        const char *keptCount;
    };
#ifdef FOLIVO_TO_PDF
    const std::string toPDF = FOLIVO_TO_PDF;
#else
    const std::string toPDF;
#endif
    const Case cases[] = {
        {FOLIVO_PDF_TO_IMAGES,
         {"--format", "23", "--resolution", "100"},
         "busy.pdf",
         "",
         "busy.tiff",
         hasOutputOpen,
         "pages=0 result=cancelled ",
         nullptr},
        {FOLIVO_PDF_TO_IMAGES,
         {"--format", "7", "--resolution", "50"},
         "busy.pdf",
         "",
         "busy-01.png",
         madeAFile,
         "",
         "pages"},
        {FOLIVO_PDF_IMAGES,
         {"--format", "10"},
         "many.pdf",
         "",
         "many_Page1_1.tiff",
         madeAFile,
         "images=0 result=cancelled ",
         nullptr},
        {FOLIVO_XPS_CONVERT,
         {"--type", "6"},
         "noise.xps",
         "",
         "noise_Page1_1.png",
         madeAFile,
         "pages=0 result=cancelled ",
         nullptr},
        {FOLIVO_CONVERT_IMAGE,
         {"--format", "10"},
         "big.webp",
         "out.tiff",
         "out.tiff",
         madeATemporary,
         "result=cancelled ",
         nullptr},
        {toPDF.c_str(),
         {"--text", "--single"},
         "long.txt",
         "out.pdf",
         "out.pdf",
         madeATemporary,
         "result=cancelled ",
         nullptr},
        {toPDF.c_str(), {"--text"}, "long.txt", "", "long.pdf", madeATemporary, "result=cancelled ", nullptr},
    };
    int turn = 0;
    for (const Case &c : cases) {
        if (std::string(c.program).empty())
            continue;
        for (const bool existing : {false, true}) {
            const StopCase &stop = kStopSignals[turn++ % 2];
            std::string trace = std::string(stop.name) + " " + fs::path(c.program).filename().string();
            for (const std::string &option : c.options)
                trace += " " + option;
            SCOPED_TRACE(trace + (existing ? " existing" : " new"));
            ScratchFolder folder;
            fs::create_directories(folder / "tmp");
            fs::create_directories(folder / "out");
            const fs::path output = c.output.empty() ? folder / "out" : folder / "out" / c.output;
            if (existing)
                WriteFileBytes(folder / "out" / c.earlier, "earlier");
            const std::map<std::string, std::string> before = FilesBelow(folder / "out");
            std::vector<std::string> arguments = c.options;
            if (c.program == toPDF) {
                arguments.push_back(output.string());
                arguments.push_back((source / c.input).string());
            } else {
                arguments.push_back((source / c.input).string());
                arguments.push_back(output.string());
            }
            const pid_t child = StartProgram(c.program, arguments, folder / "tmp", folder / "stdout.txt",
                                             folder / "stderr.txt");
            ASSERT_GT(child, 0);
            const fs::path outFolder = folder / "out";
            const Context context{child, outFolder, folder / "tmp", before.size()};
            const bool started = WaitUntil([&] { return c.started(context); });
            ASSERT_EQ(::kill(child, stop.signal), 0);
            EXPECT_EQ(WaitForProgram(child), 1);
            EXPECT_TRUE(started);
            const std::string result = LastLine(ReadFileBytes(folder / "stdout.txt"));
            const std::string errors = ReadFileBytes(folder / "stderr.txt");
            const std::map<std::string, std::string> after = FilesBelow(folder / "out");
            EXPECT_EQ(errors.find("QBasicTimer"), std::string::npos) << errors.substr(0, 400);
            // What was there before is there as it was.
            for (const auto &[name, bytes] : before) {
                SCOPED_TRACE(name);
                ASSERT_TRUE(after.contains(name));
                EXPECT_TRUE(after.at(name) == bytes) << after.at(name).substr(0, 16);
            }
            if (!c.keptCount) {
                EXPECT_EQ(Names(after), Names(before));
                EXPECT_TRUE(result.starts_with(c.result)) << result;
                continue;
            }
            // The whole pages written are new files beside the earlier one, and counted.
            const size_t written = after.size() - before.size();
            EXPECT_GE(written, 1u);
            EXPECT_LT(written, 40u);
            EXPECT_TRUE(result.starts_with(std::string(c.keptCount) + "=" + std::to_string(written) +
                                           " result=cancelled "))
                << result;
        }
    }
}
