/*
 * Decodes run-length data: a length byte below 128 copies that many plus one literal bytes, a byte
 * above 128 repeats the next byte 257 minus it times, and 128 or the end of input ends the data.
 */
#include "filter/XRunLengthDecode.h"

#include "XException.h"

int64_t XRunLengthDecode::ReadDecodeStream(void *bytes, int64_t n) {
    auto *out = static_cast<uint8_t *>(bytes);
    int64_t produced = 0;
    // m_Code stays at 128 once the end is reached, so every later read returns 0.
    while (produced < n && m_Code != 128) {
        if (m_Left == 0) {
            const int code = NextInput();
            m_Code = code < 0 ? 128 : code;
            if (m_Code < 128) {
                m_Left = m_Code + 1;
            } else if (m_Code > 128) {
                m_Repeat = NextInput();
                if (m_Repeat < 0)
                    XThrow(kRunLengthRepeatMissing);
                // For example a length byte of 254 repeats the byte 3 times.
                m_Left = 257 - m_Code;
            }
            continue;
        }
        if (m_Code < 128) {
            const int b = NextInput();
            if (b < 0)
                XThrow(kDecodeDataDamaged);
            out[produced++] = uint8_t(b);
        } else {
            out[produced++] = uint8_t(m_Repeat);
        }
        --m_Left;
    }
    return produced;
}
