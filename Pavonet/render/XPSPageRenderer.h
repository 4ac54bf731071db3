// Drawing a loaded page onto a device: the base matrix for the output resolution, the page clip, the
// page's resources and the loop over the FixedPage's children, which stops when the user cancels.
#pragma once

#include <memory>

class XDrawingContext;
class XFontRegistryEntry;
class XFreeTypeLibrary;
struct XMatrix;
struct XPSDocument;
struct XPSLinkTarget;
struct XPSPage;
struct XProgressInfo;

// Draws the page. `fontCache` and `fontLibrary` are the driver's slots for the document's fonts and
// FreeType library; `linkCursor` is its position in the document's link targets, moved to this page's
// first one. Without a device, or for a page without a FixedPage, nothing is drawn. A code thrown part-
// way leaves the device with every level the page opened closed, and is passed on.
void RenderXPSPage(XPSPage &page, XDrawingContext *device, std::unique_ptr<XFontRegistryEntry> &fontCache,
                   std::shared_ptr<XFreeTypeLibrary> &fontLibrary, XPSDocument &document,
                   XPSLinkTarget *&linkCursor);

// The same under a caller's matrix, which is replaced by the product of the base matrix and it; uses
// the document's fonts, its own FreeType library slot and link cursor, stores the progress record in the
// document, and ends the recording of the page's hyperlinks.
void RenderXPSPageWithMatrix(XPSDocument &document, XPSPage &page, XDrawingContext *device, XMatrix &ctm,
                             XProgressInfo *progressInfo);
