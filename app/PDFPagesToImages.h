// The page images of Convert As Images: the pages of a PDF written as image files by the conversion kit.
#pragma once

#include "ImageConversion.h"

// Renders the pages of conversion.sourceURL into image files in conversion.destinationURL; true when every
// page was written.
bool ConvertPDFPagesToImages(ImageConversion &conversion);
