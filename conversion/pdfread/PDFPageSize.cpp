/*
 * Reads the crop box and falls back to the media box when either side is 0. It takes absolute
 * sides and swaps them for landscape or seascape orientation.
 */
#include "pdfread/PDFPageSize.h"

#include <poppler-page.h>

#include <cmath>
#include <utility>

KitSize PDFPageSize(const poppler::page &page) {
    poppler::rectf box = page.page_rect(poppler::crop_box);
    if (box.width() == 0 || box.height() == 0)
        box = page.page_rect(poppler::media_box);
    KitSize size{std::fabs(box.width()), std::fabs(box.height())};
    const poppler::page::orientation_enum orientation = page.orientation();
    if (orientation == poppler::page::landscape || orientation == poppler::page::seascape)
        std::swap(size.width, size.height);
    return size;
}
