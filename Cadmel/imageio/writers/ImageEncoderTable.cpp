/*
 * Maps a type identifier string to the function that builds its encoder. ForType scans the fixed
 * table in order and builds a new encoder on the first exact match.
 */
#include "imageio/ImageEncoder.h"

#include "imageio/writers/ImageEncoders.h"

#include <array>
#include <utility>

namespace {

using EncoderMaker = std::unique_ptr<ImageEncoder> (*)();

// The array size of 16 must match the number of entries listed. Each maker returns a fresh
// encoder.
constexpr std::array<std::pair<std::string_view, EncoderMaker>, 16> kEncoders = {{
    {"public.jpeg", MakeJPEGImageEncoder},
    {"public.jpeg-2000", MakeJPEG2000ImageEncoder},
    {"public.png", MakePNGImageEncoder},
    {"com.microsoft.bmp", MakeBMPImageEncoder},
    {"public.tiff", MakeTIFFImageEncoder},
    {"public.fax", MakeFaxImageEncoder},
    {"com.adobe.photoshop-image", MakePSDImageEncoder},
    {"com.compuserve.gif", MakeGIFImageEncoder},
    {"com.ilm.openexr-image", MakeOpenEXRImageEncoder},
    {"com.apple.icns", MakeICNSImageEncoder},
    {"com.microsoft.ico", MakeICOImageEncoder},
    {"com.truevision.tga-image", MakeTGAImageEncoder},
    {"com.sgi.sgi-image", MakeSGIImageEncoder},
    {"public.xbitmap-image", MakeXBMImageEncoder},
    {"org.webmproject.webp", MakeWebPImageEncoder},
    {"com.adobe.pdf", MakePDFImageEncoder},
}};

} // namespace

std::unique_ptr<ImageEncoder> ImageEncoder::ForType(std::string_view typeIdentifier) {
    for (const auto &[type, make] : kEncoders)
        if (type == typeIdentifier)
            return make();
    // An identifier with no entry gives nullptr. Matching is exact, so case or spelling
    // differences miss.
    return nullptr;
}
