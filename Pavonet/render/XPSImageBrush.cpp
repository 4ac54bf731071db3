#include "render/XPSRenderInternal.h"

#include "XException.h"
#include "image/DecodeXPSImage.h"
#include "image/XXPSImage.h"
#include "package/XPSPackage.h"
#include "package/XPSPackageInternal.h"
#include "render/XPSRenderContext.h"
#include "xml/XXMLElement.h"

namespace {

constexpr std::string_view kColorConvertedBitmap = "{ColorConvertedBitmap";
// Longest "{ColorConvertedBitmap" text read.
constexpr size_t kMaxSourceLength = 1023;

struct ImageReleaser {
    void operator()(XXPSImage *image) const { image->Release(); }
};

} // namespace

std::unique_ptr<XPSPart> LoadImageBrushPart(XPSRenderContext &context, std::string_view baseUri,
                                            const XXMLElement &brush) {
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
    return ReadXPSPart(*context.package, ResolveXPSReference(baseUri, source));
}

void PaintImageBrush(XPSRenderContext &context, const XPSResourceScope *scope, const XMatrix &ctm,
                     const XRect &bounds, std::string_view baseUri, const XXMLElement &brush, bool stroke) {
    std::unique_ptr<XXPSImage, ImageReleaser> image;
    try {
        std::unique_ptr<XPSPart> part = LoadImageBrushPart(context, baseUri, brush);
        image.reset(DecodeXPSImage(part->data.get(), part->length));
        image->m_Name = part->name;
    } catch (const XException &) {
        return;
    }
    XPSTileContent content;
    content.baseUri = baseUri;
    content.brush = &brush;
    content.image = image.get();
    content.isImage = true;
    PaintTileBrush(context, scope, ctm, bounds, content, stroke);
}
