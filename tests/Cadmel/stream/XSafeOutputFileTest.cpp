#include "stream/XSafeOutputFile.h"
#include "CapturedCall.h"
#include "FileBytes.h"
#include "ScratchFolder.h"
#include "stream/XSourceFileGuard.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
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

// Runs `call` in a child process, which `call` ends with SIGKILL; true when it died so.
template <typename Call> bool DiesKilled(Call &&call) {
    const pid_t child = ::fork();
    if (child == 0) {
        call();
        ::_exit(0);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFSIGNALED(status) &&
           WTERMSIG(status) == SIGKILL;
}

// Temporaries of the named road for one test, unnamed ones again after it.
class NamedRoad {
public:
    explicit NamedRoad(bool named) { XSafeOutputFile::UseNamedTemporaries(named); }
    ~NamedRoad() { XSafeOutputFile::UseNamedTemporaries(false); }
    NamedRoad(const NamedRoad &) = delete;
    NamedRoad &operator=(const NamedRoad &) = delete;
};

// Called with each descriptor this program syncs, before the sync.
std::function<void(int)> syncWatcher;

} // namespace

// Every sync of the program passes here, so a test can see what is synced when.
extern "C" int fsync(int fd) {
    if (syncWatcher)
        syncWatcher(fd);
    return static_cast<int>(::syscall(SYS_fsync, fd));
}

TEST(XSafeOutputFile, ANewFileAppearsOnlyWhenCommitted) {
    ScratchFolder folder;
    XSafeOutputFile output;
    output.Open(folder / "out.pdf");
    EXPECT_FALSE(output.InPlace());
    // The temporary file is made in the destination's folder, and is not the destination.
    EXPECT_EQ(fs::read_symlink(output.WritePath()).parent_path(), fs::canonical(folder.Path()));
    EXPECT_NE(fs::read_symlink(output.WritePath()).filename(), "out.pdf");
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
    EXPECT_EQ(fs::read_symlink(output.WritePath()).parent_path(), fs::canonical(folder / "real"));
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

TEST(XSafeOutputFile, TheTemporaryIsReachedOnlyThroughItsDescriptorNeverThroughItsName) {
    for (const bool named : {false, true}) {
        for (const bool newName : {false, true}) {
            SCOPED_TRACE(std::string(named ? "named" : "unnamed") + (newName ? ", new name" : ""));
            const NamedRoad road(named);
            ScratchFolder folder;
            WriteFileBytes(folder / "theirs", "not ours to write");
            XSafeOutputFile output;
            if (newName)
                output.OpenNew(folder.Path(), "out", "pdf");
            else
                output.Open(folder / "out.pdf");
            // Another user of the folder puts a link in the temporary's place before the writer opens it.
            std::vector<std::string> replaced;
            for (const std::string &name : FileNames(folder.Path())) {
                if (name == "theirs")
                    continue;
                fs::remove(folder / name);
                fs::create_symlink(folder / "theirs", folder / name);
                replaced.push_back(name);
            }
            // Unnamed, nothing shows in the folder before the commit.
            EXPECT_EQ(replaced.size(), named ? 1u : 0u);
            WriteFileBytes(output.WritePath(), "ours");
            // Named, the file they took the name of cannot be named again: it is lost, never theirs given.
            EXPECT_EQ(output.Commit(), !named);
            if (!named) {
                EXPECT_EQ(output.CommittedPath(), folder / "out.pdf");
                EXPECT_EQ(ReadFileBytes(folder / "out.pdf"), "ours");
            }
            EXPECT_EQ(ReadFileBytes(folder / "theirs"), "not ours to write");
            // The link is theirs: it stays as they made it.
            std::vector<std::string> expected = {"theirs"};
            if (!named)
                expected.push_back("out.pdf");
            expected.insert(expected.end(), replaced.begin(), replaced.end());
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(FileNames(folder.Path()), expected);
        }
    }
}

TEST(XSafeOutputFile, TheFolderIsSyncedAfterTheNameIsGivenOnEveryRoad) {
    struct Case {
        const char *name;
        bool named;
        bool newName;
        bool existing;
    };
    const Case cases[] = {
        {"replacing", false, false, true},       {"new file", false, false, false},
        {"new name", false, true, false},        {"named, replacing", true, false, true},
        {"named, new file", true, false, false}, {"named, new name", true, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const NamedRoad road(c.named);
        ScratchFolder folder;
        if (c.existing)
            WriteFileBytes(folder / "out.txt", "earlier");
        struct stat folderInfo {};
        ASSERT_EQ(::stat(folder.Path().c_str(), &folderInfo), 0);
        const fs::path expected = c.newName && c.existing ? folder / "out 1.txt" : folder / "out.txt";
        // What the file held each time the folder was synced.
        std::vector<std::string> seen;
        syncWatcher = [&](int fd) {
            struct stat info {};
            if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) && info.st_ino == folderInfo.st_ino &&
                info.st_dev == folderInfo.st_dev)
                seen.push_back(fs::exists(expected) ? ReadFileBytes(expected) : "missing");
        };
        XSafeOutputFile output;
        if (c.newName)
            output.OpenNew(folder.Path(), "out", "txt");
        else
            output.Open(folder / "out.txt");
        WriteFileBytes(output.WritePath(), "new");
        const bool committed = output.Commit();
        syncWatcher = nullptr;
        ASSERT_TRUE(committed);
        EXPECT_EQ(output.CommittedPath(), expected);
        EXPECT_EQ(seen, std::vector<std::string>{"new"});
    }
}

TEST(XSafeOutputFile, AKilledWriterLeavesNothingBehind) {
    ScratchFolder folder;
    WriteFileBytes(folder / "out.pdf", "earlier");
    const std::string bytes(1 << 20, 'x');
    EXPECT_TRUE(DiesKilled([&] {
        XSafeOutputFile output;
        output.Open(folder / "out.pdf");
        WriteFileBytes(output.WritePath(), bytes);
        ::raise(SIGKILL);
    }));
    EXPECT_TRUE(DiesKilled([&] {
        XSafeOutputFile output;
        output.OpenNew(folder.Path(), "out", "pdf");
        WriteFileBytes(output.WritePath(), bytes);
        ::raise(SIGKILL);
    }));
    EXPECT_EQ(FileNames(folder.Path()), std::vector<std::string>{"out.pdf"});
    EXPECT_EQ(ReadFileBytes(folder / "out.pdf"), "earlier");
}

TEST(XSafeOutputFile, OnlyOurOwnOldTemporariesThatNoWriterHoldsAreRemoved) {
    ScratchFolder folder;
    const auto age = [&](const std::string &name, std::chrono::seconds by) {
        const timespec times[2] = {{::time(nullptr) - by.count(), 0}, {::time(nullptr) - by.count(), 0}};
        return ::utimensat(AT_FDCWD, (folder / name).c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
    };
    const std::chrono::hours hours2(2);
    // Writers killed on the named road, as on a file system without unnamed files.
    {
        const NamedRoad road(true);
        for (int run = 0; run < 2; ++run)
            ASSERT_TRUE(DiesKilled([&] {
                XSafeOutputFile output;
                output.Open(folder / "Report.pdf");
                WriteFileBytes(output.WritePath(), "partial");
                ::raise(SIGKILL);
            }));
    }
    std::vector<std::string> killed = FileNames(folder.Path());
    ASSERT_EQ(killed.size(), 2u);
    ASSERT_TRUE(age(killed[0], hours2));
    const std::string held = ".Report.pdf.00000000000000aa.part";
    const std::string other = ".Report.pdf.note.part";
    const std::string link = ".Report.pdf.00000000000000bb.part";
    const std::string foreign = ".Report.pdf.00000000000000cc.part";
    const std::string folderOfOurForm = ".Report.pdf.00000000000000dd.part";
    for (const std::string &name : {held, other, foreign})
        WriteFileBytes(folder / name, "kept");
    fs::create_directory(folder / folderOfOurForm);
    fs::create_symlink(folder / held, folder / link);
    const int lock = ::open((folder / held).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    // Another user's file, where this user may give files away.
    const bool giveAway = ::geteuid() == 0 && ::chown((folder / foreign).c_str(), 65534, 65534) == 0;
    if (!giveAway)
        fs::remove(folder / foreign);
    for (const std::string &name : {held, other, link, folderOfOurForm})
        ASSERT_TRUE(age(name, hours2));
    ASSERT_TRUE(!giveAway || age(foreign, hours2));

    EXPECT_EQ(XSafeOutputFile::RemoveStaleTemporaries(folder.Path(), std::chrono::hours(1)), 1);
    std::vector<std::string> expected = {killed[1], held, other, link, folderOfOurForm};
    if (giveAway)
        expected.push_back(foreign);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(FileNames(folder.Path()), expected);
    // Once its writer is gone, the held one goes too; a fresh one stays until it is old.
    ::close(lock);
    EXPECT_EQ(XSafeOutputFile::RemoveStaleTemporaries(folder.Path(), std::chrono::hours(1)), 1);
    EXPECT_TRUE(fs::exists(folder / killed[1]));

    // The first output of a run into the folder sweeps it.
    ASSERT_TRUE(age(killed[1], hours2));
    XSafeOutputFile output;
    output.Open(folder / "Report.pdf");
    EXPECT_FALSE(fs::exists(folder / killed[1]));
    EXPECT_TRUE(fs::exists(folder / other));
}

TEST(XSafeOutputFile, ALinkIsFollowedToItsTargetWhichIsMadeWhenMissing) {
    ScratchFolder folder;
    fs::create_directory(folder / "real");
    struct Case {
        const char *link;
        fs::path target;
        fs::path written;
    };
    const Case cases[] = {
        {"absolute.pdf", folder / "real" / "a.pdf", folder / "real" / "a.pdf"},
        {"relative.pdf", "real/b.pdf", folder / "real" / "b.pdf"},
        {"chain.pdf", "relative.pdf", folder / "real" / "b.pdf"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.link);
        fs::create_symlink(c.target, folder / c.link);
        XSafeOutputFile output;
        output.Open(folder / c.link);
        WriteFileBytes(output.WritePath(), c.link);
        ASSERT_TRUE(output.Commit());
        EXPECT_EQ(output.CommittedPath(), c.written);
        EXPECT_TRUE(fs::is_symlink(folder / c.link));
        EXPECT_EQ(fs::read_symlink(folder / c.link), c.target);
        EXPECT_EQ(ReadFileBytes(c.written), c.link);
    }
    EXPECT_EQ(FileNames(folder / "real"), (std::vector<std::string>{"a.pdf", "b.pdf"}));
}

TEST(XSafeOutputFile, LoopsAndReadOnlyFilesAreRefusedBeforeAnythingIsMade) {
    ScratchFolder folder;
    fs::create_symlink("loop-b", folder / "loop-a");
    fs::create_symlink("loop-a", folder / "loop-b");
    fs::create_symlink("self", folder / "self");
    WriteFileBytes(folder / "locked.pdf", "read only");
    ::chmod((folder / "locked.pdf").c_str(), 0444);
    fs::create_symlink("locked.pdf", folder / "to-locked.pdf");
    struct Case {
        const char *name;
        int error;
    };
    const Case cases[] = {
        {"loop-a", ELOOP},         {"self", ELOOP},           {"locked.pdf", EACCES},
        {"to-locked.pdf", EACCES}, {"loop-a/out.pdf", ELOOP},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool named : {false, true}) {
            const NamedRoad road(named);
            XSafeOutputFile output;
            errno = 0;
            EXPECT_EQ(ThrownCode([&] { output.Open(folder / c.name); }), kOutputFileFailed);
            EXPECT_EQ(errno, c.error) << std::strerror(errno);
            EXPECT_TRUE(output.WritePath().empty());
        }
    }
    EXPECT_EQ(FileNames(folder.Path()),
              (std::vector<std::string>{"locked.pdf", "loop-a", "loop-b", "self", "to-locked.pdf"}));
    EXPECT_TRUE(fs::is_symlink(folder / "loop-a"));
    EXPECT_EQ(ReadFileBytes(folder / "locked.pdf"), "read only");
}

TEST(XSafeOutputFile, LongNamesFitBeforeAnyWorkStarts) {
    ScratchFolder folder;
    // New names: the base is shortened so that name, number and extension fit, each time.
    for (const size_t length : {251u, 252u, 255u, 400u}) {
        SCOPED_TRACE(length);
        const std::string base(length, 'n');
        std::vector<fs::path> written;
        for (int run = 0; run < 3; ++run) {
            XSafeOutputFile output;
            output.OpenNew(folder.Path(), base, "pdf");
            WriteFileBytes(output.WritePath(), "pdf");
            ASSERT_TRUE(output.Commit()) << run;
            EXPECT_LE(output.CommittedPath().filename().string().size(), 255u);
            EXPECT_EQ(output.CommittedPath().extension(), ".pdf");
            written.push_back(output.CommittedPath());
        }
        EXPECT_EQ(std::set<fs::path>(written.begin(), written.end()).size(), 3u);
        for (const fs::path &file : written)
            fs::remove(file);
    }
    // A destination named by the caller that no folder can hold fails at once.
    XSafeOutputFile output;
    errno = 0;
    EXPECT_EQ(ThrownCode([&] { output.Open(folder / std::string(256, 'x')); }), kOutputFileFailed);
    EXPECT_EQ(errno, ENAMETOOLONG);
    EXPECT_TRUE(output.WritePath().empty());
    output.Open(folder / std::string(255, 'x'));
    WriteFileBytes(output.WritePath(), "fits");
    EXPECT_TRUE(output.Commit());
    EXPECT_EQ(FileNames(folder.Path()), std::vector<std::string>{std::string(255, 'x')});
}
