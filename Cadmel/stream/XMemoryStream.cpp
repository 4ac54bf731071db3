#include "stream/XMemoryStream.h"

#include "XAssert.h"
#include "stream/XBuffer.h"

#include <algorithm>
#include <memory>

XMemoryStream::XMemoryStream() {
    m_Start = m_RP = m_WP = m_End = nullptr;
    m_Position = 0;
}

XMemoryStream::XMemoryStream(XBuffer *buffer) : XMemoryStream() {
    if (!buffer)
        return;
    buffer->Retain();
    m_Buffer = buffer;
    uint8_t *data;
    int64_t length = buffer->GetData(&data);
    SetData(data, length);
}

XMemoryStream::XMemoryStream(const void *bytes, int64_t length) : XMemoryStream() {
    SetData(bytes, length);
}

XMemoryStream::~XMemoryStream() {
    if (m_Buffer)
        m_Buffer->Release();
}

XMemoryStream *XMemoryStream::CreateFromBuffer(XBuffer *buffer) {
    if (buffer && buffer->GetRefCount() == 1)
        buffer->Trim();
    return new XMemoryStream(buffer);
}

XMemoryStream *XMemoryStream::CreateFromBytes(const void *bytes, int64_t length) {
    return new XMemoryStream(bytes, length);
}

void XMemoryStream::SetData(const void *bytes, int64_t length) {
    XASSERT(length >= 0);
    // The window of a plain memory stream is only read: its ReadRaw never refills it.
    m_Start = m_RP = static_cast<uint8_t *>(const_cast<void *>(bytes));
    m_WP = m_End = m_Start + length;
    m_Position = length;
}

int64_t XMemoryStream::ReadRaw(void *, int64_t) {
    return 0;
}

int64_t XMemoryStream::Seek(int64_t offset, int whence) {
    int64_t size = m_End - m_Start;
    int64_t target = m_RP - m_Start;
    int64_t base = whence == 1 ? target : size;
    if (whence == 0) {
        target = offset;
    } else if (whence == 1 || whence == 2) {
        // Relative moves saturate; the clamp below brings them into the data.
        if (__builtin_add_overflow(base, offset, &target))
            target = offset > 0 ? size : 0;
    }
    target = std::clamp<int64_t>(target, 0, size);
    m_RP = m_Start + target;
    m_WP = m_End;
    m_EOF = false;
    return Tell();
}

void XMemoryStream::Release() {
    XASSERT(m_RefCount > 0);
    if (--m_RefCount == 0)
        delete this;
}

XMemoryStream *XMemoryStream::Clone() {
    XBufferPtr copy(new XBuffer(m_Start, static_cast<uint64_t>(m_End - m_Start)));
    auto clone = std::make_unique<XMemoryStream>(copy.get());
    clone->Seek(Tell(), 0);
    return clone.release();
}
