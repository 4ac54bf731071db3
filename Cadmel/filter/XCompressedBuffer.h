// Encoded bytes together with the decode filter that reads them and its parameters, turned into a
// decoding stream by OpenDecodeStream.
#pragma once

#include <cstdint>

class XBuffer;
class XStream;

struct XCompressedBuffer {
    // Values of m_FilterType; any other reads the bytes unfiltered.
    static constexpr int kDCT = 1;
    static constexpr int kCCITTFax = 3;
    static constexpr int kRunLength = 6;
    static constexpr int kFlate = 7;
    static constexpr int kLZW = 8;

    int m_FilterType = 0;
    // DCT: colour transform. Flate and LZW: Columns, Colors, Predictor, BitsPerComponent, then (LZW)
    // EarlyChange. CCITT fax: Columns, Rows, K, EndOfLine, EncodedByteAlign, EndOfBlock, BlackIs1.
    int m_Params[7] = {};
    XBuffer *m_Buffer = nullptr; // one reference held

    // Replaces the buffer, taking one reference on the new one.
    void SetBuffer(XBuffer *buffer);
    uint64_t GetCapacity() const;
    // Drops the buffer's reference.
    void Release();
};

// A new stream decoding `compressed`. For DCT `reduction` (when given) is the requested scale
// reduction, held to at most 3 and written back; for the other filters 0 is written back. Throws the
// filters' codes, and kDecodeDataDamaged for the fax filter, which is not available here.
XStream *OpenDecodeStream(const XCompressedBuffer &compressed, int *reduction);
