// The size a PDF page shows at: its crop box (the media box when the crop box is empty), with width and
// height swapped for a page turned a quarter.
#pragma once

#include "kit/KitObjects.h"

namespace poppler {
class page;
}

// In points; with a side of 0 when neither box has an area.
KitSize PDFPageSize(const poppler::page &page);
