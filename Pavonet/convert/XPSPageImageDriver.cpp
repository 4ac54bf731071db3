/*
 * Draws XPS pages into white DeviceRGB pixel maps and writes each page as a JPEG file in a folder.
 * RenderXPSPageToPixmap takes the document resolution, a scale and an optional fit into a box,
 * turns them into a pixel size, lets the budget shrink that size, and renders through the raster
 * profile. RenderXPSPagesToJPEG loads the pages in reading order and marks each as the current
 * page. It renders them with one font library pointer and one link cursor kept across all pages,
 * and a failed write throws kOutputFileFailed.
 */
#include "convert/XPSConvertInternal.h"

#include "FVUtil.h"
#include "XException.h"
#include "color/XDeviceColorSpaces.h"
#include "document/XPSDocument.h"
#include "document/XPSDocumentInternal.h"
#include "document/XPSPage.h"
#include "font/XFreeTypeLibrary.h"
#include "geometry/XMatrix.h"
#include "imageio/PageImageBudget.h"
#include "imageio/WriteImageFile.h"
#include "pixmap/XPixelMap.h"
#include "pixmap/XPixelPageBox.h"
#include "raster/XMDrawingContext.h"
#include "render/XPSRenderInternal.h"
#include "render/XPSRenderProfile.h"
#include "stream/XSafeOutputFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

ImageRaster XPSPageImageRaster(const XPixelMap &map) {
    ImageRaster raster;
    raster.width = map.m_Width;
    raster.height = map.m_Height;
    raster.samples = map.m_Samples;
    // Rows are packed with no padding. The product is taken in 64 bits so that a wide map cannot
    // overflow the int32 width.
    raster.bytesPerRow = int64_t{map.m_Width} * map.m_Channels;
    // Premultiplied colours read without their alpha are the colours themselves.
    raster.alpha = ImageAlpha::PremultipliedLast;
    return raster;
}

XPixelMapPtr RenderXPSPageToPixmap(XPSPage &page, std::unique_ptr<XFontRegistryEntry> &fontCache,
                                   std::shared_ptr<XFreeTypeLibrary> &fontLibrary, XPSDocument &document,
                                   XPSLinkTarget *&linkCursor, double boxWidth, double boxHeight,
                                   double scale, bool fit, const XPageImageBudget &budget) {
    // XPS sizes are in 1/96 inch, so this is output pixels per page unit. At 300 output units per
    // inch it is 3.125, and a page 816 wide becomes 2550.
    const double resolution = document.resolution / 96.0;
    const double w = page.width * resolution;
    const double h = page.height * resolution;
    // Scale 1 maps the page onto `w` x `h` pixels; fitted, each side is a whole number of pixels.
    double sx = scale, sy = scale;
    double pixelWidth = w * scale, pixelHeight = h * scale;
    // Example with a 256 x 256 box at scale 1 and a page of 816 x 1056: s is min(0.314, 0.242) =
    // 0.242, which gives 197 x 256 pixels. sx and sy are set separately so the drawing spans
    // exactly those whole pixels. A page side of zero leaves its ratio at plain scale.
    if (fit) {
        const double s =
            std::min(w > 0 ? boxWidth * scale / w : scale, h > 0 ? boxHeight * scale / h : scale);
        pixelWidth = std::floor(w * s);
        pixelHeight = std::floor(h * s);
        sx = w > 0 ? pixelWidth / w : s;
        sy = h > 0 ? pixelHeight / h : s;
    }
    // The budget may shrink the box. box.scale then scales both axes so the drawing shrinks with
    // the map.
    const XPixelPageBox box = XPixelPageBox::Fit(pixelWidth, pixelHeight, budget);
    box.ReportChange(page.index + 1, pixelWidth, pixelHeight);
    const int32_t width = box.width;
    const int32_t height = box.height;
    sx *= box.scale;
    sy *= box.scale;

    XPixelMapPtr map(new XPixelMap(GetDeviceRGB(), XIntRect{0, 0, width, height}, nullptr));
    map->m_XResolution = map->m_YResolution = document.resolution;
    // Every sample starts at 255, so areas the page leaves unpainted stay white.
    map->ClearWithValue(255);
    const std::unique_ptr<XMDrawingContext> device = XMDrawingContext::Create(map.get());
    const XMatrix matrix(XMatrix::Scale(sx, sy), XMatrix::Scale(resolution, resolution));
    // The cursor is passed by reference, so the position the render leaves in it carries over to
    // the next page drawn with it.
    RenderXPSPageWithProfile(page, device.get(), fontCache, fontLibrary, document, linkCursor, matrix,
                             XPSRenderProfile::Raster());
    return map;
}

int32_t RenderXPSPagesToJPEG(XPSDocument &document, const std::filesystem::path &folder, bool fit,
                             double boxWidth, double boxHeight, double scale) {
    std::shared_ptr<XFreeTypeLibrary> fontLibrary;
    XPSLinkTarget *cursor = document.linkTargets.get();
    const std::string stem = document.fileURL.stem().string();
    const XPageImageBudget budget = PageImageBudget("public.jpeg");
    // n is the 1-based page number. Pages past kXPSMaxJPEGPages are not written.
    long n = 1;
    for (XPSPage *page = document.pages.get(); page && n <= kXPSMaxJPEGPages; page = page->next.get(), ++n) {
        LoadXPSPage(*page);
        document.currentPage = page;
        const XPixelMapPtr map = RenderXPSPageToPixmap(*page, document.fontCache, fontLibrary, document,
                                                       cursor, boxWidth, boxHeight, scale, fit, budget);
        const ImageRaster raster = XPSPageImageRaster(*map);
        char number[32];
        // %3ld pads with spaces to three characters, so page 7 is named from two spaces and a 7,
        // and page 123 from 123.
        std::snprintf(number, sizeof number, "%3ld", n);
        if (!WriteImageFile(folder / FittedFileName(stem, std::string(number) + ".JPEG"), "public.jpeg",
                            raster, {}))
            XThrow(kOutputFileFailed);
    }
    return 0;
}

bool ExportXPSPagesAsJPEG(const std::filesystem::path &sourceURL, const std::filesystem::path &folder) {
    XPSDocument document(sourceURL);
    OpenXPSDocument(document, sourceURL);
    // The box constants are read only when fitting, so unfitted at scale 1 each page keeps its own
    // size. A write failure arrives as a thrown code, not as false.
    RenderXPSPagesToJPEG(document, folder, false, kXPSJPEGBoxWidth, kXPSJPEGBoxHeight, 1.0);
    return true;
}
