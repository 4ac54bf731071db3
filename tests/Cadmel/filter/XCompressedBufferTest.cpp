#include "filter/XCompressedBuffer.h"
#include "DecodeTestSupport.h"
#include "filter/XDecodeFilter.h"
#include "stream/XBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

namespace {

// A record over a copy of `bytes` for `filterType`.
struct Compressed {
    XCompressedBuffer record;
    Compressed(int filterType, const Bytes &bytes) {
        XBuffer *buffer = new XBuffer(bytes.data(), bytes.size());
        record.m_FilterType = filterType;
        record.SetBuffer(buffer);
        buffer->Release();
    }
    ~Compressed() { record.Release(); }
};

} // namespace

TEST(OpenDecodeStream, EachFilterTypeDecodesItsBytes) {
    const Bytes plain = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    {
        Compressed unfiltered(0, plain);
        int reduction = 5;
        EXPECT_EQ(ReadToEnd(OpenDecodeStream(unfiltered.record, &reduction)), plain);
        EXPECT_EQ(reduction, 0);
        EXPECT_EQ(unfiltered.record.GetCapacity(), plain.size());
    }
    {
        Compressed flate(XCompressedBuffer::kFlate, Deflate(plain));
        EXPECT_EQ(ReadToEnd(OpenDecodeStream(flate.record, nullptr)), plain);
    }
    {
        // Run length: copy three bytes, repeat 9 four times, end.
        Compressed runs(XCompressedBuffer::kRunLength, {2, 1, 2, 3, 253, 9, 128});
        EXPECT_EQ(ReadToEnd(OpenDecodeStream(runs.record, nullptr)), (Bytes{1, 2, 3, 9, 9, 9, 9}));
    }
    {
        // TIFF predictor behind Flate: rows of 4 one-byte differences.
        Compressed predicted(XCompressedBuffer::kFlate, Deflate({1, 1, 1, 1, 5, 0, 0, 0}));
        predicted.record.m_Params[0] = 4;
        predicted.record.m_Params[1] = 1;
        predicted.record.m_Params[2] = 2;
        predicted.record.m_Params[3] = 8;
        EXPECT_EQ(ReadToEnd(OpenDecodeStream(predicted.record, nullptr)), (Bytes{1, 2, 3, 4, 5, 5, 5, 5}));
    }
}

TEST(OpenDecodeStream, ReductionIsHeldToThreeAndWrittenBack) {
    Compressed dct(XCompressedBuffer::kDCT, {0xFF, 0xD8});
    int reduction = 7;
    XStream *stream = nullptr;
    try {
        stream = OpenDecodeStream(dct.record, &reduction);
    } catch (const XException &) {
    }
    if (stream != nullptr)
        stream->Release();
    EXPECT_EQ(reduction, 3);
}

TEST(OpenDecodeStream, FaxParametersReachTheDecoder) {
    // Three Group 4 rows of 16 pixels, each one vertical-0 code on a white reference line.
    for (const int blackIs1 : {0, 1}) {
        SCOPED_TRACE(blackIs1);
        Compressed fax(XCompressedBuffer::kCCITTFax, {0xE0});
        const int params[7] = {16, 3, -1, 0, 0, 0, blackIs1};
        std::copy(std::begin(params), std::end(params), fax.record.m_Params);
        const uint8_t white = blackIs1 ? 0x00 : 0xFF;
        EXPECT_EQ(ReadToEnd(OpenDecodeStream(fax.record, nullptr)), Bytes(6, white));
    }
}
