/*
 * Runs the in-memory sink and the file-descriptor sink through the same writes, seeks and reads,
 * and checks that both end up holding the same bytes. Seek takes the SEEK_SET, SEEK_CUR and
 * SEEK_END origins and returns the new position, or -1 when it refuses the move. Writing past the
 * end leaves a zero-filled gap, and Finish comes last. A pipe takes bytes in order but refuses any
 * absolute move, and a failing device is reported through Write or Finish.
 */
#include "imageio/ImageFileSink.h"
#include "imageio/ImageMemorySink.h"

#include "FileBytes.h"
#include "ScratchFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

// Writes, moves back to fill in, moves past the end and reads back, as the codecs do; the bytes read.
std::string Exercise(ImageSink &sink) {
    EXPECT_TRUE(sink.Write("abcdef", 6));
    EXPECT_EQ(sink.Seek(1, SEEK_SET), 1);
    EXPECT_TRUE(sink.Write("XY", 2));
    // Two past the end of six bytes is 8, so "z" lands at 8, bytes 6 and 7 stay zero and the size
    // becomes 9.
    EXPECT_EQ(sink.Seek(2, SEEK_END), 8);
    EXPECT_TRUE(sink.Write("z", 1));
    EXPECT_EQ(sink.Size(), 9u);
    // The write left the position at 9, and 9 - 6 = 3; the read stops at the end after six of the
    // eight bytes asked for.
    EXPECT_EQ(sink.Seek(-6, SEEK_CUR), 3);
    char read[8] = {};
    const size_t count = sink.Read(read, sizeof read);
    EXPECT_EQ(sink.Seek(-1, SEEK_SET), -1);
    EXPECT_TRUE(sink.Finish());
    return std::string(read, count);
}

} // namespace

TEST(ImageSinks, MemoryAndFileHoldTheSameBytesAfterMovesBackAndPastTheEnd) {
    const std::string expected("aXYdef\0\0z", 9);

    ImageMemorySink memory;
    EXPECT_EQ(Exercise(memory), expected.substr(3));
    EXPECT_EQ(std::string(memory.Bytes().begin(), memory.Bytes().end()), expected);

    const ScratchFile path;
    const int fd = ::open(path.Path().c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    // The test closes the descriptor itself, after Finish and before reading the file back.
    ImageFileSink sink(fd);
    EXPECT_EQ(Exercise(sink), expected.substr(3));
    ::close(fd);
    EXPECT_EQ(ReadFileBytes(path.Path()), expected);
}

TEST(ImageSinks, ManySmallWritesAndLargeOnesLandWhereTheyWereMade) {
    // A codec's pattern: small pieces appended past the buffer's size, a large block, then a length filled
    // in near the start while the tail is still buffered.
    std::string expected;
    ImageMemorySink memory;
    const ScratchFile path;
    const int fd = ::open(path.Path().c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ImageFileSink file(fd);
    for (ImageSink *sink : {static_cast<ImageSink *>(&memory), static_cast<ImageSink *>(&file)}) {
        for (int i = 0; i < 100000; ++i) {
            const std::string piece = std::to_string(i) + ",";
            ASSERT_TRUE(sink->Write(piece.data(), piece.size()));
        }
        const std::string block(1 << 20, 'b');
        ASSERT_TRUE(sink->Write(block.data(), block.size()));
        ASSERT_TRUE(sink->Write("tail", 4));
        EXPECT_EQ(sink->Seek(0, SEEK_END), static_cast<int64_t>(sink->Size()));
        // The data starts "0,1,2,3,", so "##" covers bytes 2 and 3 and leaves the position at 4,
        // where the next three bytes are "2,3".
        ASSERT_EQ(sink->Seek(2, SEEK_SET), 2);
        ASSERT_TRUE(sink->Write("##", 2));
        char read[3] = {};
        EXPECT_EQ(sink->Read(read, 3), 3u);
        EXPECT_EQ(std::string(read, 3), "2,3");
        EXPECT_TRUE(sink->Finish());
    }
    ::close(fd);
    EXPECT_EQ(ReadFileBytes(path.Path()), std::string(memory.Bytes().begin(), memory.Bytes().end()));
    EXPECT_GT(memory.Bytes().size(), size_t{1} << 20);
}

TEST(ImageSinks, APipeTakesBytesInOrderAndRefusesMovesBack) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    {
        // The sink goes out of scope in this block, before the write end is closed and the pipe is
        // read.
        ImageFileSink sink(fds[1]);
        EXPECT_TRUE(sink.Write("abc", 3));
        // On a pipe the current position and the end are both the count written so far, 3; an
        // absolute move is refused with -1.
        EXPECT_EQ(sink.Seek(0, SEEK_CUR), 3);
        EXPECT_EQ(sink.Seek(0, SEEK_END), 3);
        EXPECT_EQ(sink.Seek(1, SEEK_SET), -1);
        EXPECT_TRUE(sink.Write("de", 2));
        EXPECT_TRUE(sink.Finish());
    }
    ::close(fds[1]);
    char read[8] = {};
    EXPECT_EQ(::read(fds[0], read, sizeof read), 5);
    EXPECT_EQ(std::string(read, 5), "abcde");
    ::close(fds[0]);
}

TEST(ImageSinks, FailedFileWriteIsReported) {
    const int full = ::open("/dev/full", O_RDWR);
    ASSERT_GE(full, 0);
    ImageFileSink sink(full);
    const std::string bytes(1 << 16, 'x');
    const bool written = sink.Write(bytes.data(), bytes.size());
    // /dev/full rejects every write, but a 64 KiB write may still sit in a buffer. The failure may
    // therefore show at Write or only at Finish, and a later one-byte write must fail as well.
    EXPECT_FALSE(written && sink.Finish());
    EXPECT_FALSE(sink.Write("x", 1));
    ::close(full);
}
