/*
 * Decides whether PDF pages are blank in two stages: a cheap text count, then a half-scale render
 * that must be entirely white. NonBlankPages opens a file with KitPDFDocument and runs the test on
 * each page, keeping any page it cannot create.
 */
#include "pdfread/BlankPDFPage.h"

#include "imageio/WholeRasterBudget.h"
#include "kit/KitPDFDocument.h"

#include <poppler-document.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include <cmath>
#include <memory>
#include <utility>

namespace {

constexpr size_t kMostTextOfABlankPage = 5;

} // namespace

bool IsBlankPDFPage(const poppler::page &page) {
    // poppler ends every line of the text with a line break; those are not the page's characters.
    const poppler::ustring text = page.text();
    size_t length = text.length();
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r' || text[length - 1] == '\f'))
        --length;
    // After trailing breaks are trimmed, more than five characters always means the page is not
    // blank.
    if (length > kMostTextOfABlankPage)
        return false;
    poppler::rectf box = page.page_rect(poppler::crop_box);
    if (box.width() == 0 || box.height() == 0)
        box = page.page_rect(poppler::media_box);
    double w = std::fabs(box.width());
    double h = std::fabs(box.height());
    const poppler::page::orientation_enum orientation = page.orientation();
    // Width and height are swapped for landscape and seascape orientations, so the render area
    // follows the page's turned shape.
    if (orientation == poppler::page::landscape || orientation == poppler::page::seascape)
        std::swap(w, h);
    // At 36 dpi a page renders at half its size in points: a 612 by 792 point page gives 306 by
    // 396 pixels.
    const double width = std::trunc(w / 2);
    const double height = std::trunc(h / 2);
    // The render's four bytes per ARGB pixel must fit kWholeRasterBudget; a page too small or too
    // large to render counts as not blank.
    if (!(width >= 1 && height >= 1 && width * height * 4 <= static_cast<double>(kWholeRasterBudget)))
        return false;

    poppler::page_renderer renderer;
    renderer.set_render_hint(poppler::page_renderer::antialiasing, true);
    renderer.set_render_hint(poppler::page_renderer::text_antialiasing, true);
    renderer.set_image_format(poppler::image::format_argb32);
    // With white paper every untouched pixel is FF FF FF FF, so any other byte, alpha included,
    // marks the page as used.
    renderer.set_paper_color(0xFFFFFFFF);
    const poppler::image image =
        renderer.render_page(&page, 36, 36, 0, 0, static_cast<int>(width), static_cast<int>(height));
    if (!image.is_valid() || image.format() != poppler::image::format_argb32)
        return false;
    // Only width times four bytes of each row are compared; any padding up to bytes_per_row is
    // skipped.
    const size_t rowBytes = static_cast<size_t>(image.width()) * 4;
    for (int y = 0; y < image.height(); ++y) {
        const auto *row = reinterpret_cast<const unsigned char *>(image.const_data()) +
                          static_cast<size_t>(y) * static_cast<size_t>(image.bytes_per_row());
        for (size_t i = 0; i < rowBytes; ++i)
            if (row[i] != 0xFF)
                return false;
    }
    return true;
}

std::vector<bool> NonBlankPages(const std::filesystem::path &pdf) {
    const std::shared_ptr<KitPDFDocument> document = KitPDFDocument::Open(pdf);
    if (!document || document->IsLocked())
        return {};
    std::vector<bool> keep(static_cast<size_t>(document->PageCount()), true);
    for (size_t i = 0; i < keep.size(); ++i) {
        const std::unique_ptr<poppler::page> page(document->Document().create_page(static_cast<int>(i)));
        keep[i] = !page || !IsBlankPDFPage(*page);
    }
    return keep;
}
