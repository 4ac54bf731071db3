// Reference-counted, growable byte buffer: whole files read into memory, the bytes behind memory
// streams, and formatted output.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <memory>

// Thrown when a block beyond XBuffer::kMaxCapacity is asked for or cannot be allocated; growable
// arrays that cannot grow throw it too.
inline constexpr int kBufferCannotGrow = -202;

class XBuffer {
public:
    // Largest block a buffer may hold; larger requests throw kBufferCannotGrow like a failed allocation.
    static constexpr uint64_t kMaxCapacity = 4294967295u;

    // An empty buffer for `capacity` bytes (16 when 0 or 1); refcount 1. Allocation failure throws
    // kBufferCannotGrow.
    explicit XBuffer(uint64_t capacity);
    // A buffer holding a copy of `length` bytes (capacity 16 when below 2); refcount 1.
    XBuffer(const void *bytes, uint64_t length);
    XBuffer(const XBuffer &) = delete;
    XBuffer &operator=(const XBuffer &) = delete;

    void Retain();
    // Drops one reference; the buffer and its data are freed when none is left.
    void Release();
    int32_t GetRefCount() const { return m_RefCount; }

    // Reallocates the block to exactly n bytes (0 frees it); the length is cut to n.
    void Resize(uint64_t n);
    void Grow();
    void GrowTo(uint64_t n);
    // Gives back the spare capacity when more than one spare byte is left.
    void Trim();

    int64_t GetData(uint8_t **outData);
    int64_t GetLength() const { return m_Length; }
    uint64_t GetCapacity() const { return m_Capacity; }
    // Declares the first `length` bytes of the block in use (for callers that fill the block directly).
    void SetLength(int64_t length);

    void AppendBytes(const void *bytes, uint64_t n);
    void AppendByte(uint8_t b);
    void AppendRune(int rune);
    int64_t AppendBuffer(XBuffer *other);
    int64_t AppendBytesExact(const void *bytes, uint64_t n);
    int Printf(const char *format, ...) __attribute__((format(printf, 2, 3)));
    int VPrintf(const char *format, va_list args) __attribute__((format(printf, 2, 0)));
    // Appends `text` as a PDF literal string: parentheses around it, special characters escaped.
    void AppendPDFString(const char *text);

    // Bit writer: the low `count` bits of `value`, most significant first, packed into the free low bits
    // of the last byte and then into new bytes.
    void AppendBits(uint64_t value, int count);
    void ResetBits() { m_FreeBits = 0; }

private:
    ~XBuffer();

    uint8_t *Reserve(uint64_t n);

    int32_t m_RefCount = 1;
    uint8_t *m_Data = nullptr;
    uint64_t m_Capacity = 0;
    int64_t m_Length = 0;
    int32_t m_FreeBits = 0;
};

// Owns one reference of a buffer and drops it when destroyed.
struct XBufferReleaser {
    void operator()(XBuffer *buffer) const { buffer->Release(); }
};
using XBufferPtr = std::unique_ptr<XBuffer, XBufferReleaser>;
