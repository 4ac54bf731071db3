/*
 * Turns a PDF image XObject into a PDFExtractedImage. It reads size, depth and colour space,
 * taking full or abbreviated keys and named spaces from the page. It copies the stream data within
 * the size the raw samples need and decodes JPEG or JPEG 2000 data to 8-bit samples. Indexed
 * samples are expanded, and Separation or DeviceN samples are tinted into their base or alternate
 * space, before RenderImageSamples builds the image. When the output format keeps alpha, an
 * opacity plane comes from a colour-key Mask array, or from an SMask or Mask stream read by a
 * recursive call without masks. A plane that is opaque everywhere is dropped.
 */
#include "pdfread/PDFImageBuilder.h"

#include "XException.h"
#include "kit/ImageFormats.h"
#include "pdfread/JPEG2000MemoryDecoder.h"
#include "pdfread/JPEGMemoryCodec.h"
#include "pdfread/PDFImageSamples.h"
#include "pdfread/PDFStreamData.h"
#include "pdfread/PDFTintTransforms.h"
#include "pixmap/XPixelBudgetCheck.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

using Kind = PDFImageColorSpace::Kind;

// The full key is tried first and then the abbreviated one. A value that is not an integer gives
// `fallback`.
int64_t IntegerEntry(QPDFObjectHandle dictionary, const char *key, const char *shortKey, int64_t fallback) {
    QPDFObjectHandle value = dictionary.getKey(key);
    if (value.isNull())
        value = dictionary.getKey(shortKey);
    return value.isInteger() ? value.getIntValue() : fallback;
}

QPDFObjectHandle Entry(QPDFObjectHandle dictionary, const char *key, const char *shortKey) {
    QPDFObjectHandle value = dictionary.getKey(key);
    return value.isNull() ? dictionary.getKey(shortKey) : value;
}

// Raw sample `i` of a row-padded buffer of `depth` bits; 0 beyond the data.
uint32_t RawSample(const std::vector<uint8_t> &data, int64_t rowBytes, int64_t perRow, int64_t i,
                   int32_t depth) {
    // Samples are counted across rows. With depth 4, perRow 6 and i = 7: y = 1, x = 1, rowBytes =
    // 3, so the byte is at 3 and the shift is 8 - 4 - 4 = 0, giving the low nibble.
    const int64_t y = i / perRow, x = i % perRow;
    const int64_t bit = x * depth;
    const auto at = static_cast<size_t>(y * rowBytes + bit / 8);
    // 16-bit samples are big-endian.
    if (depth == 16)
        return at + 1 < data.size() ? (data[at] << 8) | data[at + 1] : 0;
    if (depth == 8)
        return at < data.size() ? data[at] : 0;
    return at < data.size() ? (data[at] >> (8 - depth - bit % 8)) & ((1u << depth) - 1) : 0;
}

// The opacity of a colour-key mask over the raw samples: pixels whose every component lies in its range
// are transparent. Empty when the array does not fit the image.
std::vector<uint8_t> ColorKeyAlpha(const std::vector<uint8_t> &data, int32_t width, int32_t height,
                                   int32_t components, int32_t depth, QPDFObjectHandle ranges) {
    // Two limits are needed per component, and depths above 16 are not handled.
    if (components < 1 || ranges.getArrayNItems() < 2 * components || depth > 16)
        return {};
    std::vector<int64_t> limits;
    for (int i = 0; i < 2 * components; ++i) {
        QPDFObjectHandle item = ranges.getArrayItem(i);
        if (!item.isNumber())
            return {};
        // Limits are truncated to integers and compared with the raw samples, before Decode.
        limits.push_back(static_cast<int64_t>(item.getNumericValue()));
    }
    const int64_t perRow = int64_t{width} * components;
    const int64_t rowBytes = (perRow * depth + 7) / 8;
    // Every pixel starts opaque.
    std::vector<uint8_t> alpha(static_cast<size_t>(width) * static_cast<size_t>(height), 255);
    for (size_t p = 0; p < alpha.size(); ++p) {
        bool inside = true;
        for (int32_t c = 0; c < components && inside; ++c) {
            const int64_t i = static_cast<int64_t>(p) * components + c;
            const int64_t v = RawSample(data, rowBytes, perRow, i, depth);
            // With Mask [0 10] on 8-bit gray, a sample of 5 makes the pixel transparent.
            inside = v >= limits[static_cast<size_t>(2 * c)] && v <= limits[static_cast<size_t>(2 * c + 1)];
        }
        if (inside)
            alpha[p] = 0;
    }
    return alpha;
}

// The opacity of a mask image scaled to the image's size: a stencil mask is opaque where it is black, a
// soft mask by its gray level.
std::vector<uint8_t> MaskAlpha(PDFExtractedImage mask, int32_t width, int32_t height, bool stencil) {
    // Converting to RGB makes the first byte of each mask pixel its gray level.
    ConvertExtractedImageToRGB(mask);
    std::vector<uint8_t> alpha(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int32_t y = 0; y < height; ++y) {
        // Nearest-neighbour scaling: for image height 100, mask height 50 and y = 99, the mask row
        // is 49.
        const int64_t my = int64_t{y} * mask.height / height;
        for (int32_t x = 0; x < width; ++x) {
            const int64_t mx = int64_t{x} * mask.width / width;
            const uint8_t level = mask.samples[static_cast<size_t>((my * mask.width + mx) * 3)];
            alpha[static_cast<size_t>(int64_t{y} * width + x)] =
                stencil ? static_cast<uint8_t>(255 - level) : level;
        }
    }
    return alpha;
}

// Colourant bytes of a Separation or DeviceN image (expanded, decoded) become bytes of its alternate space.
bool TransformColourants(QPDFObjectHandle array, int32_t family, const PDFImageColorSpace &space,
                         int32_t colourants, int64_t width, int64_t height, int32_t depth,
                         std::vector<double> &decode, std::vector<uint8_t> &data) {
    if (depth != 8 && !ExpandSamplesTo8Bits(data, width, height, colourants, depth, decode))
        return false;
    if (depth == 1)
        decode.clear();
    // Decode is applied here and then cleared, so RenderImageSamples, which gets the same vector,
    // does not apply it again.
    if (decode.size() >= 2) {
        ApplyDecodeArray(data, colourants, decode, 1);
        decode.clear();
    }
    // The samples are cut or zero-padded to exactly width * height * colourants bytes for the tint
    // transform.
    data.resize(static_cast<size_t>(width * height * colourants));
    return family == kFamilySeparation ? ApplySeparationTintTransform(array, space.components, data)
                                       : ApplyDeviceNTintTransform(array, space.components, data);
}

} // namespace

bool DecodeJPEGSamples(const std::vector<uint8_t> &data, std::vector<uint8_t> &samples, int32_t &width,
                       int32_t &height, int32_t &components) {
    int32_t model = 0;
    uint8_t *pixels = nullptr;
    size_t size = 0;
    double resolutionX = 0, resolutionY = 0;
    const int result = DecodeJPEGFromMemory(data.data(), data.size(), &model, 0, &pixels, &size, &width,
                                            &height, &resolutionX, &resolutionY);
    if (result == 0)
        samples.assign(pixels, pixels + size);
    // The buffer is freed even after a failure, because the decoder may leave an allocation in
    // `pixels`.
    std::free(pixels);
    // Colour model 4 gives 4 components, model 2 gives 3, and any other model gives 1.
    components = model == 4 ? 4 : model == 2 ? 3 : 1;
    return result == 0;
}

bool CreateImageFromXObject(PDFImageExtractionContext &context, QPDFObjectHandle dictionary,
                            QPDFObjectHandle stream, bool withMasks, PDFExtractedImage &image) {
    const int64_t width = IntegerEntry(dictionary, "/Width", "/W", 0);
    const int64_t height = IntegerEntry(dictionary, "/Height", "/H", 0);
    if (width < 1 || height < 1)
        return false;
    QPDFObjectHandle imageMask = Entry(dictionary, "/ImageMask", "/IM");
    const bool isStencil = imageMask.isBool() && imageMask.getBoolValue();
    // A stencil mask is always 1 bit, whatever BitsPerComponent says.
    int64_t depth = isStencil ? 1 : IntegerEntry(dictionary, "/BitsPerComponent", "/BPC", 8);
    if (depth != 1 && depth != 2 && depth != 4 && depth != 8 && depth != 16)
        return false;

    // The colour space.
    PDFColorSpaceRef space;
    int32_t family = kFamilyNone;
    int32_t components = 0;
    QPDFObjectHandle spaceArray;
    QPDFObjectHandle spaceObject = Entry(dictionary, "/ColorSpace", "/CS");
    if (spaceObject.isArray()) {
        spaceArray = spaceObject;
    } else if (spaceObject.isName()) {
        // A device name gives the space directly. Otherwise the name is looked up in the page's
        // ColorSpace resources, and only an array there is used.
        space = CreateDeviceColorSpaceWithComponents(spaceObject.getName(), components);
        if (!space && context.pageColorSpaces.isDictionary()) {
            QPDFObjectHandle named = context.pageColorSpaces.getKey(spaceObject.getName());
            if (named.isArray())
                spaceArray = named;
        }
    }
    if (spaceArray.isArray())
        space = CreateColorSpaceFromArray(spaceArray, family, components);

    // Samples stored per pixel: one index or tint, n colourants, or the space's components.
    int32_t stored = std::max(components, 1);
    if (family == kFamilySeparation || (space && space->kind == Kind::Indexed))
        stored = 1;
    else if (family == kFamilyDeviceN)
        stored = std::max(spaceArray.getArrayItem(1).getArrayNItems(), 1);
    PDFStreamData data;
    // The pixel budget is checked before any data is copied.
    XPixelBudgetCheck(width, height, stored * (depth == 16 ? 2 : 1), kAllocationFailed);
    // Rows are padded to whole bytes: width 10 at 1 bit and 1 component gives 2 bytes per row.
    const int64_t expected = ((width * stored * depth + 7) / 8) * height;
    if (!CopyPDFStreamData(stream, expected, PDFStreamLimit::Truncate, data))
        return false;
    // With no colour space, non-JPEG 2000 data falls back to gray, while JPEG 2000 leaves the
    // space to its codestream. A named space that did not resolve falls back to gray only for
    // 1-bit data that is not JPEG 2000; otherwise the image fails.
    if (!space && (!spaceObject.isNull() || data.format != PDFStreamFormat::JPEG2000)) {
        if (!spaceObject.isNull() && (depth != 1 || data.format == PDFStreamFormat::JPEG2000))
            return false;
        space = CreateDeviceColorSpaceWithComponents("DeviceGray", components);
    }

    if (data.format == PDFStreamFormat::JPEG2000) {
        std::vector<uint8_t> pixels, profile;
        // A device family is passed to the decoder as the colour model; other families pass 0.
        int32_t model = family >= kFamilyDeviceGray && family <= kFamilyDeviceCMYK ? family : 0;
        int32_t count = 0;
        if (DecodeJPEG2000FromData(data.bytes, &pixels, 0, 0, &model, &count, &profile) != 0)
            return false;
        const size_t pixelCount = static_cast<size_t>(width * height);
        // The decoded buffer must hold a whole number of bytes per pixel, and that number is the
        // stride.
        if (pixels.size() % pixelCount != 0)
            return false;
        const auto stride = static_cast<int32_t>(pixels.size() / pixelCount);
        if (!space) {
            space = CreateDeviceColorSpaceForFamily(model);
            // When the codestream carries an ICC profile, the space becomes ICCBased, with the
            // device space as its alternate.
            if (space && !profile.empty()) {
                auto icc = std::make_shared<PDFImageColorSpace>();
                icc->kind = Kind::ICCBased;
                icc->components = space->components;
                icc->profile = std::move(profile);
                icc->alternate = space;
                space = icc;
            }
            if (!space)
                return false;
            components = space->components;
        }
        // Indexed images want one byte per pixel. Separation and DeviceN get 0 and fail.
        const int32_t wanted = space->kind == Kind::Indexed                              ? 1
                               : family == kFamilyDeviceN || family == kFamilySeparation ? 0
                                                                                         : space->components;
        if (wanted == 0 || stride < wanted)
            return false;
        // Extra channels are dropped by keeping the first `wanted` bytes of each pixel. For
        // example, a 4-byte RGB stride is packed to 3.
        if (stride != wanted) {
            std::vector<uint8_t> packed(pixelCount * static_cast<size_t>(wanted));
            for (size_t p = 0; p < pixelCount; ++p)
                std::copy_n(pixels.data() + p * static_cast<size_t>(stride), wanted,
                            packed.data() + p * static_cast<size_t>(wanted));
            pixels = std::move(packed);
        }
        data.bytes = std::move(pixels);
        data.format = PDFStreamFormat::Raw;
        depth = 8;
    } else if (data.format == PDFStreamFormat::JPEG) {
        std::vector<uint8_t> samples;
        int32_t jpegWidth = 0, jpegHeight = 0, jpegComponents = 0;
        if (!DecodeJPEGSamples(data.bytes, samples, jpegWidth, jpegHeight, jpegComponents))
            return false;
        data.bytes = std::move(samples);
        data.format = PDFStreamFormat::Raw;
        depth = 8;
    }
    std::vector<double> decode = CopyDecodeArray(dictionary);

    // Colour keys are compared with the samples as they are stored.
    std::vector<uint8_t> alpha;
    QPDFObjectHandle mask = dictionary.getKey("/Mask");
    const bool wantsAlpha = withMasks && ImageFormatKeepsAlpha(context.imageFormat);
    // The colour key is tested before Indexed expansion, tinting or Decode, on the samples as
    // stored.
    if (wantsAlpha && mask.isArray()) {
        // Device and ICC spaces compare per component of the space, which may differ from `stored`
        // once JPEG 2000 data has supplied the space.
        stored = space->kind == Kind::Indexed || family == kFamilySeparation || family == kFamilyDeviceN
                     ? stored
                     : space->components;
        alpha = ColorKeyAlpha(data.bytes, static_cast<int32_t>(width), static_cast<int32_t>(height), stored,
                              static_cast<int32_t>(depth), mask);
    }

    std::vector<uint8_t> samples = std::move(data.bytes);
    // Indices are expanded to bytes, Decode is applied with a maximum of 2^depth - 1 (15 for 4
    // bits), and the palette maps them into the base space at 8 bits.
    if (space->kind == Kind::Indexed) {
        if (depth != 8 &&
            !ExpandSamplesTo8Bits(samples, width, height, 1, static_cast<int32_t>(depth), decode))
            return false;
        if (depth == 1)
            decode.clear();
        if (decode.size() >= 2) {
            ApplyDecodeArray(samples, 1, decode, std::ldexp(1.0, static_cast<int>(depth)) - 1);
            decode.clear();
        }
        // One byte per pixel is kept, cut or zero-padded.
        samples.resize(static_cast<size_t>(width * height));
        if (!ExpandIndexedSamples(*space, static_cast<int32_t>(depth), samples))
            return false;
        space = space->base;
        depth = 8;
    } else if (family == kFamilySeparation || family == kFamilyDeviceN) {
        if (!TransformColourants(spaceArray, family, *space, stored, width, height,
                                 static_cast<int32_t>(depth), decode, samples))
            return false;
        depth = 8;
    }
    if (!RenderImageSamples(*space, std::move(samples), static_cast<int32_t>(width),
                            static_cast<int32_t>(height), static_cast<int32_t>(depth), decode, image))
        return false;

    // Only when no colour key produced a plane: SMask is preferred over a Mask stream, and only a
    // Mask stream is treated as a stencil. The recursive call passes false, so the mask's own
    // masks are not read.
    if (wantsAlpha && alpha.empty()) {
        QPDFObjectHandle softMask = dictionary.getKey("/SMask");
        const bool stencil = !softMask.isStream() && mask.isStream();
        QPDFObjectHandle maskStream = softMask.isStream() ? softMask : mask;
        PDFExtractedImage maskImage;
        if (maskStream.isStream() &&
            CreateImageFromXObject(context, maskStream.getDict(), maskStream, false, maskImage))
            alpha = MaskAlpha(std::move(maskImage), image.width, image.height, stencil);
    }
    // The plane is kept only if some pixel is not fully opaque.
    if (std::any_of(alpha.begin(), alpha.end(), [](uint8_t a) { return a != 255; }))
        image.alpha = std::move(alpha);
    return true;
}
