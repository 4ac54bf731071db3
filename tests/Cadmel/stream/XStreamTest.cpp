/*
 * Tests the buffered reading layer of XStream. A scripted SourceStream subclass supplies bytes
 * through ReadRaw and records each call, so the tests can see when the 4096-byte window is
 * refilled, when a read bypasses it into caller memory, and how end of data differs from a read
 * error. Bit reads, line reads and the whole-source readers ReadAll and ExtractStreamData run
 * against SourceStream, XMemoryStream or a file-backed XFileStream. ReadAll's size guard is
 * checked at the 100 MiB boundary and against its hint.
 */
#include "stream/XStream.h"
#include "CapturedCall.h"
#include "ScratchFile.h"
#include "StreamFixtures.h"
#include "XException.h"
#include "stream/XBuffer.h"
#include "stream/XFileStream.h"
#include "stream/XMemoryStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// A source of `size` patterned bytes (or given bytes) that records its raw reads; it hands out at most
// `chunk` bytes per read and can report a read error.
class SourceStream : public XStream {
public:
    // The size form serves generated pattern bytes; the string form serves exactly the given
    // bytes, and its non-empty m_Bytes selects that path in ReadRaw.
    explicit SourceStream(int64_t size, int64_t chunk = INT64_MAX) : m_Size(size), m_Chunk(chunk) {}
    explicit SourceStream(const std::string &bytes) : m_Bytes(bytes.begin(), bytes.end()) {
        m_Size = static_cast<int64_t>(bytes.size());
    }

    int64_t ReadRaw(void *bytes, int64_t n) override {
        ++rawCalls;
        lastRequest = n;
        lastTarget = bytes;
        // Returns before m_Offset moves, so once failReads is cleared, reading resumes at the same
        // source position.
        if (failReads)
            return -1;
        // With chunk 1000, a 7000-byte request yields 1000; once m_Offset reaches m_Size it yields
        // 0, which the stream treats as end of data.
        int64_t k = std::min({n, m_Chunk, m_Size - m_Offset});
        auto *out = static_cast<uint8_t *>(bytes);
        if (!m_Bytes.empty()) {
            std::memcpy(out, m_Bytes.data() + m_Offset, static_cast<size_t>(std::max<int64_t>(k, 0)));
        } else {
            // Copy the pattern in runs from a table that holds every phase of it.
            static const std::vector<uint8_t> table = PatternBytes(251 + 65536);
            for (int64_t done = 0; done < k;) {
                int64_t run = std::min<int64_t>(k - done, 65536);
                // The start index is taken modulo 251, so source byte m_Offset + done matches
                // PatternByte at that position only if the pattern repeats every 251 bytes.
                std::memcpy(out + done, table.data() + (m_Offset + done) % 251, static_cast<size_t>(run));
                done += run;
            }
        }
        m_Offset += k;
        return k;
    }
    int64_t Seek(int64_t, int) override { return -1; }
    void Release() override {}
    XStream *Clone() override { return nullptr; }

    // m_Window and kWindowSize belong to XStream; the check tells a window refill apart from a raw
    // read aimed at caller memory.
    bool WindowHolds(const void *p) const { return p >= m_Window && p < m_Window + kWindowSize; }

    int rawCalls = 0;
    int64_t lastRequest = 0;
    // Destination of the most recent ReadRaw call, set even when the call fails.
    void *lastTarget = nullptr;
    bool failReads = false;

private:
    std::vector<uint8_t> m_Bytes;
    int64_t m_Size = 0;
    int64_t m_Chunk = INT64_MAX;
    int64_t m_Offset = 0;
};

std::vector<uint8_t> BufferBytes(XBuffer *buffer) {
    uint8_t *data;
    int64_t length = buffer->GetData(&data);
    // data is read only for a positive length, since an empty buffer may report a null pointer.
    return length > 0 ? std::vector<uint8_t>(data, data + length) : std::vector<uint8_t>();
}

} // namespace

TEST(XStream, ReadBufferOfZeroBytesReadsNothing) {
    SourceStream stream(100);
    uint8_t byte = 0;
    EXPECT_EQ(stream.ReadBuffer(&byte, 0), 0);
    EXPECT_EQ(stream.rawCalls, 0);
    EXPECT_EQ(stream.Tell(), 0);
}

// The first ReadByte fills the window with one 4096-byte raw read; byte 4096 is the first that
// needs a second.
TEST(XStream, ByteReadsRefillTheWindowOncePer4096Bytes) {
    SourceStream stream(10000);
    for (int64_t i = 0; i < 4096; ++i)
        ASSERT_EQ(stream.ReadByte(), PatternByte(i));
    EXPECT_EQ(stream.rawCalls, 1);
    EXPECT_EQ(stream.lastRequest, 4096);
    EXPECT_EQ(stream.ReadByte(), PatternByte(4096));
    EXPECT_EQ(stream.rawCalls, 2);
    EXPECT_EQ(stream.Tell(), 4097);
}

TEST(XStream, SmallReadTakesTheWindowRestThenOneRefill) {
    SourceStream stream(10000);
    std::vector<uint8_t> bytes(4000);
    ASSERT_EQ(stream.ReadBuffer(bytes.data(), 4000), 4000);
    std::vector<uint8_t> more(200);
    // 96 bytes remain in the window; they are taken first, then one refill into the window
    // supplies the other 104.
    EXPECT_EQ(stream.ReadBuffer(more.data(), 200), 200);
    EXPECT_EQ(stream.rawCalls, 2);
    EXPECT_TRUE(stream.WindowHolds(stream.lastTarget));
    for (int64_t i = 0; i < 200; ++i)
        ASSERT_EQ(more[static_cast<size_t>(i)], PatternByte(4000 + i));
    EXPECT_EQ(stream.Tell(), 4200);
}

TEST(XStream, LargeReadLandsDirectlyInCallerMemory) {
    SourceStream stream(20000);
    std::vector<uint8_t> head(10);
    ASSERT_EQ(stream.ReadBuffer(head.data(), 10), 10);
    std::vector<uint8_t> bytes(9000);
    EXPECT_EQ(stream.ReadBuffer(bytes.data(), 9000), 9000);
    EXPECT_EQ(stream.rawCalls, 2);
    // After the 10-byte head, 4086 bytes remain in the window; the other 4914 are too many for a
    // window refill, so one raw read writes them straight into the caller's buffer after those
    // 4086.
    EXPECT_EQ(stream.lastRequest, 9000 - 4086);
    EXPECT_EQ(stream.lastTarget, bytes.data() + 4086);
    for (int64_t i = 0; i < 9000; ++i)
        ASSERT_EQ(bytes[static_cast<size_t>(i)], PatternByte(10 + i));
    EXPECT_EQ(stream.Tell(), 9010);
}

TEST(XStream, OneReadMayReturnFewerBytesThanFollow) {
    SourceStream stream(20000, 1000);
    std::vector<uint8_t> bytes(8000);
    // ReadBuffer makes one raw read and returns what it got, even though 7000 more bytes were
    // asked for.
    EXPECT_EQ(stream.ReadBuffer(bytes.data(), 8000), 1000);
    EXPECT_EQ(stream.ReadBuffer(bytes.data() + 1000, 7000), 1000);
    EXPECT_EQ(stream.rawCalls, 2);
    EXPECT_EQ(bytes[1999], PatternByte(1999));
}

TEST(XStream, EndOfDataStopsFurtherReadsUntilRepositioned) {
    SourceStream stream(10);
    uint8_t bytes[100];
    EXPECT_EQ(stream.ReadBuffer(bytes, 100), 10);
    // A raw read returning 0 marks end of data; from then on reads, ReadByte, FillBuffer and IsEOF
    // make no raw calls.
    EXPECT_EQ(stream.ReadBuffer(bytes, 100), 0);
    int calls = stream.rawCalls;
    EXPECT_EQ(stream.ReadBuffer(bytes, 100), 0);
    EXPECT_EQ(stream.ReadByte(), -1);
    stream.FillBuffer();
    EXPECT_TRUE(stream.IsEOF());
    EXPECT_EQ(stream.rawCalls, calls);
    EXPECT_EQ(stream.Tell(), 10);
}

TEST(XStream, IsEOFLooksAheadOnlyWhenTheWindowIsEmpty) {
    SourceStream stream(3);
    // With an empty window, IsEOF refills it to find out; while buffered bytes remain, it answers
    // without a raw call.
    EXPECT_FALSE(stream.IsEOF());
    EXPECT_EQ(stream.rawCalls, 1);
    stream.ReadByte();
    stream.ReadByte();
    EXPECT_FALSE(stream.IsEOF());
    EXPECT_EQ(stream.rawCalls, 1);
    stream.ReadByte();
    EXPECT_TRUE(stream.IsEOF());
}

TEST(XStream, ReadErrorDeliversNothingAndIsNotEndOfData) {
    SourceStream stream(100);
    stream.failReads = true;
    uint8_t bytes[10];
    EXPECT_EQ(stream.ReadBuffer(bytes, 10), 0);
    EXPECT_EQ(stream.ReadByte(), -1);
    stream.failReads = false;
    // A failed raw read sets no end-of-data flag, so reading restarts at source byte 0.
    EXPECT_EQ(stream.ReadByte(), PatternByte(0));
}

TEST(XStream, ReadBitsTakesBitsMostSignificantFirst) {
    const uint8_t bytes[] = {0xA5, 0x0F};
    XMemoryStream stream(bytes, 2);
    EXPECT_EQ(stream.ReadBits(3), 5);
    // 0xA5 is 10100101: the first 3 bits give 101 = 5, then 00101 plus the top three bits 000 of
    // 0x0F give 00101000 = 0x28, leaving 01111 = 0x0F.
    EXPECT_EQ(stream.ReadBits(8), 0x28);
    EXPECT_EQ(stream.ReadBits(5), 0x0F);
    EXPECT_EQ(stream.ReadBits(8), -1);
    EXPECT_EQ(stream.ReadBits(8), -1);
}

TEST(XStream, ReadBitsSpansBytesUpTo32Bits) {
    const uint8_t bytes[] = {0x12, 0x34, 0x56, 0x78, 0x9A};
    XMemoryStream stream(bytes, 5);
    EXPECT_EQ(stream.ReadBits(0), 0);
    EXPECT_EQ(stream.ReadBits(4), 0x1);
    // After the top nibble 1, the 32 bits run from the 2 of 0x12 through the 9 of 0x9A.
    EXPECT_EQ(stream.ReadBits(32), 0x23456789);
    EXPECT_EQ(stream.ReadBits(4), 0xA);
}

TEST(XStream, ByteReadsLeaveTheBitBufferAlone) {
    const uint8_t bytes[] = {0xF0, 0x11, 0x22};
    XMemoryStream stream(bytes, 3);
    EXPECT_EQ(stream.ReadBits(4), 0xF);
    // The low nibble 0 of 0xF0 stays in the bit buffer while ReadByte takes the next whole byte
    // from the stream.
    EXPECT_EQ(stream.ReadByte(), 0x11);
    EXPECT_EQ(stream.ReadBits(4), 0x0);
    EXPECT_EQ(stream.ReadBits(8), 0x22);
}

TEST(XStream, ReadLineEndsAtLineFeedCarriageReturnOrBoth) {
    SourceStream stream(std::string("ab\ncd\r\nef\rgh\n\nlast"));
    char line[32];
    // Lone LF, CRLF and lone CR each end one line, "\n\n" gives an empty line, and reading past
    // the end yields an empty string.
    const char *expected[] = {"ab", "cd", "ef", "gh", "", "last", ""};
    for (const char *text : expected) {
        stream.ReadLine(line, sizeof line);
        EXPECT_STREQ(line, text);
    }
}

TEST(XStream, ReadLineFindsTheLineFeedBehindACarriageReturnAtTheWindowEdge) {
    std::string text(4095, 'x');
    text += "\r\nnext\n";
    SourceStream stream(text);
    std::vector<char> line(5000);
    // The CR is the last byte of the first 4096-byte window, so the LF lies in the next refill; it
    // must be consumed there, or an extra empty line would appear before "next".
    EXPECT_EQ(stream.ReadLine(line.data(), 5000), 4095);
    EXPECT_EQ(std::string(line.data()), std::string(4095, 'x'));
    stream.ReadLine(line.data(), 5000);
    EXPECT_STREQ(line.data(), "next");
}

TEST(XStream, ReadLineKeepsWhatDoesNotFitForTheNextRead) {
    SourceStream stream(std::string("abcdef\nabc\nz"));
    char line[4];
    // A 4-byte buffer holds 3 characters plus the terminator, so "abcdef" splits into "abc" and
    // "def"; "abc" fits exactly and its line feed is consumed without yielding an empty line.
    const char *expected[] = {"abc", "def", "abc", "z"};
    for (const char *text : expected) {
        stream.ReadLine(line, sizeof line);
        EXPECT_STREQ(line, text);
    }
    char untouched = 'q';
    // A zero-size buffer returns 0 without writing a terminator.
    EXPECT_EQ(stream.ReadLine(&untouched, 0), 0);
    EXPECT_EQ(untouched, 'q');
}

TEST(XStream, ReadAllReturnsTheWholeSourceTrimmed) {
    for (int64_t size : {int64_t{1}, int64_t{1024}, int64_t{1025}, int64_t{5000}, int64_t{1048579}}) {
        SCOPED_TRACE(size);
        SourceStream stream(size, 3000);
        XBufferPtr buffer(stream.ReadAll(0));
        EXPECT_EQ(BufferBytes(buffer.get()), PatternBytes(size));
        // Capacity is trimmed to at most one byte over the data, even for 1048579 bytes delivered
        // in 3000-byte raw reads.
        EXPECT_LE(buffer->GetCapacity(), static_cast<uint64_t>(size) + 1);
        EXPECT_EQ(buffer->GetRefCount(), 1);
    }
}

TEST(XStream, ReadAllOfAnEmptySourceFreesTheData) {
    SourceStream stream(0);
    XBufferPtr buffer(stream.ReadAll(0));
    uint8_t sentinel = 0;
    uint8_t *data = &sentinel;
    EXPECT_EQ(buffer->GetData(&data), 0);
    // An empty result frees the data, so GetData overwrites the sentinel pointer with null.
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(buffer->GetCapacity(), 0u);
}

TEST(XStream, ReadAllSkipsBytesWaitingInTheWindow) {
    SourceStream stream(6000);
    EXPECT_EQ(stream.ReadByte(), PatternByte(0));
    XBufferPtr buffer(stream.ReadAll(0));
    std::vector<uint8_t> all = PatternBytes(6000);
    // The first ReadByte buffered source bytes 0 to 4095; ReadAll reads only from the source, so
    // its result starts at byte 4096.
    EXPECT_EQ(BufferBytes(buffer.get()), std::vector<uint8_t>(all.begin() + 4096, all.end()));
}

TEST(XStream, ReadAllRefusesSourcesOf100MiBWithoutAMatchingHint) {
    const int64_t size = 104857600;
    SourceStream small(size);
    // With hint 0, a source of exactly 104857600 bytes (100 MiB) is refused, while one byte fewer
    // is accepted.
    EXPECT_EQ(ThrownCode([&] { XBufferPtr(small.ReadAll(0)); }), kStreamReadAllFailed);

    SourceStream hinted(size);
    XBufferPtr buffer(hinted.ReadAll(size));
    EXPECT_EQ(buffer->GetLength(), size);

    SourceStream justBelow(size - 1);
    XBufferPtr below(justBelow.ReadAll(0));
    EXPECT_EQ(below->GetLength(), size - 1);
}

TEST(XStream, ReadAllAllowsTwoHundredTimesTheHintBeyond100MiB) {
    const int64_t size = 110 * 1048576;
    SourceStream enough(size);
    // For 110 MiB = 115343360 bytes, a hint of 576717 allows 200 × 576717 = 115343400 bytes, which
    // is enough; a hint of 575692 allows only 115138400.
    XBufferPtr buffer(enough.ReadAll(size / 200 + 1));
    EXPECT_EQ(buffer->GetLength(), size);
    // Frees the 110 MiB buffer before the second source is read.
    buffer.reset();

    SourceStream tooLittle(size);
    EXPECT_EQ(ThrownCode([&] { XBufferPtr(tooLittle.ReadAll(size / 200 - 1024)); }), kStreamReadAllFailed);
}

TEST(XStream, ReadAllEndsWithACodeOnAReadError) {
    SourceStream stream(5000, 1000);
    uint8_t byte;
    stream.ReadBuffer(&byte, 1);
    stream.failReads = true;
    // The first raw read filled the window with 1000 bytes; the error comes on ReadAll's first raw
    // read.
    EXPECT_EQ(ThrownCode([&] { XBufferPtr(stream.ReadAll(0)); }), kStreamReadAllFailed);
}

TEST(XStream, ReadAllRefusesAHintBeyondTheBufferLimit) {
    SourceStream stream(10);
    EXPECT_EQ(ThrownCode([&] { XBufferPtr(stream.ReadAll(INT64_MAX)); }), kBufferCannotGrow);
    // The hint is checked against the buffer limit before any raw read.
    EXPECT_EQ(stream.rawCalls, 0);
}

TEST(XStream, ExtractStreamDataReturnsTheWholeFile) {
    std::vector<uint8_t> bytes = PatternBytes(9000);
    ScratchFile file("source.bin", bytes);
    XFileStream stream;
    stream.Open(file.Path().c_str());
    // One byte has been consumed, yet ExtractStreamData returns all 9000 bytes from the file's
    // start, in memory the caller frees with std::free.
    EXPECT_EQ(stream.ReadByte(), PatternByte(0));
    int64_t length = 0;
    std::unique_ptr<uint8_t, decltype(&std::free)> data(stream.ExtractStreamData(&length), &std::free);
    ASSERT_EQ(length, 9000);
    EXPECT_EQ(std::memcmp(data.get(), bytes.data(), bytes.size()), 0);
}

TEST(XStream, ExtractStreamDataOfAnEmptyFileIsEmpty) {
    ScratchFile file("source.bin", {});
    XFileStream stream;
    stream.Open(file.Path().c_str());
    int64_t length = -1;
    std::unique_ptr<uint8_t, decltype(&std::free)> data(stream.ExtractStreamData(&length), &std::free);
    // Even an empty file yields a non-null block, with length 0.
    EXPECT_NE(data, nullptr);
    EXPECT_EQ(length, 0);
}

TEST(XStream, ExtractStreamDataFailsWhenTheSourceDoesNotDeliverItsLength) {
    const uint8_t bytes[] = {1, 2, 3};
    XMemoryStream stream(bytes, 3);
    // A memory stream given a null length pointer throws instead of returning data.
    EXPECT_EQ(ThrownCode([&] { std::free(stream.ExtractStreamData(nullptr)); }), kStreamExtractFailed);
}
