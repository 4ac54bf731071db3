// The PDF conversion's helpers: the named destinations a page's link targets need, and the document
// information taken from the core properties.
#pragma once

#include <cstdint>
#include <ctime>

class XCairoPDFSurface;
class XDrawingContext;
struct XPSDocument;
struct XPSLinkTarget;

// Names (0, 0) of the current page for each link target of that page, from `first` on, that no element
// on the page carried.
void AddXPSPageLinkTargets(XPSDocument &document, XPSLinkTarget *first, XDrawingContext &device);

// Names (0, 0) of each page that a page-number hyperlink of the converted pages leads to, by its number;
// only pages with an index from `firstIndex` to `lastIndex` (both included) are written, so only those are
// named.
void AddXPSPageNumberDestinations(const XPSDocument &document, XDrawingContext &device, int64_t firstIndex,
                                  int64_t lastIndex);

// Title, Creator, Subject and Keywords from the core properties, both dates at `now` and the producer;
// nothing without a surface or core properties.
void SetXPSPDFMetadata(const XPSDocument &document, XCairoPDFSurface *surface, std::time_t now);
