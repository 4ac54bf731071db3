// What a replaced file of the user's keeps: its group (also in a set-group-ID folder of another group) and
// its access control list, read back by getfacl; where the group cannot be kept, no one gains access the
// old file denied. Groups the user is no member of, and a second user, are made by root; elsewhere those
// tests skip.
#include "FileBytes.h"
#include "SafeOutputFixtures.h"
#include "ScratchFolder.h"
#include "ShellCommand.h"
#include "stream/XSafeOutputFile.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A user, and groups that this process (root) is no member of.
constexpr uid_t kOther = 65534;
constexpr gid_t kOtherGroup = 65534;
constexpr gid_t kGroup = 4242;
constexpr gid_t kFolderGroup = 4343;
// A group the other user is made a member of.
constexpr gid_t kMemberGroup = 4545;

std::string Quoted(const fs::path &path) {
    if (path.string().find('\'') != std::string::npos)
        throw std::runtime_error("unexpected path");
    return "'" + path.string() + "'";
}

// Gives each file exactly the ACL of setfacl's entries; false where the file system keeps none.
bool SetACLs(const std::vector<std::pair<fs::path, std::string>> &files) {
    std::string command = "true";
    for (const auto &[path, entries] : files)
        command += " && setfacl --set " + entries + " " + Quoted(path);
    return RunCommandWithStatus(command + " 2>&1").exitCode == 0;
}

// Each file's ACL as getfacl lists it, owner and group left out: its permissions where it has none beyond.
std::vector<std::string> ACLsOf(const std::vector<fs::path> &paths) {
    std::string command = "getfacl --omit-header --numeric --absolute-names";
    for (const fs::path &path : paths)
        command += " " + Quoted(path);
    const std::string listed = RunCommandWithStatus(command + " 2>&1").output;
    std::vector<std::string> acls;
    for (size_t at = 0, end; (end = listed.find("\n\n", at)) != std::string::npos; at = end + 2)
        acls.push_back(listed.substr(at, end - at));
    return acls;
}

struct stat StatOf(const fs::path &path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info;
}

// Replaces the file through an output; false when the output cannot be made or committed.
bool Replace(const fs::path &path) {
    XSafeOutputFile output;
    if (!output.TryOpen(path))
        return false;
    WriteFileBytes(output.WritePath(), "new");
    return output.Commit();
}

// Replaces the files as the other user, a member of kMemberGroup besides its own, in a child process; true
// when every one was.
bool ReplaceAsOtherUser(const std::vector<fs::path> &paths) {
    const pid_t child = ::fork();
    if (child == 0) {
        const gid_t groups[] = {kMemberGroup};
        if (::setgroups(1, groups) != 0 || ::setgid(kOtherGroup) != 0 || ::setuid(kOther) != 0)
            ::_exit(2);
        bool replaced = true;
        for (const fs::path &path : paths)
            replaced = Replace(path) && replaced;
        ::_exit(replaced ? 0 : 1);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

} // namespace

TEST(XSafeOutputFile, AReplacedFileKeepsItsGroupAlsoInASetGroupIdFolderOfAnother) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "no group of which this user is no member can be given here";
    for (const bool named : {false, true}) {
        const NamedRoad road(named);
        ScratchFolder folder;
        const fs::path shared = folder / "shared";
        fs::create_directory(shared);
        ASSERT_EQ(::chown(shared.c_str(), 0, kFolderGroup), 0);
        ASSERT_EQ(::chmod(shared.c_str(), 02775), 0);
        for (const fs::path &path : {folder / "out.pdf", shared / "out.pdf"}) {
            SCOPED_TRACE(path.string() + (named ? ", named" : ""));
            WriteFileBytes(path, "earlier");
            ASSERT_EQ(::chown(path.c_str(), 0, kGroup), 0);
            ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
            ASSERT_TRUE(Replace(path));
            const struct stat info = StatOf(path);
            EXPECT_EQ(info.st_gid, kGroup);
            EXPECT_EQ(info.st_mode & 07777, 0640u);
            EXPECT_EQ(ReadFileBytes(path), "new");
        }
    }
}

TEST(XSafeOutputFile, AReplacedFileKeepsItsACLAndTakesNoneFromItsFolder) {
    struct Case {
        const char *name;
        const char *entries;
    };
    const Case cases[] = {
        // The group bits of the permissions are the mask: the group itself may read nothing.
        {"reader.pdf", "u::rw-,u:65534:r--,g::---,m::r--,o::---"},
        {"groups.pdf", "u::rwx,u:65534:rw-,g::r-x,g:4444:r--,m::rwx,o::---"},
        // Permissions only.
        {"plain.pdf", "u::rw-,g::r--,o::---"},
    };
    for (const bool named : {false, true}) {
        const NamedRoad road(named);
        ScratchFolder folder;
        // What the folder gives new files is not what a replaced file had.
        if (!SetACLs(
                {{folder.Path(), "u::rwx,g::r-x,o::r-x,d:u::rwx,d:u:65534:rw-,d:g::rwx,d:m::rwx,d:o::r-x"}}))
            GTEST_SKIP() << "the file system keeps no ACLs";
        std::vector<std::pair<fs::path, std::string>> acls;
        std::vector<fs::path> paths;
        for (const Case &c : cases) {
            const fs::path path = folder / c.name;
            WriteFileBytes(path, "earlier");
            acls.emplace_back(path, c.entries);
            paths.push_back(path);
        }
        ASSERT_TRUE(SetACLs(acls));
        const std::vector<std::string> before = ACLsOf(paths);
        std::vector<mode_t> modes;
        for (const fs::path &path : paths) {
            modes.push_back(StatOf(path).st_mode & 07777);
            ASSERT_TRUE(Replace(path)) << path;
        }
        ASSERT_EQ(before.size(), std::size(cases));
        EXPECT_EQ(ACLsOf(paths), before);
        for (size_t i = 0; i < paths.size(); ++i) {
            SCOPED_TRACE(paths[i].string() + (named ? ", named" : ""));
            EXPECT_EQ(StatOf(paths[i]).st_mode & 07777, modes[i]);
            EXPECT_EQ(ReadFileBytes(paths[i]), "new");
        }
    }
}

TEST(XSafeOutputFile, AReplacedFileWhoseGroupCannotBeKeptGivesNoOneMoreAccess) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "no second user can be made here";
    struct Case {
        const char *name;
        // The ACL before, and the one the new file must have.
        const char *before;
        const char *after;
        // The file's group is one the writer is a member of, so gives.
        bool member;
    };
    const Case cases[] = {
        // A member of the new group had the others' rights; a member of the old one now counts as other.
        {"private.pdf", "u::rw-,g::r--,o::---", "u::rw-,g::---,o::---", false},
        {"shared.pdf", "u::rw-,g::rw-,o::r--", "u::rw-,g::r--,o::r--", false},
        {"group-denied.pdf", "u::rw-,g::---,o::r--", "u::rw-,g::---,o::---", false},
        {"open.pdf", "u::rw-,g::rw-,o::rw-", "u::rw-,g::rw-,o::rw-", false},
        // A member of a named group matched only its entry; named users keep theirs.
        {"named.pdf", "u::rw-,u:0:rw-,g::rw-,g:4444:---,m::rw-,o::r--",
         "u::rw-,u:0:rw-,g::---,g:4444:---,m::rw-,o::r--", false},
        {"masked.pdf", "u::rw-,u:0:r--,g::rw-,m::r--,o::rw-", "u::rw-,u:0:r--,g::rw-,m::r--,o::r--", false},
        {"member.pdf", "u::rw-,u:0:r--,g::r--,m::r--,o::---", "u::rw-,u:0:r--,g::r--,m::r--,o::---", true},
    };
    ScratchFolder folder;
    ASSERT_EQ(::chmod(folder.Path().c_str(), 0755), 0);
    // What getfacl lists for each case's new file, and its permissions.
    std::vector<std::pair<fs::path, std::string>> expectedACLs;
    std::vector<fs::path> expectedFiles;
    for (const Case &c : cases) {
        expectedFiles.push_back(folder / (std::string("expected-") + c.name));
        WriteFileBytes(expectedFiles.back(), "");
        expectedACLs.emplace_back(expectedFiles.back(), c.after);
    }
    if (!SetACLs(expectedACLs))
        GTEST_SKIP() << "the file system keeps no ACLs";
    const std::vector<std::string> expected = ACLsOf(expectedFiles);
    ASSERT_EQ(expected.size(), std::size(cases));
    for (const bool named : {false, true}) {
        const NamedRoad road(named);
        for (const bool setGroupId : {false, true}) {
            const fs::path place =
                folder / ((setGroupId ? "shared" : "own") + std::string(named ? "-named" : ""));
            fs::create_directory(place);
            ASSERT_EQ(::chown(place.c_str(), kOther, setGroupId ? kFolderGroup : kOtherGroup), 0);
            ASSERT_EQ(::chmod(place.c_str(), setGroupId ? 02775 : 0755), 0);
            std::vector<std::pair<fs::path, std::string>> acls;
            std::vector<fs::path> paths;
            for (const Case &c : cases) {
                const fs::path path = place / c.name;
                WriteFileBytes(path, "earlier");
                ASSERT_EQ(::chown(path.c_str(), kOther, c.member ? kMemberGroup : kGroup), 0);
                acls.emplace_back(path, c.before);
                paths.push_back(path);
            }
            ASSERT_TRUE(SetACLs(acls));
            ASSERT_TRUE(ReplaceAsOtherUser(paths));
            const std::vector<std::string> got = ACLsOf(paths);
            ASSERT_EQ(got.size(), std::size(cases));
            for (size_t i = 0; i < paths.size(); ++i) {
                SCOPED_TRACE(paths[i].string());
                const struct stat info = StatOf(paths[i]);
                EXPECT_EQ(info.st_gid, cases[i].member ? kMemberGroup
                                       : setGroupId    ? kFolderGroup
                                                       : kOtherGroup);
                EXPECT_EQ(got[i], expected[i]);
                EXPECT_EQ(info.st_mode & 07777, StatOf(expectedFiles[i]).st_mode & 07777);
                EXPECT_EQ(ReadFileBytes(paths[i]), "new");
            }
        }
    }
}
