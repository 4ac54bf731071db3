#include "PDFPagesToImages.h"

// The kit has no PDF-to-images entry yet; until it has, no page image is written and the command fails.
bool ConvertPDFPagesToImages(ImageConversion &) {
    return false;
}
