// Loading a fixed page's markup once, finding its FixedPage element (also inside an AlternateContent
// root), and the page lookups and sizes that the drivers use.
#pragma once

#include "geometry/XRect.h"

#include <cstdint>

class XXMLElement;
struct XPSDocument;
struct XPSPage;

inline constexpr int kXPSCodeNotFixedPage = -112;
inline constexpr int kXPSCodeMissingWidth = -113;
inline constexpr int kXPSCodeMissingHeight = -114;
inline constexpr int kXPSCodeNoSuchPage = -160;

// Reads and parses the page part, at most once: a page that failed throws the same code again without
// being read a second time. The root must be a FixedPage, or an AlternateContent whose choice is one
// ("Expected FixedPage element (But found %s)" or "Expected FixedPage element", -112), with "Width"
// (-113) and "Height" (-114), which replace the declared size. A part without any element loads as an
// empty page. Passes on the package and XML readers' codes.
void LoadXPSPage(XPSPage &page);

// Frees the page's parsed markup once the page has been drawn, so that a conversion holds one page's
// markup at a time; size, links and a load failure stay, and LoadXPSPage reads the part again if needed.
void ReleaseXPSPageMarkup(XPSPage &page);

// The loaded page's FixedPage element; null when the page holds none.
const XXMLElement *GetXPSFixedPage(const XPSPage &page);

// {0, 0, width, height} of the page in output units.
XRect GetXPSPageMediaBox(const XPSPage &page);

// The n-th page (from 0), made the document's current page and loaded; throws kXPSCodeNoSuchPage when
// there is no such page.
XPSPage &GetXPSPage(XPSDocument &document, int32_t n);

// The size in output units that the start tag of page n's FixedPage element states, read without parsing
// the rest of the part; the empty rectangle when the part does not start with a FixedPage. Throws
// kXPSCodeNoSuchPage when there is no such page, and the package's codes.
XRect GetXPSPageSize(XPSDocument &document, int32_t n);

// The scales that fit width x height into the box with one scale s (the smaller of the two ratios),
// rounded down to whole units of the box; both 0 when a size is not positive and finite.
void FitScale(double width, double height, double boxWidth, double boxHeight, double &sx, double &sy);
