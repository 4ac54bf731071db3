#include "ChildProgram.h"
#include "FileBytes.h"
#include "PDFTools.h"
#include "PNGBytes.h"
#include "ScratchFolder.h"
#include "ShellCommand.h"
#include "SmallFileSystem.h"
#include "XPSHarnessFixtures.h"
#include "XPSPackageBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Pages of many small filled rectangles: slow enough to draw that a signal arrives while a page is drawn.
void WriteSlowPackage(const fs::path &path, int pages, int rectangles) {
    XPSDocumentParts document;
    XPSFixedDocumentParts &fixed = document.documents.emplace_back();
    for (int page = 0; page < pages; ++page) {
        std::string content;
        for (int i = 0; i < rectangles; ++i) {
            const int x = (i * 37 + page * 11) % 780;
            const int y = (i * 53) % 1020;
            content += "<Path Data=\"M " + std::to_string(x) + "," + std::to_string(y) +
                       " l 9,0 0,7 -9,0 z\" " + "Fill=\"#" + (i % 2 ? "FF3366CC" : "80E07A5F") + "\"/>";
        }
        fixed.pages.emplace_back(XPSPackageBuilder::FixedPage(XPSFlavor::XPS, content));
    }
    XPSPackageBuilder builder;
    builder.AddDocument(document);
    builder.WriteTo(path.string());
}

// What a run of xps_convert wrote on standard output and standard error, and its exit code.
struct ShellRun {
    int exitCode;
    std::string out;
    std::string err;
};

// Runs the shell command `command` (which names xps_convert itself), its standard output and error kept
// in the folder.
ShellRun RunShell(const ScratchFolder &folder, const std::string &command) {
    const ToolResult result = RunCommandWithStatus("( " + command + " ) > '" + folder.File("stdout.txt") +
                                                   "' 2> '" + folder.File("stderr.txt") + "'");
    ShellRun run{result.exitCode, ReadFileBytes(folder / "stdout.txt"), ReadFileBytes(folder / "stderr.txt")};
    fs::remove(folder / "stdout.txt");
    fs::remove(folder / "stderr.txt");
    return run;
}

std::string Quoted(const fs::path &path) {
    return "'" + path.string() + "'";
}

size_t Occurrences(const std::string &text, const std::string &part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

} // namespace

TEST(XPSConvertHarness, ACancelledRunWritesNothing) {
    // A new name stays absent, an existing file keeps its bytes, whatever the road.
    struct Case {
        int signal;
        std::vector<std::string> options;
        bool existing;
    };
    const Case cases[] = {
        {SIGTERM, {}, false},
        {SIGINT, {}, true},
        {SIGINT, {"--type", "2"}, false},
        {SIGTERM, {"--type", "3"}, true},
        {SIGINT, {"--core-graphics"}, true},
    };
    ScratchFolder source;
    WriteSlowPackage(source / "in.xps", 8, 4000);
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.signal) + (c.options.empty() ? "" : " " + c.options.back()) +
                     (c.existing ? " existing" : " new"));
        ScratchFolder folder;
        if (c.existing)
            WriteFileBytes(folder / "out", "earlier");
        std::vector<std::string> arguments = c.options;
        arguments.push_back((source / "in.xps").string());
        arguments.push_back((folder / "out").string());
        const pid_t child = StartProgram(FOLIVO_XPS_CONVERT, arguments);
        ASSERT_GT(child, 0);
        // The signal goes once the output has begun (its temporary file is open), while the first page is
        // drawn.
        EXPECT_TRUE(WaitUntil([&] {
            const std::vector<std::string> open = FilesOpenIn(child, folder.Path());
            return std::any_of(open.begin(), open.end(),
                               [](const std::string &name) { return name != "out"; });
        }));
        ASSERT_EQ(::kill(child, c.signal), 0);
        // 1: the harness reports the conversion as cancelled (not ended by the signal).
        EXPECT_EQ(WaitForProgram(child), 1);
        if (c.existing) {
            EXPECT_EQ(FileNames(folder.Path()), std::vector<std::string>{"out"});
            EXPECT_EQ(ReadFileBytes(folder / "out"), "earlier");
        } else {
            EXPECT_TRUE(FileNames(folder.Path()).empty());
        }
    }
}

TEST(XPSConvertHarness, PrintsThePagesWritten) {
    // The page-description road writes every page whatever the range.
    struct Case {
        std::string options;
        std::string pages;
    };
    const Case cases[] = {
        {"", "pages=3 "},
        {"--range 2 2 ", "pages=1 "},
        {"--core-graphics ", "pages=3 "},
        {"--core-graphics --range 2 2 ", "pages=3 "},
        {"--no-helper-thread ", "pages=3 "},
    };
    ScratchFolder folder;
    const fs::path input = folder.File("in.xps");
    WriteSlowPackage(input, 3, 2);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.options);
        const std::string output = folder.File("out.pdf");
        const std::string printed = RunCommand(std::string(FOLIVO_XPS_CONVERT) + " " + c.options + "'" +
                                               input.string() + "' '" + output + "' | tail -n 1");
        EXPECT_TRUE(printed.starts_with(c.pages + "result=ok ")) << printed;
    }
}

TEST(XPSConvertHarness, ExtractedImagesTakeFreeNamesBesideTheFolderFiles) {
    ScratchFolder folder;
    WriteNoisePackage(folder / "in.xps", 2);
    fs::create_directory(folder / "out");
    WriteFileBytes(folder / "out" / "in_Page1_1.png", "earlier");
    const std::string printed =
        RunCommand(std::string(FOLIVO_XPS_CONVERT) + " --type 6 " + Quoted(folder / "in.xps") + " " +
                   Quoted(folder / "out") + " | tail -n 1");
    EXPECT_TRUE(printed.starts_with("pages=2 result=ok ")) << printed;
    EXPECT_EQ(FileNames(folder / "out"),
              (std::vector<std::string>{"in_Page1_1 1.png", "in_Page1_1.png", "in_Page2_1.png"}));
    EXPECT_EQ(ReadFileBytes(folder / "out" / "in_Page1_1.png"), "earlier");
    EXPECT_EQ(RunCommandWithStatus("identify " + Quoted(folder / "out" / "in_Page1_1 1.png")).exitCode, 0);
}

TEST(XPSConvertHarness, AFullDiskEndsTheRunAtOnceAndSaysWhy) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a file system needs root";
    ScratchFolder folder;
    WriteNoisePackage(folder / "in.xps", 8);
    // Room for a few pages of the PDF.
    SmallFileSystem disk("1m");
    if (!disk.Mounted())
        GTEST_SKIP() << "no tmpfs could be mounted";
    // Straight into the full file system, and into a temporary there on the way to standard output.
    for (const bool throughStandardOutput : {false, true}) {
        SCOPED_TRACE(throughStandardOutput ? "temporary file" : "output file");
        const std::string command = throughStandardOutput
                                        ? "TMPDIR=" + Quoted(disk.Path()) + " " + FOLIVO_XPS_CONVERT + " " +
                                              Quoted(folder / "in.xps") + " /dev/stdout >> " +
                                              Quoted(folder / "log.txt")
                                        : std::string(FOLIVO_XPS_CONVERT) + " " + Quoted(folder / "in.xps") +
                                              " " + Quoted(disk.Path() / "new.pdf");
        WriteFileBytes(folder / "log.txt", "log\n");
        const ShellRun run = RunShell(folder, command);
        EXPECT_EQ(run.exitCode, 1);
        const std::string printed = run.out + run.err;
        // The cause alone is said: the context's write error is not a failed restore.
        EXPECT_EQ(Occurrences(printed, "Failed to restore"), 0u) << printed;
        EXPECT_NE(run.err.find("No space left on device"), std::string::npos) << run.err;
        EXPECT_NE(printed.find("pages=0 result=failed "), std::string::npos) << printed;
        EXPECT_TRUE(FileNames(disk.Path()).empty());
        EXPECT_EQ(ReadFileBytes(folder / "log.txt"), "log\n");
    }
}

TEST(XPSConvertHarness, StandardOutputCarriesThePDFAlone) {
    ScratchFolder folder;
    // The second page is too large for a PDF page: a warning says it was made smaller.
    XPSDocumentParts document;
    XPSFixedDocumentParts &fixed = document.documents.emplace_back();
    fixed.pages.emplace_back(XPSPackageBuilder::FixedPage(
        XPSFlavor::XPS, R"(<Path Data="M 10,10 l 50,0 0,50 z" Fill="#FF0000FF"/>)"));
    fixed.pages.emplace_back(XPSPackageBuilder::FixedPage(XPSFlavor::XPS, "", "20000"));
    XPSPackageBuilder builder;
    builder.AddDocument(document);
    builder.WriteTo(folder.File("in.xps"));
    const std::string convert =
        std::string(FOLIVO_XPS_CONVERT) + " " + Quoted(folder / "in.xps") + " /dev/stdout";
    struct Case {
        const char *name;
        std::string command;
    };
    const Case cases[] = {
        {"a pipe", convert + " | cat > " + Quoted(folder / "out.pdf")},
        {"a file", convert + " > " + Quoted(folder / "out.pdf")},
        {"a file appended to", convert + " >> " + Quoted(folder / "out.pdf")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(folder / "out.pdf");
        const ShellRun run = RunShell(folder, c.command);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        const std::string pdf = ReadFileBytes(folder / "out.pdf");
        EXPECT_TRUE(pdf.starts_with("%PDF-"));
        EXPECT_TRUE(pdf.ends_with("%%EOF\n")) << pdf.substr(pdf.size() > 80 ? pdf.size() - 80 : 0);
        EXPECT_TRUE(QpdfCheckIsClean(folder.File("out.pdf")));
        EXPECT_EQ(RunCommand("qpdf --show-npages " + Quoted(folder / "out.pdf")), "2\n");
        EXPECT_NE(run.err.find("pages=2 result=ok "), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("warning"), std::string::npos) << run.err;
        EXPECT_TRUE(run.out.empty()) << run.out;
    }
}

TEST(XPSConvertHarness, ARangeThatSelectsNoPageFails) {
    // Starts and ends beyond the page count are corrected: a first page past it is the first, a last page
    // past it the last. A failed run leaves a new name absent and an existing file as it was.
    struct Case {
        std::string range;
        bool existing;
        std::string result;
    };
    const Case cases[] = {
        {"3 1", false, "pages=0 result=failed "}, {"0 0", true, "pages=0 result=failed "},
        {"0 2", false, "pages=0 result=failed "}, {"-1 2", true, "pages=0 result=failed "},
        {"2 1", false, "pages=0 result=failed "}, {"1 -1", true, "pages=0 result=failed "},
        {"1 1", true, "pages=1 result=ok "},      {"2 9", false, "pages=2 result=ok "},
        {"5 2", false, "pages=2 result=ok "},     {"3 3", false, "pages=1 result=ok "},
        {"4 4", false, "pages=3 result=ok "},
    };
    ScratchFolder folder;
    WriteSlowPackage(folder / "in.xps", 3, 2);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.range + (c.existing ? " existing" : " new"));
        fs::remove(folder / "out.pdf");
        if (c.existing)
            WriteFileBytes(folder / "out.pdf", "earlier");
        const ShellRun run =
            RunShell(folder, std::string(FOLIVO_XPS_CONVERT) + " --range " + c.range + " " +
                                 Quoted(folder / "in.xps") + " " + Quoted(folder / "out.pdf"));
        EXPECT_TRUE(run.out.starts_with(c.result)) << run.out;
        if (c.result.ends_with("ok ")) {
            const std::string pages = c.result.substr(6, c.result.find(' ') - 6);
            EXPECT_EQ(RunCommand("qpdf --show-npages " + Quoted(folder / "out.pdf")), pages + "\n");
            EXPECT_TRUE(run.err.empty()) << run.err;
        } else {
            EXPECT_EQ(run.err, "xps_convert: the range " + c.range + " selects no page\n");
            if (c.existing) {
                EXPECT_EQ(ReadFileBytes(folder / "out.pdf"), "earlier");
            } else {
                EXPECT_FALSE(fs::exists(folder / "out.pdf"));
            }
        }
    }
}

TEST(XPSConvertHarness, AnOutputThatCannotBeWrittenIsNamedWithItsCause) {
    ScratchFolder folder;
    WriteSlowPackage(folder / "in.xps", 2, 2);
    fs::create_directory(folder / "folder");
    fs::create_symlink(folder / "in.xps", folder / "link.pdf");
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(socket, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = folder.File("socket");
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    socketPath.copy(address.sun_path, socketPath.size());
    ASSERT_EQ(::bind(socket, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
    const std::vector<std::string> names = FileNames(folder.Path());
    const std::string convert = std::string(FOLIVO_XPS_CONVERT) + " " + Quoted(folder / "in.xps") + " ";
    struct Case {
        const char *name;
        std::string command;
        // The system's text for the cause, or either of two.
        std::string cause;
        std::string otherCause;
    };
    const Case cases[] = {
        {"the input", convert + Quoted(folder / "in.xps"), "it is the input file", ""},
        {"a link to the input", convert + Quoted(folder / "link.pdf"), "it is the input file", ""},
        {"a folder", convert + Quoted(folder / "folder"), "Is a directory", ""},
        {"a missing folder", convert + Quoted(folder / "missing" / "out.pdf"), "No such file or directory",
         ""},
        {"a socket", convert + Quoted(folder / "socket"), "No such device or address", ""},
        {"a full device", convert + "/dev/full", "No space left on device", ""},
        // The reader may be gone when the output is opened, or only when it is written.
        {"a pipe whose reader left", convert + "/dev/stdout | true", "Broken pipe",
         "No such device or address"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ShellRun run = RunShell(folder, c.command);
        // A pipeline ends with the status of its reader.
        if (c.command.find('|') == std::string::npos) {
            EXPECT_NE(run.exitCode, 0);
        }
        EXPECT_TRUE(run.err.find("xps_convert: cannot write ") != std::string::npos &&
                    (run.err.find(c.cause) != std::string::npos ||
                     (!c.otherCause.empty() && run.err.find(c.otherCause) != std::string::npos)))
            << run.err;
        EXPECT_NE((run.out + run.err).find("pages=0 result=failed "), std::string::npos);
        EXPECT_EQ(FileNames(folder.Path()), names);
    }
    ::close(socket);
}
