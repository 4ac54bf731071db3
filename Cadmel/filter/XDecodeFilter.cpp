/*
 * Points the filter's input cursor at the bytes the memory stream was built on, then empties the
 * stream's read window so that every read is served by decoding.
 */
#include "filter/XDecodeFilter.h"

XDecodeFilter::XDecodeFilter(XBuffer *buffer) : XMemoryStream(buffer) {
    StartDecoding(m_Start, m_End - m_Start);
}

XDecodeFilter::XDecodeFilter(const void *bytes, int64_t length) : XMemoryStream(bytes, length) {
    StartDecoding(m_Start, m_End - m_Start);
}

void XDecodeFilter::StartDecoding(const uint8_t *bytes, int64_t length) {
    m_In = bytes;
    m_InEnd = bytes + length;
    m_Start = m_RP = m_WP = m_Window;
    m_End = m_Window + kWindowSize;
    m_Position = 0;
}
