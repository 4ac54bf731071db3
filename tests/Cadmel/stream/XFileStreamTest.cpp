#include "stream/XFileStream.h"
#include "ScratchFile.h"
#include "ScratchFolder.h"
#include "StreamFixtures.h"
#include "XException.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

// A file stream that counts its raw reads, so window refills become visible.
class CountingFileStream : public XFileStream {
public:
    int64_t ReadRaw(void *bytes, int64_t n) override {
        ++rawCalls;
        return XFileStream::ReadRaw(bytes, n);
    }
    int rawCalls = 0;
};

size_t OpenDescriptorCount() {
    size_t count = 0;
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        (void)entry;
        ++count;
    }
    return count;
}

} // namespace

TEST(XFileStream, OpeningAMissingFileThrows101) {
    XFileStream stream;
    try {
        stream.Open("/nonexistent/folder/file.bin");
        FAIL();
    } catch (const XException &e) {
        EXPECT_EQ(e.code, kStreamCannotOpenFile);
    }
    EXPECT_EQ(stream.ReadByte(), -1);
}

TEST(XFileStream, SeekInsideTheWindowMovesOnlyTheReadPointer) {
    ScratchFile file("source.bin", PatternBytes(10000));
    CountingFileStream stream;
    ASSERT_TRUE(stream.Open(file.Path().c_str()));
    for (int i = 0; i < 4106; ++i)
        stream.ReadByte();
    ASSERT_EQ(stream.rawCalls, 2);

    struct Case {
        int64_t offset;
        int whence;
        int64_t target;
    };
    const Case cases[] = {{4096, 0, 4096}, {-1, 1, 4096}, {8000, 0, 8000}, {8191, 0, 8191}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.target);
        EXPECT_EQ(stream.Seek(c.offset, c.whence), c.target);
        EXPECT_EQ(stream.Tell(), c.target);
        EXPECT_EQ(stream.ReadByte(), PatternByte(c.target));
        EXPECT_EQ(stream.rawCalls, 2);
    }
}

TEST(XFileStream, SeekOneByteBeyondTheWindowEmptiesIt) {
    ScratchFile file("source.bin", PatternBytes(10000));
    CountingFileStream stream;
    stream.Open(file.Path().c_str());
    for (int i = 0; i < 4106; ++i)
        stream.ReadByte();
    EXPECT_EQ(stream.Seek(4095, 0), 4095);
    EXPECT_EQ(stream.Tell(), 4095);
    EXPECT_EQ(stream.ReadByte(), PatternByte(4095));
    EXPECT_EQ(stream.rawCalls, 3);
    EXPECT_EQ(stream.ReadByte(), PatternByte(4096));
}

// A large ReadBuffer bypasses the window; a short backward seek after it must read the file again.
TEST(XFileStream, ShortSeekBackAfterALargeReadReadsTheFile) {
    ScratchFile file("source.bin", PatternBytes(14000));
    for (int64_t before : {0, 10, 4096}) {
        SCOPED_TRACE(before);
        CountingFileStream stream;
        ASSERT_TRUE(stream.Open(file.Path().c_str()));
        for (int64_t i = 0; i < before; ++i)
            stream.ReadByte();
        std::vector<uint8_t> block(9000);
        ASSERT_EQ(stream.ReadBuffer(block.data(), 9000), 9000);
        EXPECT_EQ(block.back(), PatternByte(before + 8999));
        const int64_t end = before + 9000;
        for (int64_t back : {1, 10, 4096}) {
            EXPECT_EQ(stream.Seek(end - back, 0), end - back);
            EXPECT_EQ(stream.ReadByte(), PatternByte(end - back)) << back;
        }
    }
}

TEST(XFileStream, SeekFromTheEndCountsForward) {
    ScratchFile file("source.bin", PatternBytes(5000));
    XFileStream stream;
    stream.Open(file.Path().c_str());
    EXPECT_EQ(stream.Seek(0, 2), 5000);
    EXPECT_TRUE(stream.IsEOF());
    EXPECT_EQ(stream.Seek(-10, 2), 4990);
    EXPECT_EQ(stream.ReadByte(), PatternByte(4990));
}

TEST(XFileStream, SeekClearsEndOfData) {
    ScratchFile file("source.bin", PatternBytes(300));
    CountingFileStream stream;
    stream.Open(file.Path().c_str());
    std::vector<uint8_t> bytes(400);
    EXPECT_EQ(stream.ReadBuffer(bytes.data(), 400), 300);
    EXPECT_EQ(stream.ReadBuffer(bytes.data(), 400), 0);
    int calls = stream.rawCalls;
    EXPECT_EQ(stream.ReadBuffer(bytes.data(), 400), 0);
    EXPECT_EQ(stream.rawCalls, calls);
    EXPECT_TRUE(stream.IsEOF());

    stream.Seek(298, 0);
    EXPECT_FALSE(stream.IsEOF());
    EXPECT_EQ(stream.ReadBuffer(bytes.data(), 400), 2);
    EXPECT_EQ(bytes[0], PatternByte(298));
}

TEST(XFileStream, SeekRawRepositionsTheDescriptorAndKeepsTheFlags) {
    ScratchFile file("source.bin", PatternBytes(300));
    XFileStream stream;
    stream.Open(file.Path().c_str());
    for (int i = 0; i < 20; ++i)
        stream.ReadByte();
    EXPECT_EQ(stream.SeekRaw(10, 0), 10);
    EXPECT_EQ(stream.Tell(), 10);
    EXPECT_EQ(stream.ReadByte(), PatternByte(10));

    while (stream.ReadByte() >= 0) {
    }
    stream.SeekRaw(0, 0);
    EXPECT_TRUE(stream.IsEOF());
}

TEST(XFileStream, CloneReadsIndependentlyOfItsSource) {
    ScratchFile file("source.bin", PatternBytes(20000));
    XFileStream source;
    source.Open(file.Path().c_str());
    EXPECT_EQ(source.ReadByte(), PatternByte(0));

    std::unique_ptr<XFileStream> clone(source.Clone());
    EXPECT_EQ(clone->Tell(), 1);
    std::vector<uint8_t> bytes(12000);
    EXPECT_EQ(clone->ReadBuffer(bytes.data(), 12000), 12000);
    EXPECT_EQ(bytes[11999], PatternByte(12000));

    for (int64_t i = 1; i < 9000; ++i)
        ASSERT_EQ(source.ReadByte(), PatternByte(i));
    std::unique_ptr<XFileStream> atStart;
    source.Seek(0, 0);
    atStart.reset(source.Clone());
    EXPECT_EQ(atStart->ReadByte(), PatternByte(0));
    EXPECT_EQ(source.ReadByte(), PatternByte(0));
}

TEST(XFileStream, CloneOfAStreamWithoutAFileThrows101) {
    XFileStream stream;
    try {
        delete stream.Clone();
        FAIL();
    } catch (const XException &e) {
        EXPECT_EQ(e.code, kStreamCannotOpenFile);
    }
}

TEST(XFileStream, ReleaseClosesTheDescriptorButKeepsTheObject) {
    ScratchFile file("source.bin", PatternBytes(10));
    XFileStream stream;
    stream.Open(file.Path().c_str());
    uint8_t byte;
    EXPECT_EQ(stream.ReadRaw(&byte, 1), 1);
    stream.Release();
    EXPECT_LT(stream.ReadRaw(&byte, 1), 0);
    EXPECT_EQ(stream.ReadByte(), -1);
}

TEST(XFileStream, DeletingStreamsClosesTheirDescriptors) {
    ScratchFile file("source.bin", PatternBytes(10));
    size_t before = OpenDescriptorCount();
    {
        auto stream = std::make_unique<XFileStream>();
        stream->Open(file.Path().c_str());
        std::unique_ptr<XFileStream> clone(stream->Clone());
        EXPECT_EQ(OpenDescriptorCount(), before + 2);
        stream->Release();
        EXPECT_EQ(OpenDescriptorCount(), before + 1);
    }
    EXPECT_EQ(OpenDescriptorCount(), before);
}

TEST(XFileStream, ADescriptorNumberedZeroIsClosedToo) {
    ScratchFile file("source.bin", PatternBytes(10));
    int savedInput = dup(0);
    ASSERT_GE(savedInput, 0);
    close(0);
    {
        XFileStream stream;
        stream.Open(file.Path().c_str());
        EXPECT_EQ(fcntl(0, F_GETFD), FD_CLOEXEC);
        EXPECT_EQ(stream.ReadByte(), PatternByte(0));
    }
    EXPECT_EQ(fcntl(0, F_GETFD), -1);
    dup2(savedInput, 0);
    close(savedInput);
}

TEST(XFileStream, WhatIsNotARegularFileThrows101WithoutWaiting) {
    ScratchFolder folder;
    const std::string fifo = folder.File("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const size_t descriptors = OpenDescriptorCount();
    for (const std::string &path : {fifo, std::string("/dev/null"), std::string("/tmp")}) {
        SCOPED_TRACE(path);
        auto opening = std::async(std::launch::async, [&] {
            XFileStream stream;
            try {
                stream.Open(path.c_str());
            } catch (const XException &e) {
                return e.code;
            }
            return 0;
        });
        if (opening.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            // Let the blocked open return so that the test can end.
            const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            ADD_FAILURE() << "opening waited for a writer";
            opening.wait();
            ::close(writer);
            continue;
        }
        EXPECT_EQ(opening.get(), kStreamCannotOpenFile);
    }
    EXPECT_EQ(OpenDescriptorCount(), descriptors);
}
