// An image resource as the drawing devices receive it: reference-counted, with its colour space and size,
// handing out its pixels as a pixel map.
#pragma once

#include <cstdint>
#include <string>

class XColorSpace;
class XPixelMap;

class XImage {
public:
    XImage() = default;
    XImage(const XImage &) = delete;
    XImage &operator=(const XImage &) = delete;
    // Releases the colour space and the linked image and frees the owned block.
    virtual ~XImage();

    // The pixels for drawing at `width` x `height` pixels; no reference is added.
    virtual XPixelMap *GetPixmap(int32_t width, int32_t height) = 0;
    virtual void *GetAuxiliary() = 0;
    // Drops one reference; the last one deletes the image.
    virtual void Release();

    void Retain() { ++m_RefCount; }

    XImage *m_LinkedImage = nullptr;
    void *m_OwnedBlock = nullptr; // freed with free()
    XColorSpace *m_ColorSpace = nullptr;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_RefCount = 1;
    // Name of the image part, by which devices recognise an image they have drawn before; empty when
    // the image has none.
    std::string m_Name;
};
