/*
 * Decodes LZW codes into bytes. ReadCode pulls codes of the current width from the input, and the
 * table grows by one entry for each code after the first. Each code's string is unwound backwards
 * through the previous links into m_Output, which later reads drain before decoding again.
 */
#include "filter/XLZWDecode.h"

#include "XAssert.h"
#include "XException.h"

#include <algorithm>
#include <cstring>

XLZWDecode::XLZWDecode(XBuffer *buffer, int earlyChange) : XDecodeFilter(buffer), m_EarlyChange(earlyChange) {
    Reset();
}

XLZWDecode::XLZWDecode(const void *bytes, int64_t length, int earlyChange)
    : XDecodeFilter(bytes, length), m_EarlyChange(earlyChange) {
    Reset();
}

void XLZWDecode::Reset() {
    for (int i = 0; i < MAX_LENGTH; ++i)
        m_Table[i] = {-1, uint16_t(i < 256 ? 1 : 0), uint8_t(i), uint8_t(i)};
    m_CodeLength = 9;
    m_Previous = -1;
    m_Next = 258;
}

// The next code, or -1 when the input has run out.
int XLZWDecode::ReadCode() {
    while (m_BitCount < m_CodeLength) {
        const int b = NextInput();
        if (b < 0)
            return -1;
        // Older bits shift out of the top of m_Bits; only the low m_BitCount bits are still
        // pending.
        m_Bits = (m_Bits << 8) | uint32_t(b);
        m_BitCount += 8;
    }
    m_BitCount -= m_CodeLength;
    // With 9-bit codes and 16 bits pending, the code is bits 15 to 7 and 7 bits stay pending.
    return int((m_Bits >> m_BitCount) & ((1u << m_CodeLength) - 1));
}

int64_t XLZWDecode::ReadDecodeStream(void *bytes, int64_t n) {
    auto *out = static_cast<uint8_t *>(bytes);
    int64_t produced = 0;
    for (;;) {
        const int64_t pending = std::min<int64_t>(n - produced, m_OutputEnd - m_OutputRead);
        std::memcpy(out + produced, m_Output.data() + m_OutputRead, size_t(pending));
        produced += pending;
        m_OutputRead += int(pending);
        if (produced == n || m_Ended)
            return produced;

        const int code = ReadCode();
        // Running out of input or reading code 257 ends the data; the next loop turn returns what
        // was copied.
        if (code < 0 || code == 257) {
            m_Ended = true;
            continue;
        }
        if (code == 256) {
            Reset();
            continue;
        }
        // Codes up to the next free one name strings; the next free one only right after another code.
        if (code > m_Next || (code == m_Next && m_Previous < 0))
            XThrow(kDecodeDataDamaged);
        // The new entry is the previous string plus the first byte of the current one; when the
        // code is m_Next itself, that byte is the previous string's own first byte.
        if (m_Previous >= 0 && m_Next < MAX_LENGTH) {
            const Entry &previous = m_Table[m_Previous];
            const uint8_t last = code == m_Next ? previous.first : m_Table[code].first;
            m_Table[m_Next] = {int16_t(m_Previous), uint16_t(previous.length + 1), last, previous.first};
            // With earlyChange 1 the width grows as entry 510 is added, with 0 as entry 511 is
            // added, so the next code read has 10 bits; widths stop at 12.
            if (m_Next >= (1 << m_CodeLength) - 1 - m_EarlyChange)
                m_CodeLength = std::min(m_CodeLength + 1, 12);
            ++m_Next;
        }
        const int codelen = m_Table[code].length;
        XASSERT(codelen < MAX_LENGTH);
        int at = codelen;
        // The string is written from its end backwards, following the previous links until a root
        // entry's -1.
        for (int c = code; c >= 0; c = m_Table[c].previous)
            m_Output[--at] = m_Table[c].last;
        m_OutputRead = 0;
        m_OutputEnd = codelen;
        m_Previous = code;
    }
}
