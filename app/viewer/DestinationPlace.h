// The place a PDF destination, as poppler reads it, leads to.
#pragma once

#include "viewer/PagePlace.h"

namespace Poppler {
class LinkDestination;
} // namespace Poppler

// The destination's page and the point of it the destination sets (clamped to the page); page -1 when it
// names no page.
PagePlace PlaceOfDestination(const Poppler::LinkDestination &destination);
