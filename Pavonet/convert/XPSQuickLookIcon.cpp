/*
 * Draws the first page of an XPS document fitted into a kQuickLookIconSide square and centres it
 * on a cleared map of that square. A file that does not open, has no pages or throws an XException
 * while drawing gives null.
 */
#include "convert/XPSQuickLookIcon.h"

#include "XException.h"
#include "color/XDeviceColorSpaces.h"
#include "convert/XPSConvertInternal.h"
#include "document/XPSDocument.h"
#include "document/XPSDocumentInternal.h"
#include "document/XPSPage.h"
#include "font/XFreeTypeLibrary.h"
#include "geometry/XIntRect.h"

XPixelMapPtr GetQuickLookIcon(const std::filesystem::path &path) {
    XPSDocument document(path);
    if (!OpenXPSDocument(document, path) || !document.pages)
        return nullptr;
    try {
        XPSPage &page = *document.pages;
        LoadXPSPage(page);
        document.currentPage = &page;
        std::shared_ptr<XFreeTypeLibrary> fontLibrary;
        XPSLinkTarget *cursor = document.linkTargets.get();
        const XPixelMapPtr drawn =
            RenderXPSPageToPixmap(page, document.fontCache, fontLibrary, document, cursor, kQuickLookIconSide,
                                  kQuickLookIconSide, 1, true);
        XPixelMapPtr icon(
            new XPixelMap(GetDeviceRGB(), XIntRect{0, 0, kQuickLookIconSide, kQuickLookIconSide}, nullptr));
        icon->Clear();
        // Fitting keeps each side no larger than the square, so the offsets are never negative; a
        // drawing 197 wide sits 29 pixels in.
        drawn->m_X = (kQuickLookIconSide - drawn->m_Width) / 2;
        drawn->m_Y = (kQuickLookIconSide - drawn->m_Height) / 2;
        XIntRect placed = drawn->GetBounds();
        drawn->CopyRect(*icon, placed);
        return icon;
    } catch (const XException &) {
        return nullptr;
    }
}
