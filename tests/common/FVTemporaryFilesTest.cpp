#include "FVUtil.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const std::string kUUID = "[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}";

bool NameMatches(const fs::path &path, const std::string &pattern) {
    return std::regex_match(path.filename().string(), std::regex(pattern));
}

fs::path TemporaryFolder() {
    std::optional<fs::path> url = GetTemporaryURL();
    return url ? url->parent_path() : fs::path();
}

} // namespace

TEST(TemporaryFiles, LiveInAPrivateFolderOfTheProcess) {
    std::optional<fs::path> url = GetTemporaryURL();
    ASSERT_TRUE(url.has_value());
    EXPECT_TRUE(NameMatches(*url, kUUID)) << *url;
    struct stat info {};
    ASSERT_EQ(::stat(url->parent_path().c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(info.st_uid, ::getuid());
    EXPECT_TRUE(NameMatches(url->parent_path(), "Folivo-.{6}"));
}

TEST(TemporaryFiles, AreCreatedEmptyAndUnique) {
    std::set<fs::path> names;
    for (int i = 0; i < 50; ++i) {
        std::optional<fs::path> url = GetTemporaryURL();
        ASSERT_TRUE(url.has_value());
        EXPECT_TRUE(fs::is_regular_file(*url));
        EXPECT_EQ(fs::file_size(*url), 0u);
        EXPECT_TRUE(names.insert(*url).second);
    }
}

TEST(TemporaryFiles, FolderFollowsTmpdirAndIsRemovedAtExit) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ScratchFolder base;
            ::setenv("TMPDIR", base.Path().c_str(), 1);
            int channel[2];
            if (::pipe(channel) != 0)
                std::_Exit(2);
            pid_t child = ::fork();
            if (child == 0) {
                std::string folder = TemporaryFolder().string();
                if (::write(channel[1], folder.data(), folder.size()) != static_cast<ssize_t>(folder.size()))
                    std::_Exit(2);
                std::exit(0);
            }
            ::close(channel[1]);
            char text[4096];
            ssize_t length = ::read(channel[0], text, sizeof text);
            int status = 0;
            ::waitpid(child, &status, 0);
            fs::path folder(std::string(text, length > 0 ? static_cast<std::size_t>(length) : 0));
            bool ok = folder.parent_path() == base.Path() && !fs::exists(folder);
            fs::remove_all(base.Path());
            std::_Exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(TemporaryFiles, AppropriateForADestinationSitsInsideItsFolder) {
    ScratchFolder folder;
    std::optional<fs::path> url = GetTemporaryURLAppropriateForURL(folder.Path() / "out.pdf");
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(url->parent_path(), folder.Path());
    EXPECT_TRUE(NameMatches(*url, kUUID));
    EXPECT_TRUE(fs::is_regular_file(*url));
}

TEST(TemporaryFiles, AppropriateForAMissingFolderFallsBackToTheTemporaryFolder) {
    ScratchFolder folder;
    std::optional<fs::path> url = GetTemporaryURLAppropriateForURL(folder.Path() / "missing" / "out.pdf");
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(url->parent_path(), TemporaryFolder());
}

TEST(TemporaryFiles, InDirectoryJoinsPrefixUUIDAndExtension) {
    ScratchFolder folder;
    fs::path url = GetTemporaryURLInDirectory(folder.Path(), "XPStoPDF", "pdf");
    EXPECT_EQ(url.parent_path(), folder.Path());
    EXPECT_TRUE(NameMatches(url, "XPStoPDF" + kUUID + "\\.pdf")) << url;
    EXPECT_TRUE(fs::is_regular_file(url));

    fs::path bare = GetTemporaryURLInDirectory({}, {}, {});
    EXPECT_EQ(bare.parent_path(), TemporaryFolder());
    EXPECT_TRUE(NameMatches(bare, kUUID)) << bare;
}

TEST(TemporaryFiles, InAMissingDirectoryTheNameIsStillGiven) {
    ScratchFolder folder;
    fs::path url = GetTemporaryURLInDirectory(folder.Path() / "missing", "XPStoPDF", "pdf");
    EXPECT_EQ(url.parent_path(), folder.Path() / "missing");
    EXPECT_FALSE(fs::exists(url.parent_path()));
}

TEST(TemporaryFiles, WithPrefixJoinsWithAHyphen) {
    fs::path url = GetTemporaryURLWithPrefix("XPStoPDF");
    EXPECT_EQ(url.parent_path(), TemporaryFolder());
    EXPECT_TRUE(NameMatches(url, "XPStoPDF-" + kUUID)) << url;
    EXPECT_TRUE(fs::is_regular_file(url));
}

TEST(DailyMarker, IsStaleWhenMissingAndFreshOnceTouched) {
    fs::path marker = TemporaryFolder() / ".FVStore";
    fs::remove(marker);
    EXPECT_TRUE(IsDailyMarkerStale());
    TouchDailyMarker();
    EXPECT_TRUE(fs::is_regular_file(marker));
    EXPECT_FALSE(IsDailyMarkerStale());
    EXPECT_TRUE(fs::exists(marker));
    fs::remove(marker);
    EXPECT_TRUE(IsDailyMarkerStale());
}
