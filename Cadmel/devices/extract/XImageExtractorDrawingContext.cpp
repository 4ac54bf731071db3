#include "extract/XImageExtractorDrawingContext.h"

#include "FVUtil.h"
#include "XException.h"
#include "color/XColorSpace.h"
#include "color/XDeviceColorSpaces.h"
#include "geometry/XMatrix.h"
#include "image/XXPSImage.h"
#include "imageio/ImageProperties.h"
#include "imageio/ImageRaster.h"
#include "imageio/WriteImageFile.h"
#include "pixmap/XPixelMap.h"
#include "resource/ImageExtensionResource.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <limits>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Pixels covered by a side of the unit square under the ctm; 0 for values that are not numbers.
int32_t SideInPixels(double x, double y) {
    const double length = std::sqrt(x * x + y * y);
    if (!(length >= 0))
        return 0;
    if (length >= std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(length);
}

// Maps that ConvertPixelMap turns into DeviceRGB.
bool ConvertsToRGB(const XPixelMap &map) {
    const XColorSpace *space = map.m_ColorSpace;
    if (!space || !map.m_Samples || map.m_Width <= 0 || map.m_Height <= 0 ||
        map.m_Channels != space->m_NComponents + 1)
        return false;
    switch (space->m_Kind) {
    case XColorSpace::kKindDeviceGray:
    case XColorSpace::kKindDeviceRGB:
    case XColorSpace::kKindDeviceBGR:
    case XColorSpace::kKindDeviceCMYK:
        return true;
    default:
        return false;
    }
}

std::string_view TypeIdentifierOf(int32_t kind) {
    switch (kind) {
    case XImageExtractorDrawingContext::kKindJPEG2000:
        return "public.jpeg-2000";
    case XImageExtractorDrawingContext::kKindPNG:
        return "public.png";
    case XImageExtractorDrawingContext::kKindBMP:
        return "com.microsoft.bmp";
    case XImageExtractorDrawingContext::kKindTIFF:
        return "public.tiff";
    default:
        return "public.jpeg";
    }
}

// Kinds whose files hold an alpha channel; the others get the image over white.
bool KeepsAlpha(int32_t kind) {
    return kind == XImageExtractorDrawingContext::kKindJPEG2000 ||
           kind == XImageExtractorDrawingContext::kKindPNG ||
           kind == XImageExtractorDrawingContext::kKindTIFF;
}

// Premultiplied RGBA pixels composited over white: each colour plus the white that shows through.
std::vector<uint8_t> OverWhite(const XPixelMap &map) {
    const size_t count = static_cast<size_t>(map.m_Width) * static_cast<size_t>(map.m_Height);
    std::vector<uint8_t> rgb(count * 3);
    const uint8_t *p = map.m_Samples;
    uint8_t *t = rgb.data();
    for (size_t i = 0; i < count; ++i, p += 4, t += 3) {
        const int white = 255 - p[3];
        for (int c = 0; c < 3; ++c)
            t[c] = static_cast<uint8_t>(std::min(255, p[c] + white));
    }
    return rgb;
}

} // namespace

XImageExtractorDrawingContext::XImageExtractorDrawingContext(fs::path folder, std::string baseName,
                                                             double quality, int32_t kind, int32_t option)
    : m_Quality(quality), m_Option(option), m_Kind(kind), m_Folder(std::move(folder)),
      m_BaseName(std::move(baseName)) {}

XImageExtractorDrawingContext::~XImageExtractorDrawingContext() = default;

void XImageExtractorDrawingContext::FillImage(XImage &image, const XMatrix &ctm, int32_t, double) {
    const std::string name = image.m_Name;
    if (!name.empty() && m_WrittenNames.contains(name))
        return;

    const XPixelMap *source = image.GetPixmap(SideInPixels(ctm.a, ctm.b), SideInPixels(ctm.c, ctm.d));
    if (!source)
        return;
    if (!ConvertsToRGB(*source)) {
        if (!name.empty())
            m_WrittenNames.insert(name);
        return;
    }
    try {
        XPixelMap converted(GetDeviceRGB(), source->m_Width, source->m_Height, nullptr);
        XPixelMap::ConvertPixelMap(*source, converted);
        converted.m_XResolution = source->m_XResolution;
        converted.m_YResolution = source->m_YResolution;
        WriteImage(name, converted);
    } catch (const XException &) {
        // The converted map could not be made: the image is left out.
        if (!name.empty())
            m_WrittenNames.insert(name);
    }
}

void XImageExtractorDrawingContext::WriteImage(const std::string &name, const XPixelMap &map) {
    if (!name.empty() && !m_WrittenNames.insert(name).second)
        return;
    if (map.m_Channels != 4 || !map.m_Samples || map.m_Width <= 0 || map.m_Height <= 0)
        return;

    ImageRaster raster;
    raster.width = map.m_Width;
    raster.height = map.m_Height;
    std::vector<uint8_t> opaque;
    if (KeepsAlpha(m_Kind)) {
        raster.samples = map.m_Samples;
        raster.bytesPerRow = int64_t{map.m_Width} * 4;
        raster.alpha = ImageAlpha::PremultipliedLast;
    } else {
        opaque = OverWhite(map);
        raster.samples = opaque.data();
        raster.bytesPerRow = int64_t{map.m_Width} * 3;
    }

    const std::string fileName = MakeFileName();
    const std::optional<std::string> extension = GetFileExtension();
    // A failure that no system call explains leaves the cause at 0.
    errno = 0;
    if (!SaveImage(raster, fileName, extension.value_or(std::string()), map.m_XResolution,
                   map.m_YResolution)) {
        if (!m_WriteFailed)
            m_WriteError = errno;
        m_WriteFailed = true;
    }
}

std::optional<std::string> XImageExtractorDrawingContext::GetFileExtension() const {
    switch (m_Kind) {
    case kKindJPEG:
        return ImageExtensionAt(4);
    case kKindJPEG2000:
        return ImageExtensionAt(3);
    case kKindPNG:
        return ImageExtensionAt(7);
    case kKindBMP:
        return ImageExtensionAt(11);
    case kKindTIFF:
        return ImageExtensionAt(13);
    default:
        return std::nullopt;
    }
}

bool XImageExtractorDrawingContext::SaveImage(const ImageRaster &raster, std::string_view fileName,
                                              std::string_view extension, double xResolution,
                                              double yResolution) const {
    ImageProperties properties;
    if (m_Kind == kKindJPEG || m_Kind == kKindJPEG2000)
        properties.lossyQuality = m_Quality;
    properties.dpiWidth = xResolution;
    properties.dpiHeight = yResolution;
    if (m_Kind == kKindTIFF)
        properties.tiffCompression = 5; // LZW
    return !WriteNewImageFile(m_Folder, fileName, extension, TypeIdentifierOf(m_Kind), raster, properties)
                .empty();
}

std::string XImageExtractorDrawingContext::MakeFileName() {
    std::string name =
        m_BaseName + "_Page" + std::to_string(m_PageNumber) + "_" + std::to_string(m_ImageCounter);
    ++m_ImageCounter;
    return name;
}
