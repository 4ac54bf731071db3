// Buffered input stream over a byte source: a read window with in-window seeking, byte, line and bit
// readers, and whole-source reads into an XBuffer.
#pragma once

#include <cstdint>

class XBuffer;

// Thrown by ReadAll for a read error and for a source far longer than its size hint.
inline constexpr int kStreamReadAllFailed = -146;
// Thrown by ExtractStreamData when the length of the source cannot be measured, held or read whole.
inline constexpr int kStreamExtractFailed = -147;

class XStream {
public:
    static constexpr int64_t kWindowSize = 4096;

    XStream();
    virtual ~XStream() = default;
    XStream(const XStream &) = delete;
    XStream &operator=(const XStream &) = delete;

    // Reads up to n bytes from the source straight into `bytes`, bypassing the window: the count,
    // 0 at the end, negative on a read error.
    virtual int64_t ReadRaw(void *bytes, int64_t n) = 0;
    // whence 0 from the start, 1 from the current read position, 2 from the end; returns the new
    // read position (-1 when the source cannot be positioned).
    virtual int64_t Seek(int64_t offset, int whence) = 0;
    virtual void Release() = 0;
    // An independent stream at the same read position.
    virtual XStream *Clone() = 0;

    // Up to n bytes: what the window holds, then one refill or one direct read at most.
    int64_t ReadBuffer(void *bytes, int64_t n);
    // Refills an empty window from the source.
    void FillBuffer();
    // The next byte, or -1 at the end of data.
    int ReadByte() {
        if (m_RP == m_WP) {
            FillBuffer();
            if (m_RP == m_WP)
                return -1;
        }
        return *m_RP++;
    }
    int64_t Tell() const { return m_Position - (m_WP - m_RP); }
    bool IsEOF();
    // Reads one line (ended by LF, CR or CR LF, which are consumed and not stored) into `bytes`: at most
    // size - 1 bytes and a NUL. Returns the number of bytes stored.
    int64_t ReadLine(char *bytes, int64_t size);
    // The next n bits (0 to 32), most significant first; all ones for bits past the end of data.
    int64_t ReadBits(int n);
    // The rest of the source, read past the window; the caller owns the returned buffer.
    XBuffer *ReadAll(int64_t sizeHint);
    // The whole source in a malloc'd block that the caller frees.
    uint8_t *ExtractStreamData(int64_t *outLength);

protected:
    uint8_t m_Window[kWindowSize];
    uint8_t *m_Start;
    uint8_t *m_RP;
    uint8_t *m_WP;
    uint8_t *m_End;
    int64_t m_Position = 0;
    bool m_EOF = false;
    bool m_Error = false;
    int64_t m_BitCount = 0;
    int64_t m_BitBuffer = 0;
};
