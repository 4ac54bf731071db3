// Hyperlinks and named destinations of a page: elements with a "FixedPage.NavigateUri" become links of
// the page being drawn, and elements whose "Name" the document lists as a link target become named
// destinations on the device.
#pragma once

#include <cstdint>
#include <string_view>

struct XPSDocument;
struct XPSLinkTarget;
struct XPSPage;
struct XPSRenderContext;
struct XRect;

// Adds a link for `reference` (resolved against `base`) with the bounds at the head of the page's list,
// unless the page no longer records links. An absolute reference leads to its URI; otherwise the
// fragment after the first '#' names a link target, or, when it is digits only (also when empty), a
// page number, which is stored in `pageNumber`; any other fragment gives a link without destination.
void AddXPSPageLink(XPSPage &page, const XPSLinkTarget *targets, const XRect &bounds, std::string_view base,
                    std::string_view reference, int32_t &pageNumber);

// The link of an element on the document's current page (nothing without one). A page number of a page
// of the document marks that page in the document's linkedPages.
void AddXPSPageLinkFromElement(XPSDocument &document, const XRect &bounds, std::string_view base,
                               std::string_view reference);

// When a link target of the page being drawn carries `name`, registers it on the device at the top-left
// corner of the bounds, and stores the bounds in the target and marks it placed.
void AddNamedElementDestination(XPSRenderContext &context, std::string_view name, const XRect &bounds);
