// LZW decoding with 9- to 12-bit codes, most significant bit first; 256 clears the table, 257 ends.
#pragma once

#include "filter/XDecodeFilter.h"

#include <array>

class XLZWDecode : public XDecodeFilter {
public:
    // `earlyChange` 1 lengthens the codes one code sooner than 0.
    XLZWDecode(XBuffer *buffer, int earlyChange);
    XLZWDecode(const void *bytes, int64_t length, int earlyChange);

    // Throws kDecodeDataDamaged for a code that names no string yet. A full table takes no new entries.
    int64_t ReadDecodeStream(void *bytes, int64_t n) override;

private:
    static constexpr int MAX_LENGTH = 4096;

    struct Entry {
        int16_t previous;
        uint16_t length;
        uint8_t last;
        uint8_t first;
    };

    void Reset();
    int ReadCode();

    std::array<Entry, MAX_LENGTH> m_Table;
    int m_CodeLength = 9;
    int m_Previous = -1;
    int m_Next = 258;
    int m_EarlyChange;
    bool m_Ended = false;
    uint32_t m_Bits = 0;
    int m_BitCount = 0;
    std::array<uint8_t, MAX_LENGTH> m_Output;
    int m_OutputRead = 0;
    int m_OutputEnd = 0;
};
