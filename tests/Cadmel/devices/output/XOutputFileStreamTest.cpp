/*
 * Tests XOutputFileStream against real files in a scratch folder: each test opens a path, writes
 * through Write, Printf or WriteBuffer, closes, then reads the bytes back to check both the
 * returned counts and the file contents. A write after Close returns a negative result, and Close
 * may be called twice. Paths that cannot be opened throw an XException, and the loop cases compare
 * the code of that exception with kOutputFileFailed. On a full device, small writes succeed and
 * Close reports the failure as -1.
 */
#include "output/XOutputFileStream.h"
#include "CapturedCall.h"
#include "FileBytes.h"
#include "ScratchFolder.h"
#include "XException.h"
#include "stream/XBuffer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Opens a fresh stream on path and returns what ThrownCode reports for that Open, so a list of
// paths can be checked in a loop.
int OpenCode(const std::string &path) {
    XOutputFileStream stream;
    return ThrownCode([&] { stream.Open(path.c_str()); });
}

} // namespace

TEST(XOutputFileStream, WritesFormattedRawAndBufferedBytesInOrder) {
    ScratchFolder folder;
    fs::path path = folder / "out.txt";
    XOutputFileStream stream;
    stream.Open(path.c_str());
    EXPECT_EQ(stream.Write("\xEF\xBB\xBF", 3), 3);
    // The formatted text is 'x', "42", "|" and "y", five characters, and Printf returns that
    // length.
    EXPECT_EQ(stream.Printf("%c%d|%s", 'x', 42, "y"), 5);
    XBufferPtr buffer(new XBuffer("tail\r\n", 6));
    EXPECT_EQ(stream.WriteBuffer(buffer.get()), 6);
    EXPECT_EQ(stream.Close(), 0);
    // The three writes appear back to back in call order, and "\r\n" is stored unchanged, with no
    // newline translation.
    EXPECT_EQ(ReadFileBytes(path), "\xEF\xBB\xBFx42|ytail\r\n");
}

TEST(XOutputFileStream, EmptyWritesReturnZeroAndWriteNothing) {
    ScratchFolder folder;
    fs::path path = folder / "empty.txt";
    XOutputFileStream stream;
    stream.Open(path.c_str());
    EXPECT_EQ(stream.Write("abc", 0), 0);
    // A null pointer is accepted when the length is zero.
    EXPECT_EQ(stream.Write(nullptr, 0), 0);
    // A buffer made with only a size holds no data here, so WriteBuffer writes and returns
    // nothing.
    XBufferPtr buffer(new XBuffer(16));
    EXPECT_EQ(stream.WriteBuffer(buffer.get()), 0);
    EXPECT_EQ(stream.Close(), 0);
    // Open creates the file even when nothing is ever written to it.
    EXPECT_TRUE(fs::exists(path));
    EXPECT_EQ(fs::file_size(path), 0u);
}

TEST(XOutputFileStream, OpeningReplacesAnExistingFile) {
    ScratchFolder folder;
    fs::path path = folder / "old.txt";
    // The temporary ofstream closes at the end of this statement, so the old contents are on disk
    // before Open.
    std::ofstream(path) << "previous contents";
    XOutputFileStream stream;
    stream.Open(path.c_str());
    stream.Write("new", 3);
    stream.Close();
    // Open truncates: none of the longer previous text is left after the three new bytes.
    EXPECT_EQ(ReadFileBytes(path), "new");
}

TEST(XOutputFileStream, ClosingTwiceClosesTheFileOnce) {
    ScratchFolder folder;
    fs::path path = folder / "twice.txt";
    XOutputFileStream stream;
    int before = 0;
    // Counts the entries of /proc/self/fd. Iterating also holds a descriptor of its own, but it
    // does so in both counts, so the difference is unaffected.
    for (const auto &entry : fs::directory_iterator("/proc/self/fd")) {
        (void)entry;
        ++before;
    }
    stream.Open(path.c_str());
    stream.Write("x", 1);
    EXPECT_TRUE(stream.IsOpen());
    EXPECT_EQ(stream.Close(), 0);
    EXPECT_FALSE(stream.IsOpen());
    // The second Close still returns 0; if it closed another descriptor, the count after would
    // fall below the count before.
    EXPECT_EQ(stream.Close(), 0);
    int after = 0;
    for (const auto &entry : fs::directory_iterator("/proc/self/fd")) {
        (void)entry;
        ++after;
    }
    // Every descriptor the stream opened is closed, and nothing else.
    EXPECT_EQ(after, before);
    EXPECT_EQ(ReadFileBytes(path), "x");
}

TEST(XOutputFileStream, WritesAfterCloseFailInsteadOfCrashing) {
    ScratchFolder folder;
    XOutputFileStream stream;
    stream.Open((folder / "closed.txt").c_str());
    stream.Close();
    EXPECT_EQ(stream.Write("x", 1), -1);
    // Only the sign of the Printf result is checked, not an exact value.
    EXPECT_LT(stream.Printf("%d", 1), 0);
}

TEST(XOutputFileStream, OutputsThatCannotBeCreatedThrow201) {
    ScratchFolder folder;
    std::ofstream(folder / "plain") << "a file, not a folder";
    fs::create_directory(folder / "sub");
    // Each of the four paths, including the empty one, must fail with the same code.
    const std::string cases[] = {
        (folder / "missing" / "out.txt").string(), // folder does not exist
        (folder / "plain" / "out.txt").string(),   // a file in place of the folder
        (folder / "sub").string(),                 // a folder in place of the file
        "",
    };
    for (const std::string &path : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(OpenCode(path), kOutputFileFailed);
    }
    XOutputFileStream stream;
    // A null path throws as well; its code is not checked.
    EXPECT_THROW(stream.Open(nullptr), XException);
}

TEST(XOutputFileStream, AFolderWithoutWritePermissionThrows201) {
    // The superuser bypasses permission bits, so the locked folder would still accept the file.
    if (geteuid() == 0)
        GTEST_SKIP() << "permissions do not apply to the superuser";
    ScratchFolder folder;
    fs::create_directory(folder / "locked");
    // Read and execute without write: the folder can be entered, but no file can be created in it.
    fs::permissions(folder / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(OpenCode((folder / "locked" / "out.txt").string()), kOutputFileFailed);
}

TEST(XOutputFileStream, AFullDiskIsReportedByWriteOrClose) {
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    {
        // Small writes only reach the stdio buffer; the failure surfaces when it is flushed.
        XOutputFileStream stream;
        // /dev/full opens normally but fails every write for lack of space.
        stream.Open("/dev/full");
        EXPECT_EQ(stream.Write("abc", 3), 3);
        EXPECT_EQ(stream.Close(), -1);
    }
    {
        // A device gets the whole file at Close, which reports that it did not take it.
        XOutputFileStream stream;
        stream.Open("/dev/full");
        std::vector<char> big(1 << 20, 'z');
        // The oversized Write still returns the full length, so only Close reveals the failure.
        EXPECT_EQ(stream.Write(big.data(), static_cast<int64_t>(big.size())), int64_t(big.size()));
        XBufferPtr buffer(new XBuffer(big.data(), big.size()));
        EXPECT_EQ(stream.WriteBuffer(buffer.get()), int64_t(big.size()));
        EXPECT_EQ(stream.Close(), -1);
    }
}

TEST(XOutputFileStream, TheDestructorClosesAndFlushesAnOpenFile) {
    ScratchFolder folder;
    fs::path path = folder / "raii.txt";
    {
        XOutputFileStream stream;
        // No Close is called; the destructor has to flush "kept" to disk.
        stream.Open(path.c_str());
        stream.Printf("%s", "kept");
    }
    EXPECT_EQ(ReadFileBytes(path), "kept");
}
