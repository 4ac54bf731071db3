/*
 * Turns the stored paper size, orientation and margins into the page size, text area and
 * QPageLayout that printing uses.
 */
#include "TextPageLayout.h"

#include <QMarginsF>
#include <QPageSize>

QSizeF TextPaper::PageSize() const {
    return orientation == 1 ? QSizeF(height, width) : QSizeF(width, height);
}

QSizeF TextPaper::TextArea() const {
    const QSizeF page = PageSize();
    const QSizeF area(page.width() - leftMargin - rightMargin, page.height() - topMargin - bottomMargin);
    // If either side is zero or less, the result is an empty size: a width of 100 with margins of
    // 60 and 40 leaves no text area.
    return area.width() > 0 && area.height() > 0 ? area : QSizeF();
}

QPageLayout TextPaper::PageLayout() const {
    if (TextArea().isEmpty() || leftMargin < 0 || rightMargin < 0 || topMargin < 0 || bottomMargin < 0)
        return QPageLayout();
    const QPageSize size(PageSize(), QPageSize::Point, QString(), QPageSize::ExactMatch);
    // The layout is portrait because PageSize() has already swapped the sides for landscape.
    return QPageLayout(size, QPageLayout::Portrait,
                       QMarginsF(leftMargin, topMargin, rightMargin, bottomMargin), QPageLayout::Point,
                       QMarginsF());
}
