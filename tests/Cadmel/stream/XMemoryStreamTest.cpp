#include "stream/XMemoryStream.h"
#include "stream/XBuffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

namespace {

const uint8_t kTen[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};

} // namespace

TEST(XMemoryStream, SeekIsClampedToTheData) {
    struct Case {
        int64_t offset;
        int whence;
        int64_t target;
    };
    const Case cases[] = {
        {3, 0, 3},  {-3, 0, 0}, {20, 0, 10}, {2, 1, 7},         {-10, 1, 0}, {INT64_MAX, 1, 10},
        {0, 2, 10}, {-4, 2, 6}, {5, 2, 10},  {INT64_MIN, 2, 0}, {3, 7, 5},   {10, 0, 10},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.offset << " whence " << c.whence);
        XMemoryStream stream(kTen, 10);
        stream.Seek(5, 0);
        EXPECT_EQ(stream.Seek(c.offset, c.whence), c.target);
        EXPECT_EQ(stream.Tell(), c.target);
        EXPECT_EQ(stream.ReadByte(), c.target < 10 ? c.target : -1);
    }
}

TEST(XMemoryStream, ReadsTheWholeDataWithoutRefilling) {
    XMemoryStream stream(kTen, 10);
    EXPECT_FALSE(stream.IsEOF());
    uint8_t bytes[16] = {};
    EXPECT_EQ(stream.ReadBuffer(bytes, 16), 10);
    EXPECT_EQ(bytes[9], 9);
    EXPECT_TRUE(stream.IsEOF());
    EXPECT_EQ(stream.ReadBuffer(bytes, 16), 0);

    stream.Seek(-2, 1);
    EXPECT_FALSE(stream.IsEOF());
    EXPECT_EQ(stream.ReadByte(), 8);
}

TEST(XMemoryStream, SetDataPointsTheStreamAtOtherBytes) {
    const uint8_t other[] = {42, 43};
    XMemoryStream stream(kTen, 10);
    stream.ReadByte();
    stream.SetData(other, 2);
    EXPECT_EQ(stream.Tell(), 0);
    EXPECT_EQ(stream.ReadByte(), 42);
    EXPECT_EQ(stream.ReadByte(), 43);
    EXPECT_EQ(stream.ReadByte(), -1);
}

TEST(XMemoryStream, CreateFromBufferTrimsASoleOwnersBufferAndHoldsIt) {
    auto *buffer = new XBuffer(100);
    buffer->AppendBytes(kTen, 10);
    XMemoryStream *stream = XMemoryStream::CreateFromBuffer(buffer);
    EXPECT_EQ(buffer->GetCapacity(), 10u);
    EXPECT_EQ(buffer->GetRefCount(), 2);
    buffer->Release();
    EXPECT_EQ(stream->ReadByte(), 0);
    stream->Seek(9, 0);
    EXPECT_EQ(stream->ReadByte(), 9);
    EXPECT_EQ(stream->ReadByte(), -1);
    stream->Release();
}

TEST(XMemoryStream, CreateFromBufferLeavesASharedBufferAlone) {
    XBufferPtr buffer(new XBuffer(100));
    buffer->AppendBytes(kTen, 10);
    buffer->Retain();
    XMemoryStream *stream = XMemoryStream::CreateFromBuffer(buffer.get());
    EXPECT_EQ(buffer->GetCapacity(), 100u);
    EXPECT_EQ(buffer->GetRefCount(), 3);
    stream->Release();
    EXPECT_EQ(buffer->GetRefCount(), 2);
    buffer->Release();
}

TEST(XMemoryStream, CreateFromNothingGivesAnEmptyStream) {
    XMemoryStream *stream = XMemoryStream::CreateFromBuffer(nullptr);
    EXPECT_TRUE(stream->IsEOF());
    EXPECT_EQ(stream->ReadByte(), -1);
    EXPECT_EQ(stream->Seek(5, 0), 0);
    stream->Release();
}

TEST(XMemoryStream, CreateFromBytesReadsTheCallersBytes) {
    XMemoryStream *stream = XMemoryStream::CreateFromBytes(kTen + 4, 3);
    EXPECT_EQ(stream->ReadBits(8), 4);
    EXPECT_EQ(stream->ReadBits(16), 0x0506);
    EXPECT_EQ(stream->ReadBits(1), -1);
    stream->Release();
}

TEST(XMemoryStream, CloneCopiesAllBytesAndStartsAtTheSameOffset) {
    uint8_t bytes[10];
    std::copy(std::begin(kTen), std::end(kTen), bytes);
    auto *source = XMemoryStream::CreateFromBytes(bytes, 10);
    source->Seek(4, 0);
    XMemoryStream *clone = source->Clone();
    EXPECT_EQ(clone->Tell(), 4);
    bytes[5] = 99;
    EXPECT_EQ(clone->ReadByte(), 4);
    EXPECT_EQ(clone->ReadByte(), 5);
    EXPECT_EQ(source->Tell(), 4);
    source->Release();
    clone->Seek(0, 0);
    EXPECT_EQ(clone->ReadByte(), 0);
    clone->Seek(0, 2);
    EXPECT_EQ(clone->Tell(), 10);
    clone->Release();
}

TEST(XMemoryStream, ReadAllDeliversNothingBecauseTheDataIsTheWindow) {
    XMemoryStream stream(kTen, 10);
    XBufferPtr buffer(stream.ReadAll(0));
    EXPECT_EQ(buffer->GetLength(), 0);
    EXPECT_EQ(stream.ReadByte(), 0);
}
