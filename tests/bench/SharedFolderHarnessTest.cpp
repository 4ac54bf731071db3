// A folder writable by all (1777), in which another user makes a file and a folder while a harness writes
// there: a cancel removes neither of them, and the pages a run counts are its own.
#include "AnotherUsersFiles.h"
#include "ChildProgram.h"
#include "FileBytes.h"
#include "HarnessPDFFixtures.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// True when a file of that name is in the folder or in a folder inside it.
bool NamedBelow(const fs::path &folder, const std::string &name) {
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (it->path().filename() == name)
            return true;
    return false;
}

} // namespace

TEST(SharedFolderHarness, ACancelledRunRemovesNoOneElsesFilesAndCountsOnlyItsOwn) {
    ScratchFolder source;
    WriteTextPDF(source / "long.pdf", 4000);
    WriteBusyPDF(source / "busy.pdf", 40);
    struct Case {
        const char *program;
        std::vector<std::string> arguments;
        // A file whose name shows that the run writes; empty: the run has the source open.
        std::string written;
        // What the result line starts with; "pages" where the whole pages written stay, counted.
        std::string result;
    };
    const Case cases[] = {
        {FOLIVO_PDF_TO_TEXT,
         {"--format", "1", "--one-file", (source / "long.pdf").string()},
         "",
         "result=cancelled "},
        {FOLIVO_PDF_TO_IMAGES,
         {"--format", "7", "--resolution", "100", (source / "busy.pdf").string()},
         "busy-01.png",
         "pages"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(fs::path(c.program).filename().string());
        ScratchFolder folder;
        const fs::path shared = folder / "shared";
        fs::create_directory(shared);
        ASSERT_EQ(::chmod(folder.Path().c_str(), 0755), 0);
        ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
        std::vector<std::string> arguments = c.arguments;
        arguments.push_back(shared.string());
        const pid_t child = StartProgram(c.program, arguments, {}, folder / "stdout.txt");
        ASSERT_GT(child, 0);
        const bool started = WaitUntil([&] {
            return c.written.empty() ? !FilesOpenIn(child, source.Path()).empty()
                                     : NamedBelow(shared, c.written);
        });
        const bool made = MakeAnotherUsersFiles(shared);
        ASSERT_EQ(::kill(child, SIGINT), 0);
        EXPECT_EQ(WaitForProgram(child), 1);
        EXPECT_TRUE(started);
        ASSERT_TRUE(made);

        EXPECT_TRUE(AnotherUsersFilesAreWhole(shared));
        std::vector<std::string> others;
        size_t pages = 0;
        for (const std::string &name : FileNames(shared)) {
            if (name.ends_with(".png"))
                ++pages;
            else
                others.push_back(name);
        }
        EXPECT_EQ(others, (std::vector<std::string>{"dir", "notes.txt"}));
        const std::string result = ReadFileBytes(folder / "stdout.txt");
        if (c.result == "pages") {
            EXPECT_GE(pages, 1u);
            EXPECT_TRUE(result.starts_with("pages=" + std::to_string(pages) + " result=cancelled "))
                << result;
        } else {
            EXPECT_EQ(pages, 0u);
            EXPECT_TRUE(result.starts_with(c.result)) << result;
        }
    }
}
