// The hidden folders a program writes a folder of files into: moved in under their names, removed with what
// is left in them, and those that a killed run left behind removed by a later run into the same folder,
// never one that a live run holds, another user's, or a name of another form.
#include "stream/StagingFolder.h"
#include "FileBytes.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The staging folders of `prefix` in the folder.
std::vector<std::string> StagingNames(const fs::path &folder, const std::string &prefix) {
    std::vector<std::string> names;
    for (const std::string &name : FileNames(folder))
        if (name.starts_with("." + prefix + "-"))
            names.push_back(name);
    return names;
}

// A child process that makes a staging folder in `folder` with a file in it and ends without removing
// it, as a run killed on the way does: the folder's path.
fs::path LeftByAKilledRun(const fs::path &folder, const std::string &prefix) {
    int channel[2];
    EXPECT_EQ(::pipe(channel), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        StagingFolder staging;
        if (!staging.Make(folder, prefix))
            ::_exit(1);
        WriteFileBytes(staging.Path() / "page-1.png", "partial");
        const std::string path = staging.Path().string();
        (void)!::write(channel[1], path.data(), path.size());
        ::_exit(0);
    }
    ::close(channel[1]);
    char buffer[4096];
    const ssize_t got = ::read(channel[0], buffer, sizeof buffer);
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return got > 0 ? fs::path(std::string(buffer, static_cast<size_t>(got))) : fs::path();
}

} // namespace

TEST(StagingFolder, FilesMoveInUnderTheirNamesAndTheFolderGoesWithWhatIsLeft) {
    ScratchFolder folder;
    WriteFileBytes(folder / "page.png", "earlier");
    WriteFileBytes(folder / "keep.txt", "kept");
    for (const bool replacing : {false, true}) {
        SCOPED_TRACE(replacing);
        StagingFolder staging;
        ASSERT_TRUE(staging.Make(folder.Path(), "harness"));
        EXPECT_EQ(StagingNames(folder.Path(), "harness").size(), 1u);
        struct stat info {};
        ASSERT_EQ(::stat(staging.Path().c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        WriteFileBytes(staging.Path() / "page.png", "new");
        const std::vector<fs::path> moved = staging.MoveInto(replacing);
        const fs::path expected = replacing ? folder / "page.png" : folder / "page 1.png";
        EXPECT_EQ(moved, std::vector<fs::path>{expected});
        EXPECT_EQ(ReadFileBytes(expected), "new");
        WriteFileBytes(staging.Path() / "left.png", "left");
        staging.Remove();
        EXPECT_TRUE(StagingNames(folder.Path(), "harness").empty());
        EXPECT_EQ(ReadFileBytes(folder / "keep.txt"), "kept");
    }
}

// A file whose move fails is told, so that the run does not claim what it did not write: as another user (the
// test runs as root, whom permissions do not stop), in an output folder that has become read-only.
TEST(StagingFolder, AFileThatCannotMoveInIsTold) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    ScratchFolder folder;
    ASSERT_EQ(::chown(folder.Path().c_str(), 65534, 65534), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0)
            ::_exit(10);
        StagingFolder staging;
        if (!staging.Make(folder.Path(), "harness"))
            ::_exit(11);
        WriteFileBytes(staging.Path() / "page.png", "new");
        if (::chmod(folder.Path().c_str(), 0555) != 0)
            ::_exit(12);
        const bool moved = !staging.MoveInto(false).empty();
        const int error = errno;
        const bool told = staging.LeftFilesBehind();
        ::chmod(folder.Path().c_str(), 0755);
        // Once the folder takes it, nothing is left behind.
        const bool later = !staging.MoveInto(false).empty() && !staging.LeftFilesBehind();
        staging.Remove();
        ::_exit(!moved && told && error == EACCES && later ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(FileNames(folder.Path()), std::vector<std::string>{"page.png"});
}

TEST(StagingFolder, ALaterRunRemovesOnlyTheFoldersOfRunsThatAreGone) {
    ScratchFolder folder;
    const fs::path stale = LeftByAKilledRun(folder.Path(), "harness");
    ASSERT_FALSE(stale.empty());
    ASSERT_TRUE(fs::exists(stale / "page-1.png"));
    // Another program's folder, a name of another form, and a folder of this form that is not private.
    const fs::path otherProgram = LeftByAKilledRun(folder.Path(), "other");
    fs::create_directory(folder / ".harness-notours");
    fs::create_directory(folder / ".harness-Open12");
    ASSERT_EQ(::chmod((folder / ".harness-Open12").c_str(), 0755), 0);
    // A live run's folder: held by this process.
    StagingFolder live;
    ASSERT_TRUE(live.Make(folder.Path(), "harness"));
    WriteFileBytes(live.Path() / "page-1.png", "live");
    EXPECT_FALSE(fs::exists(stale));

    const fs::path stale2 = LeftByAKilledRun(folder.Path(), "harness");
    // Another user's folder of the form: given away, which only root may.
    fs::path theirs;
    if (::geteuid() == 0) {
        theirs = folder / ".harness-Theirs";
        fs::create_directory(theirs);
        ASSERT_EQ(::chmod(theirs.c_str(), 0700), 0);
        ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
    }
    EXPECT_EQ(StagingFolder::RemoveStale(folder.Path(), "harness"), 1);
    EXPECT_FALSE(fs::exists(stale2));
    EXPECT_EQ(ReadFileBytes(live.Path() / "page-1.png"), "live");
    EXPECT_TRUE(fs::exists(otherProgram / "page-1.png"));
    EXPECT_TRUE(fs::exists(folder / ".harness-notours"));
    EXPECT_TRUE(fs::exists(folder / ".harness-Open12"));
    if (!theirs.empty()) {
        EXPECT_TRUE(fs::exists(theirs));
    }
}
