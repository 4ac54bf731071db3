// Outputs into shared sticky folders (as /tmp), where another user may plant links, FIFOs and files, and
// outputs that replace another user's file. A second user's files are made by giving them away, which
// only root may; elsewhere these tests skip.
#include "CapturedCall.h"
#include "FileBytes.h"
#include "SafeOutputFixtures.h"
#include "ScratchFolder.h"
#include "stream/XSafeOutputFile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr uid_t kOther = 65534;

// Makes `path` (a link too) the other user's; false where this user may not give files away.
bool GiveAway(const fs::path &path) {
    return ::geteuid() == 0 && ::lchown(path.c_str(), kOther, kOther) == 0;
}

void MakeStickyFolder(const fs::path &path) {
    fs::create_directory(path);
    ASSERT_EQ(::chmod(path.c_str(), 01777), 0);
}

struct stat StatOf(const fs::path &path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info;
}

} // namespace

TEST(XSafeOutputFile, ALinkAmongTheFoldersOfThePathIsFollowedOnlyAsTheKernelAllows) {
    ScratchFolder folder;
    // This user's private folder, which links of the other user's lead to.
    const fs::path victim = folder / "victim";
    fs::create_directory(victim);
    ASSERT_EQ(::chmod(victim.c_str(), 0700), 0);
    WriteFileBytes(victim / "secret.txt", "secret");
    const fs::path shared = folder / "shared";
    const fs::path theirs = folder / "theirs";
    const fs::path open = folder / "open";
    MakeStickyFolder(shared);
    MakeStickyFolder(theirs);
    fs::create_directory(open);
    ASSERT_EQ(::chmod(open.c_str(), 0777), 0);
    if (!GiveAway(theirs))
        GTEST_SKIP() << "no second user can be made here";
    struct Link {
        fs::path link;
        fs::path target;
        bool theirs;
    };
    const Link links[] = {
        {shared / "dirlink", victim, true}, {shared / "chain", "dirlink", false},
        {shared / "own", victim, false},    {theirs / "ownerlink", victim, true},
        {open / "dirlink", victim, true},   {folder / "to-shared", shared, false},
    };
    for (const Link &l : links) {
        fs::create_symlink(l.target, l.link);
        if (l.theirs) {
            ASSERT_TRUE(GiveAway(l.link));
        }
    }
    struct Case {
        fs::path destination;
        bool followed;
    };
    const Case cases[] = {
        // Planted by the other user in a folder of this one's: neither a file there nor a new one.
        {shared / "dirlink" / "secret.txt", false},
        {shared / "dirlink" / "new.pdf", false},
        {shared / "chain" / "new.pdf", false},
        {folder / "to-shared" / "dirlink" / "new.pdf", false},
        {shared / "dirlink" / ".." / "victim" / "new.pdf", false},
        // This user's own link; the folder owner's; one in a folder that is not sticky.
        {shared / "own" / "own.pdf", true},
        {theirs / "ownerlink" / "owner.pdf", true},
        {open / "dirlink" / "open.pdf", true},
    };
    for (const bool named : {false, true}) {
        const NamedRoad road(named);
        for (const Case &c : cases) {
            SCOPED_TRACE(c.destination.string() + (named ? ", named" : ""));
            XSafeOutputFile output;
            errno = 0;
            const int code = ThrownCode([&] { output.Open(c.destination); });
            if (!c.followed) {
                EXPECT_EQ(code, kOutputFileFailed);
                EXPECT_EQ(errno, EACCES) << std::strerror(errno);
                EXPECT_TRUE(output.WritePath().empty());
                continue;
            }
            ASSERT_EQ(code, 0);
            WriteFileBytes(output.WritePath(), "written");
            ASSERT_TRUE(output.Commit());
            EXPECT_EQ(ReadFileBytes(victim / c.destination.filename()), "written");
        }
        // A new name in that folder, the same.
        XSafeOutputFile output;
        errno = 0;
        EXPECT_EQ(ThrownCode([&] { output.OpenNew(shared / "dirlink", "new", "pdf"); }), kOutputFileFailed);
        EXPECT_EQ(errno, EACCES) << std::strerror(errno);
        output.OpenNew(shared / "own", "new", "pdf");
        WriteFileBytes(output.WritePath(), "new");
        ASSERT_TRUE(output.Commit());
    }
    EXPECT_EQ(ReadFileBytes(victim / "secret.txt"), "secret");
    EXPECT_EQ(FileNames(victim), (std::vector<std::string>{"new 1.pdf", "new.pdf", "open.pdf", "own.pdf",
                                                           "owner.pdf", "secret.txt"}));
    EXPECT_EQ(FileNames(shared), (std::vector<std::string>{"chain", "dirlink", "own"}));
}

TEST(XSafeOutputFile, AFIFOOrFileAnotherUserPlantedInASharedStickyFolderIsNotWrittenInto) {
    ScratchFolder folder;
    const fs::path shared = folder / "shared";
    const fs::path theirs = folder / "theirs";
    MakeStickyFolder(shared);
    MakeStickyFolder(theirs);
    if (!GiveAway(theirs))
        GTEST_SKIP() << "no second user can be made here";
    struct Case {
        fs::path path;
        bool fifo;
        bool othersFile;
        bool written;
    };
    const Case cases[] = {
        {shared / "planted.pdf", true, true, false},
        {shared / "planted.txt", false, true, false},
        // The folder owner's, and this user's own.
        {theirs / "owners.pdf", true, true, true},
        {theirs / "owners.txt", false, true, true},
        {shared / "mine.pdf", true, false, true},
        {shared / "mine.txt", false, false, true},
    };
    for (const Case &c : cases) {
        if (c.fifo) {
            ASSERT_EQ(::mkfifo(c.path.c_str(), 0666), 0);
        } else {
            WriteFileBytes(c.path, "theirs");
        }
        ASSERT_EQ(::chmod(c.path.c_str(), 0666), 0);
        if (c.othersFile) {
            ASSERT_TRUE(GiveAway(c.path));
        }
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        // A reader waits at each FIFO, so that only the rule keeps the output out.
        const int reader = c.fifo ? ::open(c.path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
        XSafeOutputFile output;
        errno = 0;
        const int code = ThrownCode([&] { output.Open(c.path); });
        if (c.written) {
            ASSERT_EQ(code, 0);
            WriteFileBytes(output.WritePath(), "ours");
            EXPECT_TRUE(output.Commit());
        } else {
            EXPECT_EQ(code, kOutputFileFailed);
            EXPECT_EQ(errno, EACCES) << std::strerror(errno);
        }
        std::string got;
        if (c.fifo) {
            char buffer[16];
            const ssize_t read = ::read(reader, buffer, sizeof buffer);
            got.assign(buffer, read > 0 ? size_t(read) : 0);
            ::close(reader);
        } else {
            got = ReadFileBytes(c.path);
        }
        EXPECT_EQ(got, c.written ? "ours" : c.fifo ? "" : "theirs");
        if (!c.written) {
            EXPECT_EQ(StatOf(c.path).st_uid, kOther);
        }
    }
    EXPECT_EQ(FileNames(shared),
              (std::vector<std::string>{"mine.pdf", "mine.txt", "planted.pdf", "planted.txt"}));
}

TEST(XSafeOutputFile, AReplacedFileNeverPassesOnSetIdBitsNorAnotherUsersPermissions) {
    const mode_t mask = ::umask(022);
    struct Case {
        const char *name;
        mode_t mode;
        bool othersFile;
        mode_t expected;
    };
    const Case cases[] = {
        {"setuid.pdf", 04755, false, 0755},       {"setgid.pdf", 02770, false, 0770},
        {"both.pdf", 06777, false, 0777},         {"plain.pdf", 0640, false, 0640},
        {"theirs-setuid.pdf", 04777, true, 0644}, {"theirs-open.pdf", 0666, true, 0644},
        {"theirs-private.pdf", 0600, true, 0644},
    };
    for (const bool named : {false, true}) {
        const NamedRoad road(named);
        ScratchFolder folder;
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (named ? ", named" : ""));
            const fs::path path = folder / c.name;
            WriteFileBytes(path, "earlier");
            if (c.othersFile && !GiveAway(path))
                continue;
            ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
            XSafeOutputFile output;
            output.Open(path);
            WriteFileBytes(output.WritePath(), "new");
            ASSERT_TRUE(output.Commit());
            const struct stat info = StatOf(path);
            EXPECT_EQ(info.st_mode & 07777, c.expected);
            EXPECT_EQ(info.st_uid, ::geteuid());
            EXPECT_EQ(ReadFileBytes(path), "new");
        }
    }
    ::umask(mask);
}
