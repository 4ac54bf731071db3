// Base of the decode filters: a stream whose reads deliver the bytes decoded from encoded input held
// in an XBuffer or a caller-owned byte range.
#pragma once

#include "stream/XMemoryStream.h"

// Damaged encoded data.
inline constexpr int kDecodeDataDamaged = -133;

class XDecodeFilter : public XMemoryStream {
public:
    // Takes one reference on `buffer` (none when null) and decodes its bytes.
    explicit XDecodeFilter(XBuffer *buffer);
    // Decodes caller-owned bytes, which must outlive the filter.
    XDecodeFilter(const void *bytes, int64_t length);

    int64_t ReadRaw(void *bytes, int64_t n) final { return ReadDecodeStream(bytes, n); }
    // Decodes up to n bytes into `bytes`: the count, 0 at the end of data.
    virtual int64_t ReadDecodeStream(void *bytes, int64_t n) = 0;

protected:
    int NextInput() { return m_In < m_InEnd ? *m_In++ : -1; }

    const uint8_t *m_In = nullptr;
    const uint8_t *m_InEnd = nullptr;

private:
    // Empties the read window, so that every read is served by decoding.
    void StartDecoding(const uint8_t *bytes, int64_t length);
};
