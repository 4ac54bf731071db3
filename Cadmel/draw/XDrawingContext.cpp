#include "draw/XDrawingContext.h"

XDrawingContext::XDrawingContext()
    : m_ImageQuality(static_cast<double>(0.8f)), m_ImageCompression(kImageRaw) {}

XDrawingContext::~XDrawingContext() = default;

void XDrawingContext::SetImageCompression(int32_t compression, double quality) {
    m_ImageCompression = compression;
    m_ImageQuality = quality;
}

void XDrawingContext::ImageLeftOut(const XImage &image) const {
    if (m_OnImageLeftOut)
        m_OnImageLeftOut(image);
}
