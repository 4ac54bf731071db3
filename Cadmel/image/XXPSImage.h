// The image resource of an XPS image part: one decoded pixel map, handed out at any requested size.
#pragma once

#include "image/XImage.h"

#include <string>

class XXPSImage : public XImage {
public:
    XXPSImage() = default;
    // Releases the pixel map, then the resources of the image.
    ~XXPSImage() override;

    // The pixel map whatever size is asked (null for an image without pixels); no reference is added.
    XPixelMap *GetPixmap(int32_t width, int32_t height) override;
    void *GetAuxiliary() override;

    // Holds one reference to `colorSpace` in place of the current one.
    void SetColorSpace(XColorSpace *colorSpace);

    XPixelMap *m_Pixmap = nullptr;
    void *m_Auxiliary = nullptr;
    double m_XResolution = 0;
    double m_YResolution = 0;
};
