/*
 * Opens its own copy of the PDF and renders each page in the chosen range to an image. Each image
 * is painted centred in the printable area, one sheet per page, after `newPage` for every page but
 * the first.
 */
#include "viewer/PagePrinting.h"

#include <QPainter>
#include <QPrinter>

#include <poppler-qt6.h>

#include <algorithm>
#include <memory>

namespace {

// Enough for sharp text on paper; higher printer resolutions only make larger jobs.
constexpr int kMaximumDotsPerInch = 300;

} // namespace

bool PrintPDFDocument(const QString &pdfPath, QPrinter &printer) {
    std::unique_ptr<Poppler::Document> document = Poppler::Document::load(pdfPath);
    if (!document || document->isLocked() || document->numPages() < 1)
        return false;
    document->setRenderHint(Poppler::Document::Antialiasing);
    document->setRenderHint(Poppler::Document::TextAntialiasing);
    int first = 1, last = document->numPages();
    // A from-page of 0 means no range was chosen. For example, from 3 and to 0 on 10 pages print 3
    // to 10; a to-page below from prints only `first`.
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        first = std::clamp(printer.fromPage(), 1, last);
        last = std::clamp(printer.toPage() > 0 ? printer.toPage() : last, first, last);
    }
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    // Caps the render resolution, while sizes are measured at the printer's own resolution, so the
    // image is scaled up to its place.
    const double dpi = std::min(printer.resolution(), kMaximumDotsPerInch);
    for (int number = first; number <= last; ++number) {
        if (number > first && !printer.newPage())
            return false;
        const std::unique_ptr<Poppler::Page> page = document->page(number - 1);
        // The sheet for this page has already been started, so a page that cannot be loaded leaves
        // it blank.
        if (!page)
            continue;
        const QSizeF points = page->pageSizeF();
        const QRectF paper = printer.pageLayout().paintRectPixels(printer.resolution());
        // Turn a landscape page on portrait paper, and the other way round.
        const bool rotate = (points.width() > points.height()) != (paper.width() > paper.height());
        const QSizeF turned = rotate ? points.transposed() : points;
        // PDF sizes are in points, 72 to the inch.
        const double pointToDevice = printer.resolution() / 72.0;
        // Never above 1. For example, a page 612 points wide at 600 dpi is 5100 device pixels; on
        // paper 4800 pixels wide, fit is about 0.94.
        const double fit = std::min({1.0, paper.width() / (turned.width() * pointToDevice),
                                     paper.height() / (turned.height() * pointToDevice)});
        // Rendering at the capped dpi times `fit` keeps the image in proportion to the reduced
        // size it is drawn at.
        const QImage image = page->renderToImage(dpi * fit, dpi * fit, -1, -1, -1, -1,
                                                 rotate ? Poppler::Page::Rotate90 : Poppler::Page::Rotate0);
        if (image.isNull())
            continue;
        const QSizeF size = turned * pointToDevice * fit;
        const QRectF target(QPointF((paper.width() - size.width()) / 2, (paper.height() - size.height()) / 2),
                            size);
        painter.drawImage(target, image);
    }
    return painter.end();
}
