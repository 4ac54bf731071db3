#include "FVUtil.h"
#include "FileBytes.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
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

TEST(UniqueFileName, MoveTakesTheFirstFreeNameAndReplacesNothing) {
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
        const fs::path file = folder.Path() / ".written";
        WriteFileBytes(file, "new");
        const fs::path url = MoveToNewFileURL(file, folder.Path(), c.base, c.extension);
        EXPECT_EQ(url, folder.Path() / c.expected) << c.expected;
        EXPECT_EQ(ReadFileBytes(url), "new") << c.expected;
        EXPECT_FALSE(fs::exists(file)) << c.expected;
        for (const char *name : c.takenFiles)
            EXPECT_EQ(ReadFileBytes(folder.Path() / name), "old") << name;
    }
}

TEST(UniqueFileName, LongBaseNamesAreCutAtWholeCharactersSoEveryNumberedNameFits) {
    const std::string accented = "\xC3\xA9";     // two bytes
    const std::string clef = "\xF0\x9D\x84\x9E"; // four bytes
    struct Case {
        std::string base;
        const char *extension;
    };
    std::string accents;
    for (int i = 0; i < 127; ++i)
        accents += accented;
    std::string clefs;
    for (int i = 0; i < 63; ++i)
        clefs += clef;
    const Case cases[] = {
        {std::string(252, 'a'), "pdf"},
        {std::string(255, 'b'), "pdf"},
        {std::string(251, 'c'), "pdf"},
        {std::string(300, 'd'), ""},
        {accents, "pdf"},
        {clefs + "z", "txt"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.base.size());
        ScratchFolder folder;
        for (int n = 0; n < 12; ++n) {
            const fs::path file = folder.Path() / ".written";
            WriteFileBytes(file, std::to_string(n));
            const fs::path url = MoveToNewFileURL(file, folder.Path(), c.base, c.extension);
            ASSERT_FALSE(url.empty()) << n << ": " << std::strerror(errno);
            EXPECT_EQ(ReadFileBytes(url), std::to_string(n));
            const std::string name = url.filename().string();
            EXPECT_LE(name.size(), 255u);
            std::string suffix = n > 0 ? " " + std::to_string(n) : std::string();
            if (*c.extension)
                suffix += std::string(".") + c.extension;
            ASSERT_TRUE(name.ends_with(suffix)) << name;
            // The base kept is a start of the given one, as long as fits, ending at a whole character.
            const std::string kept = name.substr(0, name.size() - suffix.size());
            EXPECT_TRUE(c.base.starts_with(kept));
            EXPECT_EQ(kept, std::string(WholeCharactersPrefix(c.base, 255 - suffix.size())));
            EXPECT_GT(kept.size() + suffix.size(), 255u - 4u);
            EXPECT_NE(static_cast<unsigned char>(c.base[kept.size()]) & 0xC0, 0x80);
        }
        EXPECT_EQ(FileNames(folder.Path()).size(), 12u);
    }
    EXPECT_EQ(WholeCharactersPrefix("ab", 5), "ab");
    EXPECT_EQ(WholeCharactersPrefix(accented + accented, 3), accented);
    EXPECT_EQ(WholeCharactersPrefix(clef, 3), "");
}

TEST(UniqueFileName, ReplaceableNameIsNeverThatOfAFolder) {
    ScratchFolder folder;
    WriteFileBytes(folder.Path() / "Report.pdf", "old");
    EXPECT_EQ(GetReplaceableFileURL(folder.Path(), "Report", "pdf"), folder.Path() / "Report.pdf");
    EXPECT_EQ(ReadFileBytes(folder.Path() / "Report.pdf"), "old");
    fs::create_directory(folder.Path() / "Folder.pdf");
    WriteFileBytes(folder.Path() / "Folder.pdf" / "inside.txt", "kept");
    EXPECT_EQ(GetReplaceableFileURL(folder.Path(), "Folder", "pdf"), folder.Path() / "Folder 1.pdf");
    EXPECT_EQ(ReadFileBytes(folder.Path() / "Folder.pdf" / "inside.txt"), "kept");
    EXPECT_EQ(GetReplaceableFileURL(folder.Path(), "", ""), folder.Path() / "_");
    EXPECT_FALSE(fs::exists(folder.Path() / "Report 1.pdf"));
    EXPECT_FALSE(fs::exists(folder.Path() / "_"));
}

TEST(UniqueFileName, DanglingLinkTakesTheNameSoNothingIsWrittenThroughIt) {
    ScratchFolder folder;
    fs::create_symlink(folder.Path() / "elsewhere.pdf", folder.Path() / "Report.pdf");
    WriteFileBytes(folder.Path() / ".written", "new");
    EXPECT_EQ(MoveToNewFileURL(folder.Path() / ".written", folder.Path(), "Report", "pdf"),
              folder.Path() / "Report 1.pdf");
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
        WriteFileBytes(folder.Path() / ".written", "new");
        const fs::path url = MoveToNewFileURL(folder.Path() / ".written", folder.Path(), c.base, c.extension);
        EXPECT_EQ(url, folder.Path() / c.expected) << c.base << " . " << c.extension;
        EXPECT_EQ(url.parent_path(), folder.Path());
    }
}

TEST(UniqueFileName, MoveIntoAMissingFolderFailsAndKeepsTheFile) {
    ScratchFolder folder;
    const fs::path missing = folder.Path() / "missing";
    WriteFileBytes(folder.Path() / "written", "new");
    EXPECT_EQ(MoveToNewFileURL(folder.Path() / "written", missing, "Report", "pdf"), fs::path());
    EXPECT_EQ(ReadFileBytes(folder.Path() / "written"), "new");
    EXPECT_FALSE(fs::exists(missing));
}

TEST(UniqueFileName, ConcurrentMovesNeverShareAName) {
    ScratchFolder folder;
    std::mutex mutex;
    std::set<fs::path> names;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i) {
                const fs::path file = folder.Path() / ("." + std::to_string(t) + "-" + std::to_string(i));
                WriteFileBytes(file, "new");
                const fs::path url = MoveToNewFileURL(file, folder.Path(), "Page", "png");
                std::lock_guard lock(mutex);
                EXPECT_TRUE(names.insert(url).second) << url;
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(names.size(), 200u);
    EXPECT_FALSE(names.contains(fs::path()));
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
