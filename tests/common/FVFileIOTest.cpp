#include "FVUtil.h"
#include "FileBytes.h"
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
    fs::path path = folder.Path() / "data.bin";
    WriteFileBytes(path, std::string(100, 'x'));
    std::vector<std::uint8_t> bytes = Pattern(70000);
    ASSERT_EQ(writeFile(path, bytes.data(), bytes.size()), 0);
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_size, 70000);
    std::vector<std::uint8_t> read;
    ASSERT_EQ(readFile(path, read), 0);
    EXPECT_EQ(read, bytes);

    fs::path fresh = folder.Path() / "fresh.bin";
    ASSERT_EQ(writeFile(fresh, bytes.data(), 0), 0);
    ASSERT_EQ(::stat(fresh.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(WholeFile, FailuresGiveErrorNumbers) {
    ScratchFolder folder;
    std::vector<std::uint8_t> bytes{1, 2, 3};
    EXPECT_EQ(readFile(folder.Path() / "missing", bytes), ENOENT);
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(readFile(folder.Path(), bytes), EISDIR);
    EXPECT_EQ(writeFile(folder.Path() / "missing" / "x", "a", 1), ENOENT);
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
    ASSERT_EQ(writeFile(folder.Path() / "source", bytes.data(), bytes.size()), 0);
    std::vector<std::uint8_t> longer = Pattern(20'000'500);
    ASSERT_EQ(writeFile(folder.Path() / "destination", longer.data(), longer.size()), 0);
    ASSERT_EQ(copyFile(folder.Path() / "source", folder.Path() / "destination"), 0);
    std::vector<std::uint8_t> copied;
    ASSERT_EQ(readFile(folder.Path() / "destination", copied), 0);
    EXPECT_TRUE(copied == bytes);
    EXPECT_EQ(copyFile(folder.Path() / "missing", folder.Path() / "destination"), ENOENT);
}

TEST(CopyFile, OntoAnotherLinkOfTheSameFileKeepsTheContent) {
    ScratchFolder folder;
    WriteFileBytes(folder.Path() / "a", "content");
    fs::create_hard_link(folder.Path() / "a", folder.Path() / "b");
    EXPECT_EQ(copyFile(folder.Path() / "a", folder.Path() / "b"), 0);
    EXPECT_EQ(ReadFileBytes(folder.Path() / "a"), "content");
}

TEST(ReplaceFile, MovesTheSourceOntoTheDestination) {
    ScratchFolder folder;
    WriteFileBytes(folder.Path() / "new", "new");
    WriteFileBytes(folder.Path() / "old", "old");
    EXPECT_TRUE(ReplaceFileAtURL(folder.Path() / "new", folder.Path() / "old"));
    EXPECT_EQ(ReadFileBytes(folder.Path() / "old"), "new");
    EXPECT_FALSE(fs::exists(folder.Path() / "new"));
}

TEST(ReplaceFile, SameFileOrNoUrlIsDoneAtOnce) {
    ScratchFolder folder;
    WriteFileBytes(folder.Path() / "a", "content");
    fs::create_symlink(folder.Path() / "a", folder.Path() / "link");
    EXPECT_TRUE(ReplaceFileAtURL(folder.Path() / "a", folder.Path() / "." / "a"));
    EXPECT_TRUE(ReplaceFileAtURL(folder.Path() / "link", folder.Path() / "a"));
    EXPECT_TRUE(ReplaceFileAtURL({}, folder.Path() / "a"));
    EXPECT_TRUE(ReplaceFileAtURL(folder.Path() / "a", {}));
    EXPECT_EQ(ReadFileBytes(folder.Path() / "a"), "content");
    EXPECT_TRUE(fs::is_symlink(folder.Path() / "link"));
}

TEST(ReplaceFile, MissingSourceFailsAndLeavesTheDestination) {
    ScratchFolder folder;
    WriteFileBytes(folder.Path() / "old", "old");
    EXPECT_FALSE(ReplaceFileAtURL(folder.Path() / "missing", folder.Path() / "old"));
    EXPECT_EQ(ReadFileBytes(folder.Path() / "old"), "old");
}

TEST(FileSize, OfAFileAndOfAFolder) {
    ScratchFolder folder;
    WriteFileBytes(folder.Path() / "a", "abc");
    fs::create_directory(folder.Path() / "sub");
    WriteFileBytes(folder.Path() / "sub" / "b", "12345");
    WriteFileBytes(folder.Path() / ".hidden", std::string(100, 'h'));
    fs::create_directory(folder.Path() / ".cache");
    WriteFileBytes(folder.Path() / ".cache" / "c", "1234567");
    fs::create_symlink(folder.Path() / "sub" / "b", folder.Path() / "link");
    fs::create_directory_symlink(folder.Path() / "sub", folder.Path() / "sublink");
    EXPECT_EQ(GetFolderSize(folder.Path()), 8u);
    EXPECT_EQ(GetFolderSize(folder.Path() / "missing"), 0u);

    std::uint64_t size = 0;
    EXPECT_EQ(GetFileSizeAtURL(folder.Path() / "sub" / "b", size), 0);
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(GetFileSizeAtURL(folder.Path() / "missing", size), ENOENT);
}
