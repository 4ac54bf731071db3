#include "stream/XSafeOutputFile.h"
#include "CapturedCall.h"
#include "FileBytes.h"
#include "ScratchFolder.h"
#include "stream/XSourceFileGuard.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Runs `call` in a child process whose files may not grow past `limit` bytes (writes beyond fail with
// EFBIG, as on a full disk); its exit code, -1 when it did not exit.
template <typename Call> int InChildWithFileSizeLimit(rlim_t limit, Call &&call) {
    const pid_t child = ::fork();
    if (child == 0) {
        const rlimit size{limit, limit};
        std::signal(SIGXFSZ, SIG_IGN);
        if (::setrlimit(RLIMIT_FSIZE, &size) != 0)
            ::_exit(100);
        ::_exit(call());
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

} // namespace

TEST(XSafeOutputFile, ANewFileAppearsOnlyWhenCommitted) {
    ScratchFolder folder;
    XSafeOutputFile output;
    output.Open(folder / "out.pdf");
    EXPECT_FALSE(output.InPlace());
    EXPECT_EQ(output.WritePath().parent_path(), folder.Path());
    EXPECT_NE(output.WritePath().filename(), "out.pdf");
    WriteFileBytes(output.WritePath(), "complete");
    EXPECT_FALSE(fs::exists(folder / "out.pdf"));
    EXPECT_TRUE(output.Commit());
    EXPECT_EQ(ReadFileBytes(folder / "out.pdf"), "complete");
    EXPECT_EQ(FileNames(folder.Path()), std::vector<std::string>{"out.pdf"});
    EXPECT_TRUE(output.WritePath().empty());
}

TEST(XSafeOutputFile, ANewNameIsTakenOnlyWhenCommittedAndNeverReplacesAFile) {
    ScratchFolder folder;
    WriteFileBytes(folder / "Report.pdf", "theirs");
    XSafeOutputFile first;
    XSafeOutputFile second;
    first.OpenNew(folder.Path(), "Report", "pdf");
    second.OpenNew(folder.Path(), "Report", "pdf");
    WriteFileBytes(first.WritePath(), "first");
    WriteFileBytes(second.WritePath(), "second");
    // While written, only hidden temporaries sit beside what was there.
    for (const std::string &name : FileNames(folder.Path()))
        EXPECT_TRUE(name == "Report.pdf" || name.starts_with(".Report.pdf.")) << name;
    // "Report 1.pdf" appears meanwhile: the outputs take the next free names.
    WriteFileBytes(folder / "Report 1.pdf", "also theirs");
    EXPECT_TRUE(second.Commit());
    EXPECT_TRUE(first.Commit());
    EXPECT_EQ(second.CommittedPath(), folder / "Report 2.pdf");
    EXPECT_EQ(first.CommittedPath(), folder / "Report 3.pdf");
    EXPECT_EQ(FileNames(folder.Path()),
              (std::vector<std::string>{"Report 1.pdf", "Report 2.pdf", "Report 3.pdf", "Report.pdf"}));
    EXPECT_EQ(ReadFileBytes(folder / "Report.pdf"), "theirs");
    EXPECT_EQ(ReadFileBytes(folder / "Report 1.pdf"), "also theirs");
    EXPECT_EQ(ReadFileBytes(folder / "Report 3.pdf"), "first");

    XSafeOutputFile discarded;
    discarded.OpenNew(folder.Path(), "Report", "pdf");
    discarded.Discard();
    EXPECT_EQ(FileNames(folder.Path()).size(), 4u);
}

TEST(XSafeOutputFile, AnExistingFileSurvivesADiscardedOutputAndIsReplacedWithItsPermissions) {
    ScratchFolder folder;
    // An empty file is a destination like any other.
    for (const char *earlier : {"", "earlier"}) {
        WriteFileBytes(folder / "out.txt", earlier);
        ::chmod((folder / "out.txt").c_str(), 0640);
        {
            XSafeOutputFile output;
            output.Open(folder / "out.txt");
            WriteFileBytes(output.WritePath(), "partial");
            output.Discard();
        }
        {
            // Not committed: the object's end discards it too.
            XSafeOutputFile output;
            output.Open(folder / "out.txt");
            WriteFileBytes(output.WritePath(), "partial");
        }
        EXPECT_EQ(ReadFileBytes(folder / "out.txt"), earlier);
        EXPECT_EQ(FileNames(folder.Path()), std::vector<std::string>{"out.txt"});
    }

    XSafeOutputFile output;
    output.Open(folder / "out.txt");
    WriteFileBytes(output.WritePath(), "new");
    ASSERT_TRUE(output.Commit());
    EXPECT_EQ(ReadFileBytes(folder / "out.txt"), "new");
    struct stat info {};
    ASSERT_EQ(::stat((folder / "out.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST(XSafeOutputFile, ALinkIsWrittenAtItsTargetAndStays) {
    ScratchFolder folder;
    fs::create_directory(folder / "real");
    WriteFileBytes(folder / "real" / "out.pdf", "earlier");
    fs::create_symlink(folder / "real" / "out.pdf", folder / "link.pdf");
    XSafeOutputFile output;
    output.Open(folder / "link.pdf");
    EXPECT_EQ(output.WritePath().parent_path(), fs::canonical(folder / "real"));
    WriteFileBytes(output.WritePath(), "new");
    ASSERT_TRUE(output.Commit());
    EXPECT_TRUE(fs::is_symlink(folder / "link.pdf"));
    EXPECT_EQ(ReadFileBytes(folder / "real" / "out.pdf"), "new");
}

TEST(XSafeOutputFile, TheSourceIsRefusedByAnyNameBeforeAnythingIsMade) {
    ScratchFolder folder;
    WriteFileBytes(folder / "in.xps", "source bytes");
    fs::create_symlink(folder / "in.xps", folder / "link.xps");
    fs::create_hard_link(folder / "in.xps", folder / "hard.xps");
    fs::create_directory(folder / "sub");
    const fs::path names[] = {folder / "in.xps", folder / "link.xps", folder / "hard.xps",
                              folder / "sub" / ".." / "in.xps"};
    for (const fs::path &destination : names) {
        SCOPED_TRACE(destination);
        XSafeOutputFile output;
        EXPECT_EQ(ThrownCode([&] { output.Open(destination, folder / "in.xps"); }), kOutputIsSource);
        EXPECT_EQ(ThrownCode([&] { output.Open(folder / "in.xps", destination); }), kOutputIsSource);
        EXPECT_TRUE(output.WritePath().empty());
    }
    EXPECT_EQ(ReadFileBytes(folder / "in.xps"), "source bytes");
    EXPECT_EQ(FileNames(folder.Path()), (std::vector<std::string>{"hard.xps", "in.xps", "link.xps", "sub"}));
    EXPECT_TRUE(XSafeOutputFile::IsSameFile(folder / "link.xps", folder / "hard.xps"));
    EXPECT_FALSE(XSafeOutputFile::IsSameFile(folder / "in.xps", folder / "absent"));
}

TEST(XSafeOutputFile, SpecialFilesAreWrittenInPlaceAndNeverRemoved) {
    ScratchFolder folder;
    ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
    std::vector<fs::path> specials = {folder / "pipe"};
    for (const char *device : {"/dev/null", "/dev/full"})
        if (fs::is_character_file(device))
            specials.push_back(device);
    for (const fs::path &path : specials) {
        SCOPED_TRACE(path);
        struct stat before {};
        ASSERT_EQ(::stat(path.c_str(), &before), 0);
        {
            XSafeOutputFile output;
            output.Open(path);
            EXPECT_TRUE(output.InPlace());
            EXPECT_EQ(output.WritePath(), path);
            output.Discard();
            output.Open(path);
            EXPECT_TRUE(output.Commit());
            output.Open(path);
        }
        struct stat after {};
        ASSERT_EQ(::stat(path.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_rdev, before.st_rdev);
    }
    EXPECT_EQ(FileNames(folder.Path()), std::vector<std::string>{"pipe"});
}

TEST(XSafeOutputFile, DestinationsThatCannotBeMadeThrow201) {
    ScratchFolder folder;
    fs::create_directory(folder / "sub");
    WriteFileBytes(folder / "plain", "a file, not a folder");
    for (const fs::path &path :
         {folder / "sub", folder / "missing" / "out", folder / "plain" / "out", fs::path()}) {
        SCOPED_TRACE(path);
        XSafeOutputFile output;
        EXPECT_EQ(ThrownCode([&] { output.Open(path); }), kOutputFileFailed);
        EXPECT_FALSE(output.Commit());
    }
    EXPECT_EQ(FileNames(folder.Path()), (std::vector<std::string>{"plain", "sub"}));
}

TEST(XSafeOutputFile, GuardedSourcesAreRefusedByAnyNameWhileTheGuardLives) {
    ScratchFolder folder;
    WriteFileBytes(folder / "a.png", "first source");
    WriteFileBytes(folder / "b.png", "second source");
    fs::create_symlink(folder / "b.png", folder / "link.png");
    fs::create_hard_link(folder / "a.png", folder / "hard.png");
    {
        const XSourceFileGuard guard({folder / "a.png", folder / "missing.png", folder / "b.png"});
        for (const fs::path &destination : {folder / "a.png", folder / "hard.png", folder / "link.png"}) {
            SCOPED_TRACE(destination);
            XSafeOutputFile output;
            EXPECT_EQ(ThrownCode([&] { output.Open(destination); }), kOutputIsSource);
            EXPECT_FALSE(output.TryOpen(destination));
        }
        EXPECT_TRUE(XSourceFileGuard::IsGuarded(folder / "link.png"));
        EXPECT_FALSE(XSourceFileGuard::IsGuarded(folder / "missing.png"));
        {
            // A second guard of the same file ends without freeing the first one's.
            const XSourceFileGuard inner(folder / "a.png");
        }
        EXPECT_TRUE(XSourceFileGuard::IsGuarded(folder / "a.png"));
    }
    EXPECT_EQ(ReadFileBytes(folder / "a.png"), "first source");
    EXPECT_EQ(ReadFileBytes(folder / "b.png"), "second source");
    XSafeOutputFile output;
    output.Open(folder / "a.png");
    WriteFileBytes(output.WritePath(), "replaced");
    ASSERT_TRUE(output.Commit());
    EXPECT_EQ(ReadFileBytes(folder / "a.png"), "replaced");
}

TEST(XSafeOutputFile, BytesThatCannotBeFlushedOnCloseLeaveTheDestinationAsItWas) {
    ScratchFolder folder;
    WriteFileBytes(folder / "out.pdf", "earlier");
    // 200 buffered bytes fit the stream; only the flush on close meets the 100-byte limit.
    const auto write = [&](size_t bytes) {
        XSafeOutputFile output;
        output.Open(folder / "out.pdf");
        std::FILE *file = std::fopen(output.WritePath().c_str(), "wb");
        const std::string text(bytes, 'x');
        if (!file || std::fwrite(text.data(), 1, text.size(), file) != text.size())
            return 2;
        return output.CloseAndCommit(file) ? 0 : 1;
    };
    EXPECT_EQ(InChildWithFileSizeLimit(100, [&] { return write(200); }), 1);
    EXPECT_EQ(ReadFileBytes(folder / "out.pdf"), "earlier");
    EXPECT_EQ(FileNames(folder.Path()), std::vector<std::string>{"out.pdf"});
    EXPECT_EQ(InChildWithFileSizeLimit(100, [&] { return write(50); }), 0);
    EXPECT_EQ(ReadFileBytes(folder / "out.pdf"), std::string(50, 'x'));

    XSafeOutputFile output;
    output.Open(folder / "out.pdf");
    EXPECT_FALSE(output.CloseAndCommit(nullptr));
    EXPECT_EQ(FileNames(folder.Path()), std::vector<std::string>{"out.pdf"});
}
