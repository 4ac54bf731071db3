#include "image/XXPSImage.h"

#include "color/XColorSpace.h"
#include "pixmap/XPixelMap.h"

XXPSImage::~XXPSImage() {
    if (m_Pixmap)
        m_Pixmap->Release();
}

XPixelMap *XXPSImage::GetPixmap(int32_t, int32_t) {
    return m_Pixmap;
}

void *XXPSImage::GetAuxiliary() {
    return m_Auxiliary;
}

void XXPSImage::SetColorSpace(XColorSpace *colorSpace) {
    if (colorSpace == m_ColorSpace)
        return;
    if (m_ColorSpace)
        m_ColorSpace->Release();
    m_ColorSpace = colorSpace;
    if (m_ColorSpace)
        m_ColorSpace->Retain();
}
