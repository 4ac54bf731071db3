#include "render/XPSRenderInternal.h"

#include "XException.h"
#include "document/XPSDocument.h"
#include "image/DecodeXPSImage.h"
#include "image/XPNGDecoder.h"
#include "image/XXPSImage.h"
#include "package/XPSPackage.h"
#include "package/XPSPackageInternal.h"
#include "render/XPSImageCache.h"
#include "render/XPSRenderContext.h"
#include "xml/XXMLElement.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

namespace {

constexpr std::string_view kColorConvertedBitmap = "{ColorConvertedBitmap";
// Longest "{ColorConvertedBitmap" text read.
constexpr size_t kMaxSourceLength = 1023;
// Pixels of the largest image decoded whatever the page: its samples, the device's copy and an encoding of
// them stay within a few hundred megabytes.
constexpr double kMaxImagePixels = 48.0 * (1 << 20);

struct ImageReleaser {
    void operator()(XXPSImage *image) const { image->Release(); }
};

// Pixels an image, and the distinct images of a page together, may have: as many as the page holds at four
// times the output resolution (taken as at least 96 dpi) in each direction, within kMaxImagePixels.
int64_t ImagePixelBudget(const XPSRenderContext &context) {
    const XPSPage *page = context.document ? context.document->currentPage : nullptr;
    if (!page)
        return static_cast<int64_t>(kMaxImagePixels);
    const XMatrix &m = context.pageMatrix;
    const double area = std::max(1.0, std::abs(m.a * m.d - m.b * m.c));
    const double pixels = 16 * area * double(page->width) * double(page->height);
    return static_cast<int64_t>(std::clamp(pixels, 1.0, kMaxImagePixels));
}

XXPSImage *DecodeImagePart(XPSRenderContext &context, const std::string &partName, int64_t maxPixels) {
    const std::unique_ptr<XPSPart> part = ReadXPSPart(*context.package, partName, XPSPartKind::Image);
    if (!context.profile.decodesJPEGXR && part->length >= 3 && part->data[0] == 'I' && part->data[1] == 'I' &&
        part->data[2] == 0xBC)
        XThrow(kXPSJPEGXRNotDecoded);
    XXPSImage *image = DecodeXPSImage(part->data.get(), part->length, maxPixels);
    image->m_Name = part->name;
    return image;
}

} // namespace

void ReportXPSImageLeftOut(XPSDocument *document, const std::string &partName, XPSImageLoss loss) {
    if (document) {
        if (std::find(document->imagesLeftOut.begin(), document->imagesLeftOut.end(), partName) !=
            document->imagesLeftOut.end())
            return;
        document->imagesLeftOut.push_back(partName);
    }
    std::printf("warning: image '%s' left out: %s\n", partName.c_str(),
                loss == XPSImageLoss::kTooManyPixels ? "it has more pixels than can be decoded"
                                                     : "there is not enough memory to draw it");
}

std::string ImageBrushPartName(std::string_view baseUri, const XXMLElement &brush) {
    const char *sourceText = brush.GetAttribute("ImageSource");
    if (!sourceText)
        XThrow(kXPSNoImageSource);
    std::string_view source = sourceText;
    if (source.starts_with(kColorConvertedBitmap)) {
        source = source.substr(0, kMaxSourceLength);
        const size_t space = source.find(' ');
        if (space == std::string_view::npos)
            XThrow(kXPSBadImageSource);
        source = source.substr(space + 1);
        source = source.substr(0, source.find(' '));
    }
    return ResolveXPSReference(baseUri, source);
}

XXPSImage *LoadImageBrushImage(XPSRenderContext &context, std::string_view baseUri,
                               const XXMLElement &brush) {
    const std::string partName = ImageBrushPartName(baseUri, brush);
    const int64_t maxPixels = ImagePixelBudget(context);
    const auto decode = [&](int64_t pixels) { return DecodeImagePart(context, partName, pixels); };
    if (!context.document)
        return decode(maxPixels);
    if (!context.document->imageCache)
        context.document->imageCache = std::make_unique<XPSImageCache>();
    return context.document->imageCache->GetForPage(context.document->currentPage, maxPixels, partName,
                                                    decode);
}

void PaintImageBrush(XPSRenderContext &context, const XPSResourceScope *scope, const XMatrix &ctm,
                     const XRect &bounds, std::string_view baseUri, const XXMLElement &brush, bool stroke) {
    std::unique_ptr<XXPSImage, ImageReleaser> image;
    try {
        image.reset(LoadImageBrushImage(context, baseUri, brush));
    } catch (const XException &e) {
        if (e.code == kAllocationFailed || e.code == kPNGMapFailed)
            ReportXPSImageLeftOut(context.document, ImageBrushPartName(baseUri, brush),
                                  XPSImageLoss::kTooManyPixels);
        return;
    } catch (const std::bad_alloc &) {
        ReportXPSImageLeftOut(context.document, ImageBrushPartName(baseUri, brush), XPSImageLoss::kNoMemory);
        return;
    }
    XPSTileContent content;
    content.baseUri = baseUri;
    content.brush = &brush;
    content.image = image.get();
    content.isImage = true;
    PaintTileBrush(context, scope, ctm, bounds, content, stroke);
}
