#include "FVUtil.h"
#include "FileBytes.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct FileNameCase {
    const char *base;
    const char *extension;
    std::vector<const char *> takenFiles;
    std::vector<const char *> takenFolders;
    const char *expected;
};

} // namespace

TEST(UniqueFileName, SkipsTakenNamesAndClaimsTheFirstFreeOne) {
    const FileNameCase cases[] = {
        {"Report", "pdf", {}, {}, "Report.pdf"},
        {"Report", "pdf", {"Report.pdf", "Report 1.pdf"}, {}, "Report 2.pdf"},
        {"Report", "pdf", {"Report.pdf", "Report 2.pdf"}, {}, "Report 1.pdf"},
        {"Report", "", {"Report"}, {}, "Report 1"},
        {"Report", "pdf", {"Report"}, {}, "Report.pdf"},
        {"Report", "pdf", {}, {"Report.pdf"}, "Report 1.pdf"},
        {"a.b", "txt", {"a.b.txt"}, {}, "a.b 1.txt"},
    };
    for (const FileNameCase &c : cases) {
        ScratchFolder folder;
        for (const char *name : c.takenFiles)
            WriteFileBytes(folder.Path() / name, "old");
        for (const char *name : c.takenFolders)
            fs::create_directory(folder.Path() / name);
        fs::path url = GetUniqueFileURL(folder.Path(), c.base, c.extension, false);
        EXPECT_EQ(url, folder.Path() / c.expected) << c.expected;
        EXPECT_TRUE(fs::is_regular_file(url)) << c.expected;
        EXPECT_EQ(fs::file_size(url), 0u) << c.expected;
        for (const char *name : c.takenFiles)
            EXPECT_EQ(ReadFileBytes(folder.Path() / name), "old") << name;
    }
}

TEST(UniqueFileName, OverwriteKeepsTheNameAndLeavesTheFileForTheWriterToReplace) {
    ScratchFolder folder;
    WriteFileBytes(folder.Path() / "Report.pdf", "old");
    bool claimed = true;
    fs::path url = GetUniqueFileURL(folder.Path(), "Report", "pdf", true, &claimed);
    EXPECT_EQ(url, folder.Path() / "Report.pdf");
    EXPECT_FALSE(claimed);
    EXPECT_EQ(ReadFileBytes(url), "old");
    EXPECT_FALSE(fs::exists(folder.Path() / "Report 1.pdf"));
}

TEST(UniqueFileName, OnlyAClaimThatStayedEmptyIsReleased) {
    ScratchFolder folder;
    WriteFileBytes(folder.Path() / "Empty.pdf", "");
    bool claimed = true;
    // An empty file that was there is not this call's claim.
    EXPECT_EQ(GetUniqueFileURL(folder.Path(), "Empty", "pdf", true, &claimed), folder.Path() / "Empty.pdf");
    EXPECT_FALSE(claimed);
    const fs::path unused = GetUniqueFileURL(folder.Path(), "Unused", "pdf", false, &claimed);
    EXPECT_TRUE(claimed);
    const fs::path written = GetUniqueFileURL(folder.Path(), "Written", "pdf", false, &claimed);
    EXPECT_TRUE(claimed);
    WriteFileBytes(written, "data");
    ReleaseFileClaim(unused);
    ReleaseFileClaim(written);
    EXPECT_FALSE(fs::exists(unused));
    EXPECT_EQ(ReadFileBytes(written), "data");
    EXPECT_TRUE(fs::exists(folder.Path() / "Empty.pdf"));
}

TEST(UniqueFileName, OverwriteNeverTakesTheNameOfAFolder) {
    ScratchFolder folder;
    fs::create_directory(folder.Path() / "Report.pdf");
    WriteFileBytes(folder.Path() / "Report.pdf" / "inside.txt", "kept");
    EXPECT_EQ(GetUniqueFileURL(folder.Path(), "Report", "pdf", true), folder.Path() / "Report 1.pdf");
    EXPECT_EQ(ReadFileBytes(folder.Path() / "Report.pdf" / "inside.txt"), "kept");
}

TEST(UniqueFileName, DanglingLinkTakesTheNameSoNothingIsWrittenThroughIt) {
    ScratchFolder folder;
    fs::create_symlink(folder.Path() / "elsewhere.pdf", folder.Path() / "Report.pdf");
    EXPECT_EQ(GetUniqueFileURL(folder.Path(), "Report", "pdf", false), folder.Path() / "Report 1.pdf");
    EXPECT_FALSE(fs::exists(folder.Path() / "elsewhere.pdf"));
}

TEST(UniqueFileName, NamesFromOutsideStayInsideTheFolder) {
    const struct {
        const char *base;
        const char *extension;
        const char *expected;
    } cases[] = {
        {"../../etc/passwd", "", ".._.._etc_passwd"},
        {"..", "", "__"},
        {".", "", "_"},
        {"", "", "_"},
        {"", ".", "__"},
        {"a/b", "x/y", "a_b.x_y"},
        {"..", "pdf", "...pdf"},
        {"", "pdf", ".pdf"},
    };
    for (const auto &c : cases) {
        ScratchFolder folder;
        fs::path url = GetUniqueFileURL(folder.Path(), c.base, c.extension, false);
        EXPECT_EQ(url, folder.Path() / c.expected) << c.base << " . " << c.extension;
        EXPECT_EQ(url.parent_path(), folder.Path());
    }
}

TEST(UniqueFileName, OverwriteOfAnEmptyNameNeverRemovesTheFolder) {
    ScratchFolder folder;
    WriteFileBytes(folder.Path() / "keep.txt", "kept");
    fs::path url = GetUniqueFileURL(folder.Path(), "", "", true);
    EXPECT_EQ(url, folder.Path() / "_");
    EXPECT_EQ(ReadFileBytes(folder.Path() / "keep.txt"), "kept");
}

TEST(UniqueFileName, UnwritableFolderGivesTheNameUnclaimed) {
    ScratchFolder folder;
    fs::path missing = folder.Path() / "missing";
    EXPECT_EQ(GetUniqueFileURL(missing, "Report", "pdf", false), missing / "Report.pdf");
    EXPECT_FALSE(fs::exists(missing));
}

TEST(UniqueFileName, ConcurrentCallersNeverShareAName) {
    ScratchFolder folder;
    std::mutex mutex;
    std::set<fs::path> names;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 25; ++i) {
                fs::path url = GetUniqueFileURL(folder.Path(), "Page", "png", false);
                std::lock_guard lock(mutex);
                EXPECT_TRUE(names.insert(url).second) << url;
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(names.size(), 200u);
}

TEST(UniqueFileName, ForFileUsesTheSourceNameWithoutExtension) {
    ScratchFolder folder;
    WriteFileBytes(folder.Path() / "Scan.final.pdf", "");
    EXPECT_EQ(GetUniqueFileURLForFile(folder.Path(), "/somewhere/Scan.final.xps", "pdf", false),
              folder.Path() / "Scan.final 1.pdf");
}

TEST(UniqueFolderName, SkipsOnlyDirectories) {
    ScratchFolder parent;
    fs::create_directory(parent.Path() / "Out");
    fs::create_directory(parent.Path() / "Out 1");
    WriteFileBytes(parent.Path() / "Out 2", "file");
    EXPECT_EQ(GetUniqueFolderURL(parent.Path(), "Out", false), parent.Path() / "Out 2");
    EXPECT_FALSE(GetUniqueFolderURL(parent.Path(), "Out", true).has_value());
    EXPECT_TRUE(fs::is_regular_file(parent.Path() / "Out 2"));
}

TEST(UniqueFolderName, CreatesTheFolderWithItsParents) {
    ScratchFolder parent;
    fs::path deep = parent.Path() / "a" / "b";
    std::optional<fs::path> url = GetUniqueFolderURL(deep, "Out", true);
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(*url, deep / "Out");
    EXPECT_TRUE(fs::is_directory(*url));
    EXPECT_EQ(GetUniqueFolderURL(deep, "Out", true), deep / "Out 1");
    EXPECT_TRUE(fs::is_directory(deep / "Out 1"));
}

TEST(UniqueFolderName, WithoutCreateNothingIsMade) {
    ScratchFolder parent;
    EXPECT_EQ(GetUniqueFolderURL(parent.Path() / "x", "Out", false), parent.Path() / "x" / "Out");
    EXPECT_FALSE(fs::exists(parent.Path() / "x"));
}

TEST(UniqueFolderName, ForFileUsesTheNameWithoutExtensionAndStaysInside) {
    ScratchFolder parent;
    EXPECT_EQ(GetUniqueFolderURLForFile(parent.Path(), "/docs/Manual.xps", true), parent.Path() / "Manual");
    EXPECT_EQ(GetUniqueFolderURL(parent.Path(), "../up", true), parent.Path() / ".._up");
    EXPECT_TRUE(fs::is_directory(parent.Path() / ".._up"));
}
