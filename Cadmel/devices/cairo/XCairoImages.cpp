#include "cairo/XCairoDrawingContext.h"

#include "XException.h"
#include "cairo/XCairoImageFit.h"
#include "cairo/XCairoSupport.h"
#include "color/XColorSpace.h"
#include "color/XDeviceColorSpaces.h"
#include "image/XImage.h"
#include "imageio/ImageEncoder.h"
#include "imageio/ImageMemorySink.h"
#include "pixmap/Div255.h"
#include "pixmap/XPixelBudgetCheck.h"
#include "pixmap/XPixelMap.h"
#include "pixmap/XSampleMemory.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <optional>

namespace {

// The key under which an image surface keeps its pixel buffer.
const cairo_user_data_key_t kPixelsKey{};

struct FreeDeleter {
    void operator()(uint8_t *p) const { std::free(p); }
};

uint32_t CairoWord(int r, int g, int b, int a) {
    return static_cast<uint32_t>(a) << 24 | static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 |
           static_cast<uint32_t>(b);
}

// Where the samples of a map come from: its colour space's kind, or the device kind with its component
// count for other spaces. DeviceBGR maps hold their samples in stored (palette) order and reach RGB
// unchanged, as XPixelMap::ConvertPixelMap copies them.
int32_t SourceKind(const XPixelMap &map) {
    const XColorSpace *space = map.m_ColorSpace;
    if (!space || map.m_Channels != space->m_NComponents + 1)
        return XColorSpace::kKindBase;
    switch (space->m_Kind) {
    case XColorSpace::kKindDeviceBGR:
        return XColorSpace::kKindDeviceRGB;
    case XColorSpace::kKindDeviceRGB:
    case XColorSpace::kKindDeviceGray:
    case XColorSpace::kKindDeviceCMYK:
        return space->m_Kind;
    default:
        break;
    }
    switch (space->m_NComponents) {
    case 1:
        return XColorSpace::kKindDeviceGray;
    case 3:
        return XColorSpace::kKindDeviceRGB;
    case 4:
        return XColorSpace::kKindDeviceCMYK;
    default:
        return XColorSpace::kKindBase;
    }
}

// One row of premultiplied CMYK + alpha samples as premultiplied RGB + alpha: the colour conversion
// works on plain colours, so the samples are divided by alpha first and multiplied again after.
void CMYKRowToRGB(const uint8_t *source, int32_t width, std::vector<uint8_t> &plain,
                  std::vector<uint8_t> &rgba) {
    for (int32_t x = 0; x < width; ++x) {
        const uint8_t *p = source + x * 5;
        uint8_t *q = plain.data() + x * 5;
        const int a = p[4];
        for (int c = 0; c < 4; ++c)
            q[c] = a == 0 ? 0 : static_cast<uint8_t>(std::min(255, (p[c] * 255 + a / 2) / a));
        q[4] = static_cast<uint8_t>(a);
    }
    GetDeviceCMYK()->ConvertPixels(plain.data(), GetDeviceRGB(), rgba.data(), width);
    for (int32_t x = 0; x < width; ++x) {
        uint8_t *q = rgba.data() + x * 4;
        for (int c = 0; c < 3; ++c)
            q[c] = static_cast<uint8_t>(Mul255<int>(q[c], q[3]));
    }
}

// Writes the pixels of `map` into `buffer` as cairo ARGB32 words, each sample scaled by `scale` / 255.
// The samples are premultiplied already and stay so. False for a map without a usable layout; `opaque`
// tells whether every alpha is 255.
bool ToCairoPixels(const XPixelMap &map, int32_t scale, uint8_t *buffer, int stride, bool &opaque) {
    const int32_t kind = SourceKind(map);
    if (kind == XColorSpace::kKindBase)
        return false;
    const int32_t width = map.m_Width;
    const int64_t rowSamples = int64_t{width} * map.m_Channels;
    std::vector<uint8_t> plain, converted;
    if (kind == XColorSpace::kKindDeviceCMYK) {
        plain.resize(static_cast<size_t>(width) * 5);
        converted.resize(static_cast<size_t>(width) * 4);
    }
    uint8_t minAlpha = 255;
    for (int32_t y = 0; y < map.m_Height; ++y) {
        const uint8_t *row = map.m_Samples + y * rowSamples;
        if (kind == XColorSpace::kKindDeviceCMYK) {
            CMYKRowToRGB(row, width, plain, converted);
            row = converted.data();
        }
        uint8_t *out = buffer + int64_t{y} * stride;
        for (int32_t x = 0; x < width; ++x) {
            int r, g, b, a;
            if (kind == XColorSpace::kKindDeviceGray) {
                r = g = b = row[x * 2];
                a = row[x * 2 + 1];
            } else {
                const uint8_t *p = row + x * 4;
                r = p[0];
                g = p[1];
                b = p[2];
                a = p[3];
            }
            if (scale != 255) {
                r = Mul255(r, scale);
                g = Mul255(g, scale);
                b = Mul255(b, scale);
                a = Mul255(a, scale);
            }
            // A colour sample never exceeds its alpha in premultiplied form.
            const uint32_t word = CairoWord(std::min(r, a), std::min(g, a), std::min(b, a), a);
            std::memcpy(out + x * 4, &word, 4);
            minAlpha = std::min(minAlpha, static_cast<uint8_t>(a));
        }
    }
    opaque = minAlpha == 255;
    return true;
}

const char *MimeType(int32_t code) {
    switch (code) {
    case XDrawingContext::kImageJPEG:
        return CAIRO_MIME_TYPE_JPEG;
    case XDrawingContext::kImageJPEG2000:
        return CAIRO_MIME_TYPE_JP2;
    case XDrawingContext::kImagePNG:
        return CAIRO_MIME_TYPE_PNG;
    default:
        return nullptr;
    }
}

} // namespace

cairo_surface_t *XCairoDrawingContext::GetImageSurface(const std::string &key, const XPixelMap &map,
                                                       double alpha, int32_t tileAlpha) {
    const CairoUse use(*this);
    if (!key.empty()) {
        if (const auto found = m_ImageSurfaces.find(key); found != m_ImageSurfaces.end()) {
            m_ImageSurfaceUses[key] = ++m_ImageClock;
            if (m_UseCounts)
                m_PageImages.insert(key);
            return cairo_surface_reference(found->second);
        }
    }
    if (map.m_Width <= 0 || map.m_Height <= 0 || !map.m_Samples)
        return nullptr;
    const XPixelMapPtr fitted(CairoFittedPixelMap(map));
    const XPixelMap &pixelMap = fitted ? *fitted : map;
    const int32_t width = pixelMap.m_Width;
    const int32_t height = pixelMap.m_Height;
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width);
    if (stride <= 0)
        return nullptr;
    if (int64_t{stride} * height > kPixelBudgetMaxBytes)
        XThrow(kAllocationFailed);
    std::unique_ptr<uint8_t, FreeDeleter> pixels(
        XAllocateSampleBytes(static_cast<size_t>(stride) * static_cast<size_t>(height), false));
    if (!pixels)
        XThrow(kAllocationFailed);
    bool opaque = false;
    if (!ToCairoPixels(pixelMap, tileAlpha, pixels.get(), stride, opaque))
        return nullptr;

    cairo_surface_t *surface =
        cairo_image_surface_create_for_data(pixels.get(), CAIRO_FORMAT_ARGB32, width, height, stride);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        XThrow(kCairoSurfaceFailed);
    }
    if (cairo_surface_set_user_data(surface, &kPixelsKey, pixels.get(), XCairoFreeBuffer) !=
        CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        XThrow(kAllocationFailed);
    }
    pixels.release();

    // Translucent pixels, painting with alpha and mask content keep their exact samples.
    bool drawingMask = false;
    for (const CairoMaskEntry &entry : m_Masks)
        drawingMask = drawingMask || entry.drawingMask;
    if (!drawingMask && alpha == 1.0 && opaque && m_ImageCompression != kImageRaw)
        AttachEncodedImage(surface, m_ImageCompression);

    if (!key.empty()) {
        m_ImageSurfaces.emplace(key, cairo_surface_reference(surface));
        m_ImageSurfaceUses[key] = ++m_ImageClock;
        if (m_UseCounts)
            m_PageImages.insert(key);
    }
    return surface;
}

void XCairoDrawingContext::AttachEncodedImage(cairo_surface_t *surface, int32_t code) const {
    const char *mimeType = MimeType(code);
    if (!mimeType)
        return;
    const int32_t width = cairo_image_surface_get_width(surface);
    const int32_t height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const uint8_t *data = cairo_image_surface_get_data(surface);
    if (!data || width <= 0 || height <= 0)
        return;
    // PNG keeps the alpha; JPEG and JPEG 2000 take the colours alone.
    const bool withAlpha = code == kImagePNG;
    const int channels = withAlpha ? 4 : 3;
    // Without memory for the samples or their encoding the surface's own pixels are written.
    const std::unique_ptr<uint8_t, FreeDeleter> samples(
        XAllocateSampleBytes(static_cast<size_t>(width) * static_cast<size_t>(height) * channels, false));
    if (!samples)
        return;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            uint32_t word;
            std::memcpy(&word, data + int64_t{y} * stride + x * 4, 4);
            uint8_t *q = samples.get() + (int64_t{y} * width + x) * channels;
            q[0] = static_cast<uint8_t>(word >> 16);
            q[1] = static_cast<uint8_t>(word >> 8);
            q[2] = static_cast<uint8_t>(word);
            if (withAlpha)
                q[3] = static_cast<uint8_t>(word >> 24);
        }
    const ImageRaster raster{width, height, samples.get(), int64_t{width} * channels,
                             withAlpha ? ImageAlpha::Last : ImageAlpha::None};
    std::vector<uint8_t> encoded;
    try {
        if (!EncodeImage(raster, code, m_ImageQuality, encoded))
            return;
    } catch (const std::bad_alloc &) {
        return;
    }
    void *copy = std::malloc(encoded.size());
    if (!copy)
        return;
    std::memcpy(copy, encoded.data(), encoded.size());
    if (cairo_surface_set_mime_data(surface, mimeType, static_cast<const unsigned char *>(copy),
                                    encoded.size(), XCairoFreeBuffer, copy) != CAIRO_STATUS_SUCCESS)
        std::free(copy);
}

bool XCairoDrawingContext::EncodeImage(const ImageRaster &raster, int32_t code, double quality,
                                       std::vector<uint8_t> &out) {
    const char *type = code == kImageJPEG       ? "public.jpeg"
                       : code == kImageJPEG2000 ? "public.jpeg-2000"
                       : code == kImagePNG      ? "public.png"
                                                : nullptr;
    const std::unique_ptr<ImageEncoder> encoder = type ? ImageEncoder::ForType(type) : nullptr;
    if (!encoder)
        return false;
    // A quality that is no number or below 0 counts as 0. JPEG 2000 below full quality compresses from
    // 1:1 up to 50:1, without the colour transform.
    const double clamped = quality > 0 ? std::min(quality, 1.0) : 0;
    ImageProperties properties;
    properties.lossyQuality = clamped;
    properties.jpeg2000Ratio = 1 + 49 * (1 - clamped);
    properties.jpeg2000ColorTransform = false;
    ImageMemorySink sink;
    if (!encoder->Encode(raster, properties, sink))
        return false;
    out = std::move(sink.Bytes());
    return !out.empty();
}

void XCairoDrawingContext::FillImage(XImage &image, const XMatrix &ctm, int32_t, double alpha) {
    const CairoUse use(*this);
    for (double v : {ctm.a, ctm.b, ctm.c, ctm.d})
        if (!std::isfinite(v))
            return;
    const XPixelMap *map = image.GetPixmap(ImageSideInPixels(std::hypot(ctm.a, ctm.b)),
                                           ImageSideInPixels(std::hypot(ctm.c, ctm.d)));
    if (!map)
        return;
    const bool inTile = m_ImageTile && !m_Tiles.empty() && m_Tiles.back().imageTile;
    const double opacity = UnitValue(alpha);
    // In an image tile the opacity is part of the pixels, so each opacity has a surface of its own.
    const int32_t tileAlpha = inTile ? static_cast<int32_t>(255 * opacity) : 255;
    std::string key = image.m_Name;
    if (inTile && !key.empty())
        key.push_back(static_cast<char>(tileAlpha));

    XCairoSurfacePtr surface;
    try {
        surface.reset(GetImageSurface(key, *map, inTile ? 1.0 : opacity, tileAlpha));
    } catch (const XException &) {
        ImageLeftOut(image);
        return;
    } catch (const std::bad_alloc &) {
        ImageLeftOut(image);
        return;
    }
    if (!surface)
        return;
    XCairoPatternPtr pattern(cairo_pattern_create_for_surface(surface.get()));
    if (cairo_pattern_status(pattern.get()) != CAIRO_STATUS_SUCCESS)
        return;
    // The surface of an image too large for cairo holds it reduced.
    const int32_t surfaceWidth = cairo_image_surface_get_width(surface.get());
    const int32_t surfaceHeight = cairo_image_surface_get_height(surface.get());
    if (surfaceWidth != map->m_Width || surfaceHeight != map->m_Height)
        ReportReducedImage(m_ReducedImages, image.m_Name, map->m_Width, map->m_Height, surfaceWidth,
                           surfaceHeight);

    if (inTile) {
        // The tile's pattern space counts the image's own pixels.
        CairoTileRecord &record = m_Tiles.back();
        record.imageUnitsX = double(map->m_Width) / surfaceWidth;
        record.imageUnitsY = double(map->m_Height) / surfaceHeight;
        cairo_matrix_t matrix;
        if (!ToInvertibleCairoMatrix(
                XMatrix(record.tileMatrix, XMatrix::Scale(1 / record.imageUnitsX, 1 / record.imageUnitsY)),
                matrix))
            return;
        cairo_pattern_set_matrix(pattern.get(), &matrix);
        if (MaskContent())
            m_Masks.back().pattern = std::move(pattern);
        else
            m_ImageTilePattern = std::move(pattern);
        return;
    }

    // Outside tiles the ctm places the image's unit square.
    SaveState();
    if (ApplyMatrix(ctm)) {
        cairo_matrix_t pixels;
        cairo_matrix_init_scale(&pixels, surfaceWidth, surfaceHeight);
        cairo_pattern_set_matrix(pattern.get(), &pixels);
        cairo_pattern_set_extend(pattern.get(), CAIRO_EXTEND_NONE);
        cairo_set_source(m_Cairo, pattern.get());
        cairo_paint_with_alpha(m_Cairo, opacity);
    }
    Restore();
}

void XCairoDrawingContext::ClipImageMask(XImage &, const XRect &, const XMatrix &) {
    const CairoUse use(*this);
    SaveState();
}

void XCairoDrawingContext::FillImageMask(XImage &, const XMatrix &, const XColorSpace &,
                                         std::span<const double>, double) {}

void XCairoDrawingContext::TrimImageSurfaces(int64_t maxBytes) {
    const auto bytesOf = [](cairo_surface_t *surface) {
        return int64_t{cairo_image_surface_get_stride(surface)} * cairo_image_surface_get_height(surface);
    };
    std::vector<std::pair<uint64_t, std::string>> byUse;
    int64_t bytes = 0;
    for (const auto &[key, surface] : m_ImageSurfaces) {
        bytes += bytesOf(surface);
        byUse.emplace_back(m_ImageSurfaceUses[key], key);
    }
    std::sort(byUse.begin(), byUse.end());
    // The queued calls are made before a surface goes; reading the sizes needs no wait.
    std::optional<CairoUse> cairoUse;
    for (const auto &[use, key] : byUse) {
        if (bytes <= maxBytes)
            break;
        if (!cairoUse) {
            cairoUse.emplace(*this);
            ReleaseContextSource();
        }
        const auto found = m_ImageSurfaces.find(key);
        bytes -= bytesOf(found->second);
        XReleaseCairoSurface(found->second);
        m_ImageSurfaces.erase(found);
        m_ImageSurfaceUses.erase(key);
    }
}

void XCairoDrawingContext::ReleasePageImages() {
    if (!m_UseCounts)
        return;
    const CairoUse use(*this);
    ReleaseContextSource();
    for (const std::string &key : m_PageImages) {
        const auto found = m_ImageSurfaces.find(key);
        if (found == m_ImageSurfaces.end())
            continue;
        const auto count = m_UseCounts->find(key);
        if (count == m_UseCounts->end() || count->second <= 1) {
            XReleaseCairoSurface(found->second);
            m_ImageSurfaces.erase(found);
            m_ImageSurfaceUses.erase(key);
            if (count != m_UseCounts->end())
                m_UseCounts->erase(count);
        } else {
            --count->second;
        }
    }
    m_PageImages.clear();
}
