#include "FVUtil.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

std::vector<std::uint8_t> Pattern(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>((i * 7 + i / 251) & 0xFF);
    return bytes;
}

} // namespace

TEST(WholeFile, WriteThenReadGivesTheSameBytesInAPrivateFile) {
    ScratchFolder folder;
    fs::path path = folder.path() / "data.bin";
    WriteText(path, std::string(100, 'x'));
    std::vector<std::uint8_t> bytes = Pattern(70000);
    ASSERT_EQ(writeFile(path, bytes.data(), bytes.size()), 0);
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_size, 70000);
    std::vector<std::uint8_t> read;
    ASSERT_EQ(readFile(path, read), 0);
    EXPECT_EQ(read, bytes);

    fs::path fresh = folder.path() / "fresh.bin";
    ASSERT_EQ(writeFile(fresh, bytes.data(), 0), 0);
    ASSERT_EQ(::stat(fresh.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(WholeFile, FailuresGiveErrorNumbers) {
    ScratchFolder folder;
    std::vector<std::uint8_t> bytes{1, 2, 3};
    EXPECT_EQ(readFile(folder.path() / "missing", bytes), ENOENT);
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(readFile(folder.path(), bytes), EISDIR);
    EXPECT_EQ(writeFile(folder.path() / "missing" / "x", "a", 1), ENOENT);
}

TEST(WholeFile, ShortWriteIsReported) {
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    testing::internal::CaptureStdout();
    EXPECT_EQ(writeFile("/dev/full", "abc", 3), 5);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "writeFile: short write");
}

TEST(CopyFile, CopiesAcrossChunksAndTruncatesTheDestination) {
    ScratchFolder folder;
    std::vector<std::uint8_t> bytes = Pattern(20'000'123);
    ASSERT_EQ(writeFile(folder.path() / "source", bytes.data(), bytes.size()), 0);
    std::vector<std::uint8_t> longer = Pattern(20'000'500);
    ASSERT_EQ(writeFile(folder.path() / "destination", longer.data(), longer.size()), 0);
    ASSERT_EQ(copyFile(folder.path() / "source", folder.path() / "destination"), 0);
    std::vector<std::uint8_t> copied;
    ASSERT_EQ(readFile(folder.path() / "destination", copied), 0);
    EXPECT_TRUE(copied == bytes);
    EXPECT_EQ(copyFile(folder.path() / "missing", folder.path() / "destination"), ENOENT);
}

TEST(CopyFile, OntoAnotherLinkOfTheSameFileKeepsTheContent) {
    ScratchFolder folder;
    WriteText(folder.path() / "a", "content");
    fs::create_hard_link(folder.path() / "a", folder.path() / "b");
    EXPECT_EQ(copyFile(folder.path() / "a", folder.path() / "b"), 0);
    EXPECT_EQ(ReadText(folder.path() / "a"), "content");
}

TEST(ReplaceFile, MovesTheSourceOntoTheDestination) {
    ScratchFolder folder;
    WriteText(folder.path() / "new", "new");
    WriteText(folder.path() / "old", "old");
    EXPECT_TRUE(ReplaceFileAtURL(folder.path() / "new", folder.path() / "old"));
    EXPECT_EQ(ReadText(folder.path() / "old"), "new");
    EXPECT_FALSE(fs::exists(folder.path() / "new"));
}

TEST(ReplaceFile, SameFileOrNoUrlIsDoneAtOnce) {
    ScratchFolder folder;
    WriteText(folder.path() / "a", "content");
    fs::create_symlink(folder.path() / "a", folder.path() / "link");
    EXPECT_TRUE(ReplaceFileAtURL(folder.path() / "a", folder.path() / "." / "a"));
    EXPECT_TRUE(ReplaceFileAtURL(folder.path() / "link", folder.path() / "a"));
    EXPECT_TRUE(ReplaceFileAtURL({}, folder.path() / "a"));
    EXPECT_TRUE(ReplaceFileAtURL(folder.path() / "a", {}));
    EXPECT_EQ(ReadText(folder.path() / "a"), "content");
    EXPECT_TRUE(fs::is_symlink(folder.path() / "link"));
}

TEST(ReplaceFile, MissingSourceFailsAndLeavesTheDestination) {
    ScratchFolder folder;
    WriteText(folder.path() / "old", "old");
    EXPECT_FALSE(ReplaceFileAtURL(folder.path() / "missing", folder.path() / "old"));
    EXPECT_EQ(ReadText(folder.path() / "old"), "old");
}

TEST(FileSize, OfAFileAndOfAFolder) {
    ScratchFolder folder;
    WriteText(folder.path() / "a", "abc");
    fs::create_directory(folder.path() / "sub");
    WriteText(folder.path() / "sub" / "b", "12345");
    WriteText(folder.path() / ".hidden", std::string(100, 'h'));
    fs::create_directory(folder.path() / ".cache");
    WriteText(folder.path() / ".cache" / "c", "1234567");
    fs::create_symlink(folder.path() / "sub" / "b", folder.path() / "link");
    fs::create_directory_symlink(folder.path() / "sub", folder.path() / "sublink");
    EXPECT_EQ(GetFolderSize(folder.path()), 8u);
    EXPECT_EQ(GetFolderSize(folder.path() / "missing"), 0u);

    std::uint64_t size = 0;
    EXPECT_EQ(GetFileSizeAtURL(folder.path() / "sub" / "b", size), 0);
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(GetFileSizeAtURL(folder.path() / "missing", size), ENOENT);
}
