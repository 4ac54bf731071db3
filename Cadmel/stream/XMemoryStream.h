// Input stream over bytes in memory: the whole data is the read window. The bytes are either held
// through an XBuffer reference or belong to the caller.
#pragma once

#include "stream/XStream.h"

class XMemoryStream : public XStream {
public:
    // An empty stream.
    XMemoryStream();
    // A stream over the buffer's bytes; takes one reference on it (none when null).
    explicit XMemoryStream(XBuffer *buffer);
    // A stream over caller-owned bytes, which must outlive it.
    XMemoryStream(const void *bytes, int64_t length);
    ~XMemoryStream() override;

    // A stream over `buffer` (trimmed first when the caller is its only owner), or an empty one.
    static XMemoryStream *CreateFromBuffer(XBuffer *buffer);
    static XMemoryStream *CreateFromBytes(const void *bytes, int64_t length);

    // Points the stream at caller-owned bytes.
    void SetData(const void *bytes, int64_t length);

    int64_t ReadRaw(void *bytes, int64_t n) override;
    int64_t Seek(int64_t offset, int whence) override;
    // Drops one reference and deletes the stream when none is left.
    void Release() override;
    XMemoryStream *Clone() override;

protected:
    int64_t m_RefCount = 1;
    XBuffer *m_Buffer = nullptr;
};
