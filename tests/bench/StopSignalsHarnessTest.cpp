// SIGINT and SIGTERM alike cancel the kit's harnesses, which then end the normal way: no temporary folder
// is left in TMPDIR, and no page name claimed for output stays behind as an empty or partial file.
#include "ChildProgram.h"
#include "FakeProgram.h"
#include "FileBytes.h"
#include "ScopedEnvironment.h"
#include "ScratchFolder.h"
#include "ShellCommand.h"

#include <cairo-pdf.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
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

// A PDF of `pages` pages full of fine lines: slow enough to render that a signal arrives during the run.
void WriteBusyPDF(const fs::path &path, int pages) {
    cairo_surface_t *surface = cairo_pdf_surface_create(path.c_str(), 612, 792);
    cairo_t *cr = cairo_create(surface);
    for (int page = 0; page < pages; ++page) {
        for (int i = 0; i < 400; ++i) {
            cairo_move_to(cr, (i * 7 + page) % 612, 0);
            cairo_line_to(cr, (i * 13) % 612, 792);
        }
        cairo_set_line_width(cr, 0.3);
        cairo_stroke(cr);
        cairo_show_page(cr);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

// A PDF of `pages` pages, each holding a few lines of text in a standard font (written here: cairo's text
// would bring in fontconfig, whose caches stay until the process ends).
void WriteTextPDF(const fs::path &path, int pages) {
    std::string pdf = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    const auto object = [&](const std::string &body) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    std::string kids;
    for (int page = 0; page < pages; ++page)
        kids += std::to_string(4 + 2 * page) + " 0 R ";
    object("<< /Type /Catalog /Pages 2 0 R >>");
    object("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
    object("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    for (int page = 0; page < pages; ++page) {
        object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> "
               "/Contents " +
               std::to_string(5 + 2 * page) + " 0 R >>");
        std::string text = "BT /F1 12 Tf 72 720 Td 16 TL\n";
        for (int line = 0; line < 40; ++line)
            text += "(Line " + std::to_string(line) + " of page " + std::to_string(page) + ") '\n";
        text += "ET";
        object("<< /Length " + std::to_string(text.size()) + " >>\nstream\n" + text + "\nendstream");
    }
    const size_t table = pdf.size();
    pdf += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (const size_t offset : offsets) {
        const std::string number = std::to_string(offset);
        pdf += std::string(10 - number.size(), '0') + number + " 00000 n \n";
    }
    pdf += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(table) + "\n%%EOF\n";
    WriteFileBytes(path, pdf);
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
        // Every page name is claimed first; the signal goes once the first page has been written.
        const bool started = WaitUntil([&] {
            std::error_code error;
            return fs::file_size(folder / "busy-01.png", error) > 0 && !error;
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
        // The signal goes while the pages are read: a while after the PDF was opened (reading them all takes
        // several seconds).
        const bool started = WaitUntil([&] { return !FilesOpenIn(child, source.Path()).empty(); });
        std::this_thread::sleep_for(std::chrono::seconds(1));
        ASSERT_EQ(::kill(child, stop.signal), 0);
        EXPECT_EQ(WaitForProgram(child), 1);
        EXPECT_TRUE(started);
        EXPECT_EQ(NamesStartingWith(folder.Path()), std::vector<std::string>{"other.txt"});
        EXPECT_EQ(ReadFileBytes(folder / "other.txt"), "earlier");
    }
}
