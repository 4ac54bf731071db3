#include "imageio/ImageFileSink.h"
#include "imageio/ImageMemorySink.h"

#include "FileBytes.h"
#include "ScratchFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// Writes, moves back to fill in, moves past the end and reads back, as the codecs do; the bytes read.
std::string Exercise(ImageSink &sink) {
    EXPECT_TRUE(sink.Write("abcdef", 6));
    EXPECT_EQ(sink.Seek(1, SEEK_SET), 1);
    EXPECT_TRUE(sink.Write("XY", 2));
    EXPECT_EQ(sink.Seek(2, SEEK_END), 8);
    EXPECT_TRUE(sink.Write("z", 1));
    EXPECT_EQ(sink.Size(), 9u);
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
    std::FILE *file = std::fopen(path.Path().c_str(), "w+b");
    ASSERT_NE(file, nullptr);
    ImageFileSink sink(file);
    EXPECT_EQ(Exercise(sink), expected.substr(3));
    std::fclose(file);
    EXPECT_EQ(ReadFileBytes(path.Path()), expected);
}

TEST(ImageSinks, FailedFileWriteIsReported) {
    std::FILE *full = std::fopen("/dev/full", "wb");
    ASSERT_NE(full, nullptr);
    ImageFileSink sink(full);
    const std::string bytes(1 << 16, 'x');
    const bool written = sink.Write(bytes.data(), bytes.size());
    EXPECT_FALSE(written && sink.Finish());
    std::fclose(full);
}
