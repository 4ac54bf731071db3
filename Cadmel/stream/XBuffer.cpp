/*
 * Implements the reference-counted byte buffer: a malloc'd block whose capacity grows by half, or
 * to an exact size in AppendBuffer and AppendBytesExact, plus a length of bytes in use and a bit
 * writer that packs bits into the last byte. Appends make room through Reserve, Grow, GrowTo or
 * Resize when needed, and byte appends reset m_FreeBits so the next AppendBits starts a fresh
 * byte. Sizes beyond kMaxCapacity and failed allocations throw kBufferCannotGrow. The object
 * deletes itself in Release when its count reaches zero.
 */
#include "stream/XBuffer.h"

#include "XAssert.h"
#include "XException.h"
#include "text/UTF8.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The capacity given for any request below 2 bytes, and the first step of growth from 0 or 1.
constexpr uint64_t kSmallCapacity = 16;

// Next capacity when growing by half; small capacities jump to 16 and growth stops at the limit.
uint64_t GrownCapacity(uint64_t capacity) {
    // At the limit nothing larger exists; below it, 16 grows to 24, 36, 54, and 3,000,000,000
    // would give 4,500,000,000, which is clamped to kMaxCapacity.
    if (capacity >= XBuffer::kMaxCapacity)
        XThrow(kBufferCannotGrow);
    uint64_t next = capacity < 2 ? kSmallCapacity : capacity * 3 / 2;
    return std::min(next, XBuffer::kMaxCapacity);
}

uint8_t *AllocateBlock(uint64_t capacity) {
    if (capacity > XBuffer::kMaxCapacity)
        XThrow(kBufferCannotGrow);
    auto *block = static_cast<uint8_t *>(std::malloc(capacity));
    if (!block)
        XThrow(kBufferCannotGrow);
    return block;
}

// Bytes a PDF literal string needs for one text byte.
int PDFStringWidth(unsigned char c) {
    // Control characters with a one-letter escape and the three delimiters take a backslash plus
    // one byte; every other byte, other control bytes included, is copied as it is.
    switch (c) {
    case '\b':
    case '\t':
    case '\n':
    case '\f':
    case '\r':
    case '(':
    case ')':
    case '\\':
        return 2;
    default:
        return 1;
    }
}

} // namespace

XBuffer::XBuffer(uint64_t capacity) {
    // Capacities of 0 or 1 become 16; larger ones are taken exactly.
    m_Capacity = capacity < 2 ? kSmallCapacity : capacity;
    m_Data = AllocateBlock(m_Capacity);
}

XBuffer::XBuffer(const void *bytes, uint64_t length) {
    m_Capacity = length < 2 ? kSmallCapacity : length;
    m_Data = AllocateBlock(m_Capacity);
    if (length > 0)
        std::memcpy(m_Data, bytes, length);
    m_Length = static_cast<int64_t>(length);
}

XBuffer::~XBuffer() {
    std::free(m_Data);
}

void XBuffer::Retain() {
    ++m_RefCount;
}

void XBuffer::Release() {
    XASSERT(m_RefCount > 0);
    // The destructor is private, so a buffer is freed only here, once the last reference goes.
    if (--m_RefCount == 0)
        delete this;
}

void XBuffer::Resize(uint64_t n) {
    if (n > kMaxCapacity)
        XThrow(kBufferCannotGrow);
    // A zero size frees the block and leaves m_Data null; a later realloc from null then acts as
    // malloc.
    if (n == 0) {
        std::free(m_Data);
        m_Data = nullptr;
    } else {
        auto *block = static_cast<uint8_t *>(std::realloc(m_Data, n));
        if (!block)
            XThrow(kBufferCannotGrow);
        m_Data = block;
    }
    m_Capacity = n;
    // Shrinking below the length cuts the data, and the partly filled bit byte may be gone, so the
    // bit writer restarts.
    if (static_cast<uint64_t>(m_Length) > n) {
        m_Length = static_cast<int64_t>(n);
        m_FreeBits = 0;
    }
}

void XBuffer::Grow() {
    Resize(GrownCapacity(m_Capacity));
}

void XBuffer::GrowTo(uint64_t n) {
    if (n > kMaxCapacity)
        XThrow(kBufferCannotGrow);
    uint64_t capacity = m_Capacity;
    // Steps as Grow would: from 16 to reach 40 it goes 24, 36, 54, and then makes one realloc to
    // 54.
    while (capacity < n)
        capacity = GrownCapacity(capacity);
    if (capacity != m_Capacity)
        Resize(capacity);
}

void XBuffer::Trim() {
    // A length of 0 with a capacity of 2 or more frees the block entirely.
    if (m_Capacity > static_cast<uint64_t>(m_Length) + 1)
        Resize(static_cast<uint64_t>(m_Length));
}

int64_t XBuffer::GetData(uint8_t **outData) {
    if (outData)
        *outData = m_Data;
    return m_Length;
}

void XBuffer::SetLength(int64_t length) {
    XASSERT(length >= 0 && static_cast<uint64_t>(length) <= m_Capacity);
    m_Length = length;
    m_FreeBits = 0;
}

// Room for n more bytes, growing by half as often as needed; returns where they go.
uint8_t *XBuffer::Reserve(uint64_t n) {
    if (n > kMaxCapacity)
        XThrow(kBufferCannotGrow);
    // The length is at most the capacity and n at most kMaxCapacity, so the sum cannot overflow 64
    // bits.
    uint64_t needed = static_cast<uint64_t>(m_Length) + n;
    if (needed > m_Capacity)
        GrowTo(needed);
    return m_Data + m_Length;
}

void XBuffer::AppendBytes(const void *bytes, uint64_t n) {
    uint8_t *out = Reserve(n);
    if (n > 0)
        std::memcpy(out, bytes, n);
    m_Length += static_cast<int64_t>(n);
    m_FreeBits = 0;
}

void XBuffer::AppendByte(uint8_t b) {
    // Grows only when full, by half, so repeated single-byte appends reallocate rarely.
    if (static_cast<uint64_t>(m_Length) == m_Capacity)
        Grow();
    m_Data[m_Length++] = b;
    m_FreeBits = 0;
}

void XBuffer::AppendRune(int rune) {
    char bytes[4];
    AppendBytes(bytes, static_cast<uint64_t>(RuneToUTF8(bytes, rune)));
}

int64_t XBuffer::AppendBuffer(XBuffer *other) {
    int64_t n = other->m_Length;
    // Unlike Reserve, this grows to exactly the size needed rather than by half.
    if (m_Capacity - static_cast<uint64_t>(m_Length) < static_cast<uint64_t>(n))
        Resize(static_cast<uint64_t>(m_Length) + static_cast<uint64_t>(n));
    if (n > 0)
        std::memcpy(m_Data + m_Length, other->m_Data, static_cast<size_t>(n));
    m_Length += n;
    m_FreeBits = 0;
    return n;
}

int64_t XBuffer::AppendBytesExact(const void *bytes, uint64_t n) {
    if (n > kMaxCapacity)
        XThrow(kBufferCannotGrow);
    if (m_Capacity - static_cast<uint64_t>(m_Length) < n)
        Resize(static_cast<uint64_t>(m_Length) + n);
    // m_Data is null only when the block was freed and n is 0, and then nothing changes.
    if (m_Data) {
        if (n > 0)
            std::memcpy(m_Data + m_Length, bytes, n);
        m_Length += static_cast<int64_t>(n);
        m_FreeBits = 0;
    }
    return static_cast<int64_t>(n);
}

int XBuffer::Printf(const char *format, ...) {
    va_list args;
    va_start(args, format);
    int written = VPrintf(format, args);
    va_end(args);
    return written;
}

int XBuffer::VPrintf(const char *format, va_list args) {
    int written;
    // Each attempt formats from a fresh va_copy, because vsnprintf consumes the list it is given.
    for (;;) {
        if (static_cast<uint64_t>(m_Length) == m_Capacity)
            Grow();
        uint64_t room = m_Capacity - static_cast<uint64_t>(m_Length);
        va_list copy;
        va_copy(copy, args);
        written = std::vsnprintf(reinterpret_cast<char *>(m_Data + m_Length), room, format, copy);
        va_end(copy);
        // A formatting error appends nothing and is passed on.
        if (written < 0)
            return written;
        // vsnprintf also writes a terminating NUL, so the text fits only when written is less than
        // room; the NUL stays past the length.
        if (static_cast<uint64_t>(written) < room)
            break;
        // Grows to hold the text plus its NUL, then formats again.
        GrowTo(static_cast<uint64_t>(m_Length) + static_cast<uint64_t>(written) + 1);
    }
    m_Length += written;
    m_FreeBits = 0;
    return written;
}

void XBuffer::AppendPDFString(const char *text) {
    const auto *bytes = reinterpret_cast<const unsigned char *>(text);
    // Two bytes for the parentheses plus each byte's width: "a(b" followed by a newline needs
    // 2+1+2+1+2 = 8 bytes.
    uint64_t needed = 2;
    for (const unsigned char *p = bytes; *p; ++p)
        needed += static_cast<uint64_t>(PDFStringWidth(*p));
    uint8_t *out = Reserve(needed);
    *out++ = '(';
    for (const unsigned char *p = bytes; *p; ++p) {
        unsigned char c = *p;
        if (PDFStringWidth(c) == 1) {
            *out++ = c;
            continue;
        }
        *out++ = '\\';
        switch (c) {
        case '\b':
            *out++ = 'b';
            break;
        case '\t':
            *out++ = 't';
            break;
        case '\n':
            *out++ = 'n';
            break;
        case '\f':
            *out++ = 'f';
            break;
        case '\r':
            *out++ = 'r';
            break;
        // The parentheses and the backslash are escaped as themselves.
        default:
            *out++ = c;
            break;
        }
    }
    *out = ')';
    // The bytes went straight into the reserved room, so the length is raised only now, by exactly
    // what was counted.
    m_Length += static_cast<int64_t>(needed);
    m_FreeBits = 0;
}

void XBuffer::AppendBits(uint64_t value, int count) {
    // Bits above the 64 of `value` are zeros.
    while (count > 0) {
        if (m_FreeBits == 0) {
            if (static_cast<uint64_t>(m_Length) == m_Capacity)
                Grow();
            // Starts a zero byte with all 8 bits free.
            m_Data[m_Length++] = 0;
            m_FreeBits = 8;
        }
        int take = std::min(m_FreeBits, count);
        int shift = count - take;
        // Takes the highest `take` of the remaining bits: AppendBits(5, 3) on a fresh byte gives
        // 0xA0 with 5 bits free, and AppendBits(3, 2) then makes it 0xB8.
        uint64_t bits = shift >= 64 ? 0 : (value >> shift) & ((1u << take) - 1);
        m_Data[m_Length - 1] |= static_cast<uint8_t>(bits << (m_FreeBits - take));
        m_FreeBits -= take;
        count -= take;
    }
}
