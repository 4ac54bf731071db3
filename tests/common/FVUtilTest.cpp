#include "FVUtil.h"
#include "FileBytes.h"
#include "ScopedEnvironment.h"
#include "ScratchFolder.h"
#include "ShellCommand.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstring>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

unsigned Mode(const fs::path &path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 0777 : 0;
}

} // namespace

TEST(SystemVersion, IsRunningMinusRequestedAtTheFirstPartThatDiffers) {
    // The kernel release as the uname tool prints it, e.g. "6.1.0-18-amd64".
    const std::string release = RunCommand("uname -r");
    int v[3] = {0, 0, 0};
    const char *at = release.c_str();
    for (int &part : v) {
        const auto [next, ec] = std::from_chars(at, at + std::strlen(at), part);
        ASSERT_EQ(ec, std::errc()) << release;
        at = *next == '.' ? next + 1 : next;
    }
    const struct {
        int major, minor, fixLevel, expected;
    } cases[] = {
        {v[0], v[1], v[2], 0},     {v[0] + 1, v[1], v[2], -1},    {v[0] - 1, v[1] + 9, v[2] + 9, 1},
        {v[0], v[1] + 2, 0, -2},   {v[0], v[1] - 3, v[2] + 9, 3}, {v[0], v[1], v[2] + 1, -1},
        {v[0], v[1], v[2] - 4, 4},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CompareSystemVersion(c.major, c.minor, c.fixLevel), c.expected)
            << release << " against " << c.major << '.' << c.minor << '.' << c.fixLevel;
}

TEST(ApplicationSupportFolder, LivesUnderXdgDataHomeAndIsMadePrivate) {
    ScratchFolder data;
    ScopedEnvironment xdg("XDG_DATA_HOME", (data.Path() / "share").c_str());
    fs::path folder = GetApplicationSupportFolder("Folivo-Files");
    EXPECT_EQ(folder, data.Path() / "share" / "Folivo-Files");
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(Mode(folder), 0700u);
    EXPECT_EQ(Mode(data.Path() / "share"), 0700u);
    EXPECT_EQ(GetApplicationSupportFolder(), data.Path() / "share" / "FVApplication");
    EXPECT_TRUE(fs::is_directory(data.Path() / "share" / "FVApplication"));
}

TEST(ApplicationSupportFolder, DefaultsToLocalShareUnderHome) {
    ScratchFolder home;
    ScopedEnvironment homeVariable("HOME", home.Path().c_str());
    for (const char *xdg : {static_cast<const char *>(nullptr), "", "relative/share"}) {
        ScopedEnvironment xdgVariable("XDG_DATA_HOME", xdg);
        fs::path folder = GetApplicationSupportFolder("Folivo-Info");
        EXPECT_EQ(folder, home.Path() / ".local" / "share" / "Folivo-Info");
        EXPECT_TRUE(fs::is_directory(folder));
    }
    EXPECT_FALSE(fs::exists("relative"));
}

TEST(ApplicationSupportFolder, LeavesWhatIsAlreadyThere) {
    ScratchFolder data;
    ScopedEnvironment xdg("XDG_DATA_HOME", data.Path().c_str());
    fs::create_directory(data.Path() / "Folivo-Info");
    fs::permissions(data.Path() / "Folivo-Info", fs::perms(0750));
    WriteFileBytes(data.Path() / "Folivo-Info" / "Collections.plist", "kept");
    EXPECT_EQ(GetApplicationSupportFolder("Folivo-Info"), data.Path() / "Folivo-Info");
    EXPECT_EQ(Mode(data.Path() / "Folivo-Info"), 0750u);
    EXPECT_EQ(ReadFileBytes(data.Path() / "Folivo-Info" / "Collections.plist"), "kept");
}

TEST(FileSizeString, UsesBinaryStepsWithGrowingPrecision) {
    const double KB = 1024, MB = KB * 1024, GB = MB * 1024, TB = GB * 1024;
    const struct {
        double number;
        const char *text;
    } cases[] = {
        {0, "0 B"},
        {1, "1 B"},
        {1023, "1023 B"},
        {1024, "1.0 KB"},
        {1536, "1.5 KB"},
        {1023.96 * KB, "1024.0 KB"},
        {MB, "1.00 MB"},
        {2.5 * MB, "2.50 MB"},
        {5 * GB, "5.000 GB"},
        {5 * TB, "5.0000 TB"},
        {5 * TB * 1024, "5120.0000 TB"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(GetFileSizeString(c.number), c.text) << c.number;
}

TEST(FileSizeString, DecimalVariantUsesStepsOfOneThousand) {
    const struct {
        double number;
        const char *text;
    } cases[] = {
        {999, "999 B"},       {1000, "1.0 KB"},  {1536, "1.5 KB"},
        {1500000, "1.50 MB"}, {2e9, "2.000 GB"}, {3e12, "3.0000 TB"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(GetDecimalFileSizeString(c.number), c.text) << c.number;
}

TEST(StringSorting, IgnoresCaseAndWidthComparesNumbersAndForcesAnOrder) {
    const std::locale &classic = std::locale::classic();
    const struct {
        const char *a;
        const char *b;
        int expected;
    } cases[] = {
        {"file2", "file10", -1},
        {"file10", "file9", 1},
        {"abc", "ABD", -1},
        {"Page 007", "Page 8", -1},
        {"\xEF\xBD\x81\xEF\xBD\x82\xEF\xBD\x83"
         "2",
         "abc10", -1},
        {"File", "file", -1},
        {"a01", "a1", -1},
        {"x", "x", 0},
        {"", "a", -1},
        {"ab", "a", 1},
        {"\xFF", "\xFE", 1},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(CompareStringsForSorting(c.a, c.b, classic), c.expected) << c.a << " vs " << c.b;
        EXPECT_EQ(CompareStringsForSorting(c.b, c.a, classic), -c.expected) << c.b << " vs " << c.a;
    }
}

TEST(UrlText, BaseNameDropsFolderAndExtension) {
    const struct {
        const char *url;
        const char *base;
    } cases[] = {
        {"/a/b/Report.final.pdf", "Report.final"},
        {"/a/b/folder/", "folder"},
        {"/a/.hidden", ".hidden"},
        {"Plain", "Plain"},
        {"", ""},
    };
    for (const auto &c : cases) {
        bool success = false;
        EXPECT_EQ(GetBaseNameStringFromURL(c.url, &success), c.base) << c.url;
        EXPECT_EQ(success, c.base[0] != '\0') << c.url;
    }
}

TEST(UrlText, PathTextAndItsCopy) {
    bool success = false;
    EXPECT_EQ(GetPathStringFromURL("/a b/c", &success), "/a b/c");
    EXPECT_TRUE(success);
    EXPECT_EQ(GetPathStringFromURL("", &success), "");
    EXPECT_FALSE(success);
    std::unique_ptr<char[]> copy = CopyPathCStringFromURL("/a b/c");
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy.get(), "/a b/c");
    EXPECT_EQ(CopyPathCStringFromURL(""), nullptr);
}

TEST(UrlText, EqualityComparesNormalisedAbsolutePaths) {
    EXPECT_TRUE(isEqualToURL("/a/b/../c", "/a/c"));
    EXPECT_TRUE(isEqualToURL("/a/b/", "/a/b"));
    EXPECT_TRUE(isEqualToURL("x.pdf", fs::current_path() / "x.pdf"));
    EXPECT_FALSE(isEqualToURL("/a/b", "/a/c"));
    EXPECT_FALSE(isEqualToURL("", ""));
}
