#include "stream/XStream.h"

#include "XAssert.h"
#include "XException.h"
#include "stream/XBuffer.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int64_t kReadAllFreeSize = 104857600;
constexpr int64_t kReadAllHintFactor = 200;

} // namespace

XStream::XStream() : m_Start(m_Window), m_RP(m_Window), m_WP(m_Window), m_End(m_Window + kWindowSize) {}

int64_t XStream::ReadBuffer(void *bytes, int64_t n) {
    if (n <= 0)
        return 0;
    auto *out = static_cast<uint8_t *>(bytes);
    int64_t count = std::min<int64_t>(n, m_WP - m_RP);
    if (count > 0) {
        std::memcpy(out, m_RP, static_cast<size_t>(count));
        m_RP += count;
    }
    if (count == n)
        return n;
    if (m_EOF || m_Error)
        return count;
    XASSERT(this->m_WP == this->m_RP);
    int64_t rest = n - count;
    if (rest < m_End - m_Start) {
        FillBuffer();
        int64_t more = std::min<int64_t>(rest, m_WP - m_RP);
        if (more > 0) {
            std::memcpy(out + count, m_RP, static_cast<size_t>(more));
            m_RP += more;
        }
        return count + more;
    }
    // The large rest goes straight to the caller; the window no longer holds the bytes before the position.
    m_RP = m_WP = m_Start;
    int64_t k = ReadRaw(out + count, rest);
    XASSERT(k <= rest);
    if (k == 0) {
        m_EOF = true;
    } else if (k > 0) {
        m_Position += k;
        count += k;
    }
    return count;
}

void XStream::FillBuffer() {
    XASSERT(this->m_RP == this->m_WP);
    if (m_EOF || m_Error)
        return;
    int64_t capacity = m_End - m_Start;
    int64_t k = ReadRaw(m_Start, capacity);
    XASSERT(k <= capacity);
    if (k == 0) {
        m_EOF = true;
    } else if (k > 0) {
        m_RP = m_Start;
        m_WP = m_Start + k;
        m_Position += k;
    }
}

bool XStream::IsEOF() {
    if (m_RP < m_WP)
        return false;
    if (m_EOF)
        return true;
    FillBuffer();
    return m_RP == m_WP;
}

int64_t XStream::ReadLine(char *bytes, int64_t size) {
    int64_t limit = size > 0 ? size - 1 : 0;
    int64_t stored = 0;
    for (;;) {
        int c = ReadByte();
        if (c < 0 || c == '\n')
            break;
        if (c == '\r') {
            int next = ReadByte();
            if (next >= 0 && next != '\n')
                --m_RP;
            break;
        }
        if (stored == limit) {
            // The line goes on beyond the caller's array: leave the byte for the next read.
            --m_RP;
            break;
        }
        bytes[stored++] = static_cast<char>(c);
    }
    if (size > 0)
        bytes[stored] = '\0';
    return stored;
}

int64_t XStream::ReadBits(int n) {
    XASSERT(n >= 0 && n <= 32);
    int64_t k = m_BitCount;
    if (k >= n) {
        m_BitCount = k - n;
        return (m_BitBuffer >> (k - n)) & ((int64_t{1} << n) - 1);
    }
    uint64_t v = static_cast<uint64_t>(m_BitBuffer) & ((uint64_t{1} << k) - 1);
    int64_t need = n - k;
    m_BitCount = 0;
    while (need > 8) {
        int b = ReadByte();
        v = b < 0 ? ~uint64_t{0} : (v << 8) | static_cast<uint64_t>(b);
        need -= 8;
    }
    if (need > 0) {
        int b = ReadByte();
        m_BitBuffer = b;
        m_BitCount = 8 - need;
        v = (v << need) | static_cast<uint64_t>(int64_t{b} >> (8 - need));
    }
    return static_cast<int64_t>(v);
}

XBuffer *XStream::ReadAll(int64_t sizeHint) {
    int64_t m = std::max<int64_t>(1024, sizeHint);
    if (static_cast<uint64_t>(m) >= XBuffer::kMaxCapacity)
        XThrow(kBufferCannotGrow);
    XBufferPtr buffer(new XBuffer(static_cast<uint64_t>(m) + 1));
    int64_t length = 0;
    for (;;) {
        buffer->SetLength(length);
        if (static_cast<uint64_t>(length) == buffer->GetCapacity())
            buffer->Grow();
        if (length >= kReadAllFreeSize && length / kReadAllHintFactor > m)
            XThrow(kStreamReadAllFailed);
        uint8_t *data;
        buffer->GetData(&data);
        int64_t room = static_cast<int64_t>(buffer->GetCapacity()) - length;
        int64_t k = ReadRaw(data + length, room);
        if (k == 0)
            break;
        // A read error ends the read like an oversized source: nothing is returned.
        if (k < 0)
            XThrow(kStreamReadAllFailed);
        XASSERT(k <= room);
        length += k;
    }
    buffer->Trim();
    return buffer.release();
}

uint8_t *XStream::ExtractStreamData(int64_t *outLength) {
    Seek(0, 2);
    int64_t size = Tell();
    Seek(0, 0);
    if (size < 0 || size > INT32_MAX)
        XThrow(kStreamExtractFailed);
    auto fileLen = static_cast<int32_t>(size);
    XBufferPtr buffer(ReadAll(fileLen));
    // The source must deliver exactly the length measured above.
    if (fileLen != buffer->GetLength())
        XThrow(kStreamExtractFailed);
    auto *block = static_cast<uint8_t *>(std::malloc(fileLen > 0 ? static_cast<size_t>(fileLen) : 1));
    if (block) {
        uint8_t *data;
        buffer->GetData(&data);
        if (fileLen > 0)
            std::memcpy(block, data, static_cast<size_t>(fileLen));
    }
    buffer.reset();
    if (!block)
        XThrow(kStreamExtractFailed);
    if (outLength)
        *outLength = fileLen;
    return block;
}
