/*
 * Maps the kit's image format codes to type identifiers and back, and answers what each code can
 * hold or be written as. Output identifiers come from a table indexed by code minus one, so its
 * order must follow the codes 1 to 24. The reverse lookup scans a separate list in its own order
 * and stops at the first match. Several codes share the TIFF identifier, and the remaining queries
 * are switches over the codes.
 */
#include "kit/ImageFormats.h"

#include "resource/ImageExtensionResource.h"

#include <array>
#include <utility>

namespace {

// Also the fallback of GetFormatUTI for codes outside 1 to 24.
constexpr std::string_view kJPEGType = "public.jpeg";
constexpr std::string_view kTIFFType = "public.tiff";

// Output type identifiers of codes 1 to 24.
constexpr std::array<std::string_view, 24> kOutputTypes = {
    "com.adobe.photoshop-image",
    "com.compuserve.gif",
    "public.jpeg-2000",
    kJPEGType,
    "com.ilm.openexr-image",
    "com.apple.icns",
    "public.png",
    "com.adobe.pdf",
    "com.truevision.tga-image",
    kTIFFType,
    "com.microsoft.bmp",
    "com.sgi.sgi-image",
    kTIFFType,
    "com.apple.pict",
    "com.adobe.illustrator.ai-image",
    "com.apple.macpaint-image",
    "com.apple.quicktime-image",
    "com.microsoft.ico",
    "public.xbitmap-image",
    "com.kodak.flashpix.image",
    "public.fax",
    "public.camera-raw-image",
    kTIFFType,
    kTIFFType, // WebP: written as TIFF, then converted
};

// Recognised identifiers in the order they are tried; the first kInputFormatCount are also read.
constexpr std::array<std::pair<std::string_view, int32_t>, 20> kRecognisedTypes = {{
    {kJPEGType, kImageFormatJPEG},
    {kTIFFType, kImageFormatTIFF},
    {"public.png", kImageFormatPNG},
    {"com.compuserve.gif", kImageFormatGIF},
    {"public.jpeg-2000", kImageFormatJPEG2000},
    {"com.microsoft.bmp", kImageFormatBMP},
    {"com.adobe.photoshop-image", kImageFormatPhotoshop},
    {"com.ilm.openexr-image", kImageFormatOpenEXR},
    {"com.truevision.tga-image", kImageFormatTGA},
    {"com.apple.icns", kImageFormatAppleIcon},
    {"com.sgi.sgi-image", kImageFormatSGI},
    {"public.camera-raw-image", kImageFormatCameraRaw},
    {"com.apple.pict", kImageFormatPICT},
    {"com.apple.macpaint-image", kImageFormatMacPaint},
    {"public.xbitmap-image", kImageFormatXBitmap},
    {"com.apple.quicktime-image", kImageFormatQuickTimeImage},
    {"public.fax", kImageFormatFax},
    {"com.kodak.flashpix.image", kImageFormatFlashPix},
    {"com.adobe.illustrator.ai-image", kImageFormatIllustrator},
    {"com.microsoft.ico", kImageFormatWindowsIcon},
}};
// The first ten entries of kRecognisedTypes, JPEG through Apple icon, are the formats that are
// also read.
constexpr size_t kInputFormatCount = 10;

bool InRange(int32_t code, int32_t first, int32_t last) {
    return code >= first && code <= last;
}

} // namespace

std::string_view GetFormatUTI(int32_t code) {
    // Code 0, negative codes and codes above 24 all give JPEG; code 13 gives index 12, the TIFF
    // identifier.
    if (!InRange(code, 1, static_cast<int32_t>(kOutputTypes.size())))
        return kJPEGType;
    return kOutputTypes[static_cast<size_t>(code - 1)];
}

int32_t GetImageFormatForUTI(std::string_view identifier, bool inputOnly) {
    // The TIFF identifier always yields code 10 because it sits second in the list; codes 8, 13,
    // 23 and 24 have no entry and are never returned.
    const size_t count = inputOnly ? kInputFormatCount : kRecognisedTypes.size();
    for (size_t i = 0; i < count; ++i)
        if (kRecognisedTypes[i].first == identifier)
            return kRecognisedTypes[i].second;
    return 0;
}

std::string GetImageFileExtension(int32_t code) {
    // A negative code gives an empty string here, before the cast to unsigned could turn it into a
    // large index.
    if (code < 0)
        return {};
    return ImageExtensionAt(static_cast<uint32_t>(code)).value_or(std::string());
}

bool ImageFormatSupportsMetadata(int32_t code) {
    switch (code) {
    case kImageFormatPhotoshop:
    case kImageFormatGIF:
    case kImageFormatJPEG:
    case kImageFormatPNG:
    case kImageFormatTIFF:
    case kImageFormatTIFFCMYK:
        return true;
    default:
        return false;
    }
}

bool ImageFormatIsBitmapWritable(int32_t code) {
    switch (code) {
    case kImageFormatGIF:
    case kImageFormatJPEG2000:
    case kImageFormatJPEG:
    case kImageFormatPNG:
    case kImageFormatTIFF:
    case kImageFormatBMP:
    case kImageFormatTIFFCMYK:
        return true;
    default:
        return false;
    }
}

// Only these four keep alpha; JPEG, BMP and CMYK TIFF are bitmap-writable but drop it.
bool ImageFormatKeepsAlpha(int32_t code) {
    switch (code) {
    case kImageFormatGIF:
    case kImageFormatJPEG2000:
    case kImageFormatPNG:
    case kImageFormatTIFF:
        return true;
    default:
        return false;
    }
}

int32_t ImageFormatIconSide(int32_t code) {
    switch (code) {
    case kImageFormatAppleIcon:
        return 1024;
    case kImageFormatWindowsIcon:
        return 256;
    default:
        return 0;
    }
}

// Codes 13 and 23 are written as TIFF; JPEG itself and every code not listed, WebP included, fall
// to the default.
BitmapFileType GetBitmapFileType(int32_t code) {
    switch (code) {
    case kImageFormatGIF:
        return BitmapFileType::GIF;
    case kImageFormatJPEG2000:
        return BitmapFileType::JPEG2000;
    case kImageFormatPNG:
        return BitmapFileType::PNG;
    case kImageFormatTIFF:
    case kImageFormatTIFFCMYK:
    case kImageFormatMultiPageTIFF:
        return BitmapFileType::TIFF;
    case kImageFormatBMP:
        return BitmapFileType::BMP;
    default:
        return BitmapFileType::JPEG;
    }
}
