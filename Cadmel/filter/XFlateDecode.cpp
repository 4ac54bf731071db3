/*
 * Inflates zlib data on demand. The remaining input is fed in chunks that fit zlib's uInt
 * counters, and decoding stops without an error at the end of the zlib stream or where the input
 * runs out.
 */
#include "filter/XFlateDecode.h"

#include "XException.h"

#include <algorithm>
#include <limits>

XFlateDecode::XFlateDecode(XBuffer *buffer) : XDecodeFilter(buffer) {
    Start();
}

XFlateDecode::XFlateDecode(const void *bytes, int64_t length) : XDecodeFilter(bytes, length) {
    Start();
}

XFlateDecode::~XFlateDecode() {
    inflateEnd(&m_Zlib);
}

void XFlateDecode::Start() {
    if (inflateInit(&m_Zlib) != Z_OK)
        XThrow(kFlateSetupFailed);
}

int64_t XFlateDecode::ReadDecodeStream(void *bytes, int64_t n) {
    constexpr int64_t kMaxChunk = std::numeric_limits<uInt>::max();
    auto *out = static_cast<uint8_t *>(bytes);
    int64_t produced = 0;
    while (!m_Ended && produced < n) {
        // Input is handed to zlib only after it has used up the previous chunk; m_In then already
        // points past the chunk.
        if (m_Zlib.avail_in == 0) {
            const int64_t chunk = std::min<int64_t>(m_InEnd - m_In, kMaxChunk);
            m_Zlib.next_in = const_cast<Bytef *>(m_In);
            m_Zlib.avail_in = uInt(chunk);
            m_In += chunk;
        }
        const int64_t room = std::min<int64_t>(n - produced, kMaxChunk);
        m_Zlib.next_out = out + produced;
        m_Zlib.avail_out = uInt(room);
        // Z_SYNC_FLUSH asks zlib to write out everything it can decode so far.
        const int result = inflate(&m_Zlib, Z_SYNC_FLUSH);
        produced += room - m_Zlib.avail_out;
        const bool inputLeft = m_Zlib.avail_in > 0 || m_In < m_InEnd;
        if (result == Z_OK)
            continue;
        // Z_BUF_ERROR means no progress was possible; while input is left the stream is not marked
        // ended, so a later read may try again. A data error with no input left is taken as
        // cut-short data.
        if (result == Z_STREAM_END || result == Z_BUF_ERROR || (result == Z_DATA_ERROR && !inputLeft)) {
            // Without input or progress nothing more can come.
            m_Ended = result == Z_STREAM_END || !inputLeft || result == Z_DATA_ERROR;
            break;
        }
        XThrow(kDecodeDataDamaged);
    }
    return produced;
}
