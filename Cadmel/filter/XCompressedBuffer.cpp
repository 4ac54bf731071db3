/*
 * Manages the reference on the encoded buffer and builds the decoding stream for a compressed
 * buffer. The filter type picks a decoder over the buffer's bytes. Flate and LZW decoders are
 * wrapped in a predictor stage when the parameters ask for one.
 */
#include "filter/XCompressedBuffer.h"

#include "XException.h"
#include "filter/XDCTDecode.h"
#include "filter/XFlateDecode.h"
#include "filter/XLZWDecode.h"
#include "filter/XPredictDecode.h"
#include "filter/XRunLengthDecode.h"
#include "stream/XBuffer.h"

#include <algorithm>
#include <memory>

namespace {

constexpr int kMaxDCTReduction = 3;

// Wraps `filter` in the predictor stage when the parameters ask for one (Predictor 2 or more).
XStream *WithPredictor(std::unique_ptr<XDecodeFilter> filter, const int *params) {
    // params[2] is Predictor, following the layout Columns, Colors, Predictor, BitsPerComponent;
    // values below 2 hand back the decoder unwrapped.
    const int predictor = params[2];
    if (predictor < 2)
        return filter.release();
    // The predictor stage takes over the released decoder; params[0], params[1] and params[3] are
    // Columns, Colors and BitsPerComponent.
    return new XPredictDecode(filter.release(), predictor, params[0], params[1], params[3]);
}

} // namespace

// The new buffer is retained before the old one is released, so setting the same buffer again
// never drops its last reference in between.
void XCompressedBuffer::SetBuffer(XBuffer *buffer) {
    if (buffer != nullptr)
        buffer->Retain();
    if (m_Buffer != nullptr)
        m_Buffer->Release();
    m_Buffer = buffer;
}

uint64_t XCompressedBuffer::GetCapacity() const {
    return m_Buffer != nullptr ? m_Buffer->GetCapacity() : 0;
}

void XCompressedBuffer::Release() {
    if (m_Buffer != nullptr)
        m_Buffer->Release();
    m_Buffer = nullptr;
}

XStream *OpenDecodeStream(const XCompressedBuffer &compressed, int *reduction) {
    const int *params = compressed.m_Params;
    int written = 0;
    XStream *stream = nullptr;
    switch (compressed.m_FilterType) {
    case XCompressedBuffer::kDCT:
        // Full size when the caller asks for no reduction.
        written = reduction != nullptr ? std::min(*reduction, kMaxDCTReduction) : 1;
        // A requested reduction above 3 is cut to 3 here, so a request of 5 decodes at quarter
        // size and reports 3.
        stream = new XDCTDecode(compressed.m_Buffer, params[0], written);
        break;
    case XCompressedBuffer::kCCITTFax:
        // XThrow leaves the function, so no stream is built for fax data.
        XThrow(kDecodeDataDamaged);
    case XCompressedBuffer::kRunLength:
        stream = new XRunLengthDecode(compressed.m_Buffer);
        break;
    case XCompressedBuffer::kFlate:
        stream = WithPredictor(std::make_unique<XFlateDecode>(compressed.m_Buffer), params);
        break;
    case XCompressedBuffer::kLZW:
        stream = WithPredictor(std::make_unique<XLZWDecode>(compressed.m_Buffer, params[4]), params);
        break;
    default:
        // Unknown filter types read the encoded bytes as they are, through a plain memory stream.
        stream = new XMemoryStream(compressed.m_Buffer);
        break;
    }
    // Every filter but DCT leaves `written` at 0, and that is what gets reported back.
    if (reduction != nullptr)
        *reduction = written;
    return stream;
}
