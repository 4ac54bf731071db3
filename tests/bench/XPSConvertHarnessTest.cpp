#include "ChildProgram.h"
#include "PDFTools.h"
#include "ScratchFolder.h"
#include "XPSPackageBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <fcntl.h>
#include <signal.h>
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

// Names in the folder other than `except`.
std::vector<std::string> OtherNames(const fs::path &folder, const std::string &except) {
    std::vector<std::string> names;
    for (const auto &item : fs::directory_iterator(folder))
        if (item.path().filename() != except)
            names.push_back(item.path().filename().string());
    return names;
}

} // namespace

TEST(XPSConvertHarness, SignalDuringAConversionCancelsItAndLeavesNoTemporaryFile) {
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        ScratchFolder folder;
        WriteSlowPackage(folder / "in.xps", 8, 4000);
        const pid_t child =
            StartProgram(FOLIVO_XPS_CONVERT, {(folder / "in.xps").string(), (folder / "out.pdf").string()});
        ASSERT_GT(child, 0);
        // The signal goes once the output has begun (its temporary file is open), while the first page is
        // drawn.
        EXPECT_TRUE(WaitUntil([&] {
            const std::vector<std::string> open = FilesOpenIn(child, folder.Path());
            return std::any_of(open.begin(), open.end(),
                               [](const std::string &name) { return name != "in.xps"; });
        }));
        ASSERT_EQ(::kill(child, signal), 0);
        // 1: the harness reports the conversion as cancelled (not ended by the signal).
        EXPECT_EQ(WaitForProgram(child), 1);
        EXPECT_EQ(OtherNames(folder.Path(), "in.xps"), std::vector<std::string>{"out.pdf"});
        EXPECT_TRUE(QpdfCheckIsClean((folder / "out.pdf").string()));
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
