// Run-length decoding: length bytes below 128 copy the next L + 1 bytes, above 128 repeat one byte
// 257 - L times, 128 ends the data.
#pragma once

#include "filter/XDecodeFilter.h"

// A repeat run without its byte.
inline constexpr int kRunLengthRepeatMissing = -132;

class XRunLengthDecode : public XDecodeFilter {
public:
    using XDecodeFilter::XDecodeFilter;

    // Throws kRunLengthRepeatMissing, or kDecodeDataDamaged for a copy run cut short.
    int64_t ReadDecodeStream(void *bytes, int64_t n) override;

private:
    int m_Code = -1; // length byte of the open run; -1 none, 128 ended
    int m_Left = 0;
    int m_Repeat = 0;
};
