#include "image/XImage.h"

#include "color/XColorSpace.h"

#include <cstdlib>

XImage::~XImage() {
    if (m_ColorSpace)
        m_ColorSpace->Release();
    if (m_LinkedImage)
        m_LinkedImage->Release();
    std::free(m_OwnedBlock);
}

void XImage::Release() {
    if (m_RefCount-- == 1)
        delete this;
}
