// Helpers for decode filter tests: read a stream to its end or to its failure code, pack codes, deflate.
#pragma once

#include "XException.h"
#include "stream/XStream.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <vector>

using Bytes = std::vector<uint8_t>;

// Every byte the stream delivers, read through its window.
inline Bytes Drain(XStream *stream) {
    Bytes out;
    for (int b = stream->ReadByte(); b >= 0; b = stream->ReadByte())
        out.push_back(uint8_t(b));
    return out;
}

// Drain, then the stream is released.
inline Bytes ReadToEnd(XStream *stream) {
    Bytes out = Drain(stream);
    stream->Release();
    return out;
}

// The code that draining `stream` throws, or 0; the stream is released either way.
inline int DrainFailure(XStream *stream) {
    int code = 0;
    try {
        Drain(stream);
    } catch (const XException &e) {
        code = e.code;
    }
    stream->Release();
    return code;
}

struct Code {
    uint32_t value;
    int bits;
};

// Codes packed most significant bit first; the last byte is padded with zero bits.
inline Bytes PackCodes(const std::vector<Code> &codes) {
    Bytes out;
    uint64_t word = 0;
    int count = 0;
    for (const Code &code : codes) {
        word = (word << code.bits) | code.value;
        count += code.bits;
        while (count >= 8) {
            count -= 8;
            out.push_back(uint8_t(word >> count));
        }
    }
    if (count > 0)
        out.push_back(uint8_t(word << (8 - count)));
    return out;
}

// `in` compressed into a zlib stream.
inline Bytes Deflate(const Bytes &in) {
    uLongf size = compressBound(uLong(in.size()));
    Bytes out(size);
    EXPECT_EQ(compress2(out.data(), &size, in.data(), uLong(in.size()), 9), Z_OK);
    out.resize(size);
    return out;
}
