/*
 * Turns source files into the KitImage and KitImageRep objects that the image converters read
 * through ImageConversionContext. ForEachSourceImage drives HandEachImage, which decodes one image
 * at a time, installs it as the context's only and current representation while the callback runs,
 * and then clears it. When no image came out and the file looks like WebP, the file is decoded
 * into a temporary TIFF file and the pass is repeated on that. LoadSourceImage keeps the first
 * image past that clearing; the accessors read the current representation and fall back to 0 or 72
 * without one.
 */
#include "imaging/SourceImageLoading.h"

#include "FVUtil.h"
#include "XException.h"
#include "image/DecodeXPSImage.h"
#include "imageio/ImageDecoder.h"
#include "kit/ImageFormats.h"
#include "kit/MemoryShortage.h"
#include "webp/WebPConversion.h"

#include <poppler-document.h>

#include <new>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

namespace {

const KitImageRep *Current(const ImageConversionContext &context) {
    return context.currentRepresentation.get();
}

// A file's image with no representation yet.
std::shared_ptr<KitImage> NewKitImage(const fs::path &url, const std::vector<uint8_t> &bytes) {
    auto image = std::make_shared<KitImage>();
    image->url = url;
    // The format comes from the bytes' signature, not from the URL.
    image->sourceFormat = GetImageFormatForUTI(
        GetTypeIdentifierOfImageFileKind(DetectImageFileKind(bytes.data(), bytes.size())), false);
    return image;
}

// Decodes a WebP file into a temporary TIFF file; empty when that fails.
fs::path DecodeWebPFile(const fs::path &url) {
    std::vector<uint8_t> bytes;
    try {
        bytes = ReadSourceFileBytes(url);
    } catch (const XException &) {
        return {};
    }
    const std::optional<fs::path> temporary = GetTemporaryURL();
    if (bytes.empty() || !temporary)
        return {};
    // Only the temporary name is used: the file at it is removed and ".tif" is appended for the
    // TIFF file.
    fs::path tiff = *temporary;
    tiff += ".tif";
    std::error_code ignored;
    fs::remove(*temporary, ignored);
    WebPDecoderConfig config;
    // A nonzero result from DecodeWebPToTiffFile, or no file afterwards, means failure.
    if (!WebPInitDecoderConfig(&config) ||
        DecodeWebPToTiffFile(bytes.data(), bytes.size(), config, tiff) != 0 || !fs::exists(tiff, ignored))
        return {};
    return tiff;
}

// Hands each image of the file at `url` to `each` as the context's only representation; true when `each`
// took them all or asked to stop, false when it threw. Throws as ReadImageFile.
bool HandEachImage(ImageConversionContext &context, const fs::path &url, size_t maxImages,
                   const std::function<bool(bool more)> &each, size_t &handed) {
    const std::vector<uint8_t> bytes = ReadSourceFileBytes(url);
    const std::shared_ptr<KitImage> image = NewKitImage(url, bytes);
    context.sourceImage = image;
    bool threw = false;
    ImageDecodeLimits limits;
    limits.maxImages = maxImages;
    // The count rises before `each` runs, so the caller knows images were handed on even when
    // `each` throws.
    DecodeImageFileEach(bytes.data(), bytes.size(), limits, [&](DecodedFileImage &&decoded, bool more) {
        auto rep = std::make_shared<KitImageRep>();
        rep->image = std::move(decoded);
        image->representations = {rep};
        context.representations = image->representations;
        context.currentRepresentation = std::move(rep);
        ++handed;
        bool goOn = false;
        // Exceptions from `each` are caught here, so the decoder sees a plain stop.
        try {
            goOn = each(more);
        } catch (const XException &) {
            threw = true;
        } catch (const std::bad_alloc &) {
            NoteMemoryShortage();
            threw = true;
        }
        // The references are dropped after each image so its memory can go before the next one is
        // decoded, unless `each` kept its own reference.
        context.currentRepresentation.reset();
        context.representations.clear();
        image->representations.clear();
        return goOn;
    });
    // True also when `each` asked to stop.
    return !threw;
}

} // namespace

std::shared_ptr<KitImage> ReadImageFile(const fs::path &url, size_t maxImages) {
    const std::vector<uint8_t> bytes = ReadSourceFileBytes(url);
    ImageDecodeLimits limits;
    limits.maxImages = maxImages;
    // Unlike HandEachImage, every image is decoded before any is handed back.
    std::vector<DecodedFileImage> images = DecodeImageFile(bytes.data(), bytes.size(), limits);
    const std::shared_ptr<KitImage> image = NewKitImage(url, bytes);
    for (DecodedFileImage &decoded : images) {
        auto rep = std::make_shared<KitImageRep>();
        rep->image = std::move(decoded);
        image->representations.push_back(std::move(rep));
    }
    return image;
}

bool LoadSourceImage(ImageConversionContext &context, const fs::path &url) {
    std::shared_ptr<KitImageRep> first;
    // The callback keeps a reference to the first image and stops decoding, because HandEachImage
    // clears the context's references afterwards; ForEachSourceImage's result is ignored and
    // `first` decides.
    ForEachSourceImage(context, url, 1, [&context, &first](bool) {
        first = context.currentRepresentation;
        return false;
    });
    if (!first)
        return false;
    context.sourceImage->representations = {first};
    context.representations = context.sourceImage->representations;
    context.currentRepresentation = std::move(first);
    return true;
}

bool ForEachSourceImage(ImageConversionContext &context, const fs::path &url, size_t maxImages,
                        const std::function<bool(bool more)> &each) {
    context.sourceURL = url;
    bool webp = url.extension() == ".webp";
    size_t handed = 0;
    try {
        const bool whole = HandEachImage(context, url, maxImages, each, handed);
        // Once any image was handed on, the first pass's result stands and no WebP attempt
        // follows.
        if (handed > 0)
            return whole;
    } catch (const XException &error) {
        if (handed > 0)
            return false;
        // An unknown-format error marks the file as WebP by its signature even without the
        // extension.
        webp = webp || error.code == kImageUnknownFormat;
    }
    const fs::path tiff = webp ? DecodeWebPFile(url) : fs::path();
    if (tiff.empty())
        return false;
    context.sourceURL = tiff;
    // The temporary TIFF file becomes the source and is marked so that it is deleted with the
    // context.
    context.sourceIsTemporary = 1;
    try {
        // The second pass counts as success only when it handed on at least one image.
        return HandEachImage(context, tiff, maxImages, each, handed) && handed > 0;
    } catch (const XException &) {
        return false;
    }
}

bool LoadSourcePDFImageRep(ImageConversionContext &context, const fs::path &url) {
    std::vector<uint8_t> bytes;
    try {
        bytes = ReadSourceFileBytes(url);
    } catch (const XException &) {
        // A failure keeps any earlier pdfImageRep and reports true when there is one.
        return context.pdfImageRep != nullptr;
    }
    auto rep = std::make_shared<KitPDFImageRep>();
    // The bytes are kept in the representation alongside the document made from them.
    rep->bytes.assign(bytes.begin(), bytes.end());
    rep->document.reset(
        poppler::document::load_from_raw_data(rep->bytes.data(), static_cast<int>(rep->bytes.size())));
    if (!rep->document)
        return context.pdfImageRep != nullptr;
    context.pdfImageRep = std::move(rep);
    return true;
}

bool CreateImageFromData(const std::vector<uint8_t> &data, std::shared_ptr<KitImageRep> &image) {
    try {
        ImageDecodeLimits first;
        first.maxImages = 1;
        std::vector<DecodedFileImage> images = DecodeImageFile(data.data(), data.size(), first);
        if (images.empty())
            return false;
        image = std::make_shared<KitImageRep>();
        image->image = std::move(images.front());
        return true;
    } catch (const XException &) {
        return false;
    }
}

int32_t CurrentPixelWidth(const ImageConversionContext &context) {
    return Current(context) ? Current(context)->PixelWidth() : 0;
}

int32_t CurrentPixelHeight(const ImageConversionContext &context) {
    return Current(context) ? Current(context)->PixelHeight() : 0;
}

KitSize CurrentSizeInPoints(const ImageConversionContext &context) {
    return Current(context) ? Current(context)->Size() : KitSize{};
}

bool CurrentHasAlpha(const ImageConversionContext &context) {
    return Current(context) && Current(context)->HasAlpha();
}

double SourceResolutionX(const ImageConversionContext &context) {
    const KitSize size = CurrentSizeInPoints(context);
    // Example: 600 pixels over 144 points gives 300; a size that is not positive gives 72.
    return size.width > 0 ? CurrentPixelWidth(context) / size.width * 72 : 72;
}

double SourceResolutionY(const ImageConversionContext &context) {
    const KitSize size = CurrentSizeInPoints(context);
    return size.height > 0 ? CurrentPixelHeight(context) / size.height * 72 : 72;
}
