/*
 * Maps a uniform type identifier to a new encoder; the comparison is exact and case-sensitive, and
 * any other identifier gives null.
 */
#include "imageio/ImageEncoder.h"

#include "imageio/ImageEncoders.h"

std::unique_ptr<ImageEncoder> ImageEncoder::ForType(std::string_view typeIdentifier) {
    if (typeIdentifier == "public.jpeg")
        return MakeJPEGImageEncoder();
    if (typeIdentifier == "public.jpeg-2000")
        return MakeJPEG2000ImageEncoder();
    if (typeIdentifier == "public.png")
        return MakePNGImageEncoder();
    if (typeIdentifier == "com.microsoft.bmp")
        return MakeBMPImageEncoder();
    if (typeIdentifier == "public.tiff")
        return MakeTIFFImageEncoder();
    return nullptr;
}
