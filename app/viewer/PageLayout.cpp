/*
 * Lays out pages with free functions. PageRows groups page indices into rows, and RowOfPage and
 * WidestRow measure them. LayoutPages stacks the rows from the top and centres each one across the
 * content width. Modes that are not continuous lay out only the current page's row and leave the
 * other rectangles empty.
 */
#include "viewer/PageLayout.h"

#include <algorithm>

bool IsContinuous(int displayMode) {
    return displayMode == kSinglePageContinuous || displayMode == kTwoUpContinuous;
}

bool IsTwoUp(int displayMode) {
    return displayMode == kTwoUp || displayMode == kTwoUpContinuous;
}

std::vector<std::vector<int>> PageRows(int pageCount, int displayMode, bool displaysAsBook) {
    std::vector<std::vector<int>> rows;
    int page = 0;
    // For example, 5 pages two-up as a book give {0}, {1, 2}, {3, 4}; without the book setting
    // they give {0, 1}, {2, 3}, {4}.
    if (IsTwoUp(displayMode) && displaysAsBook && pageCount > 0)
        rows.push_back({page++});
    const int perRow = IsTwoUp(displayMode) ? 2 : 1;
    while (page < pageCount) {
        std::vector<int> row;
        for (int i = 0; i < perRow && page < pageCount; ++i)
            row.push_back(page++);
        rows.push_back(std::move(row));
    }
    return rows;
}

int RowOfPage(const std::vector<std::vector<int>> &rows, int page) {
    for (size_t r = 0; r < rows.size(); ++r)
        if (std::find(rows[r].begin(), rows[r].end(), page) != rows[r].end())
            return int(r);
    // A page found in no row falls back to the first row.
    return 0;
}

double WidestRow(const std::vector<QSizeF> &pageSizes, const std::vector<std::vector<int>> &rows) {
    double widest = 0;
    for (const std::vector<int> &row : rows) {
        // A row of n pages has n - 1 gaps between them.
        double width = kPageGap * double(row.size() - 1);
        for (int page : row)
            width += pageSizes[size_t(page)].width();
        widest = std::max(widest, width);
    }
    return widest;
}

PageLayout LayoutPages(const std::vector<QSizeF> &pageSizes, int displayMode, bool displaysAsBook,
                       double scale, double viewWidth, int currentPage, double rowGap) {
    PageLayout layout;
    layout.pageRects.assign(pageSizes.size(), QRectF());
    std::vector<std::vector<int>> rows = PageRows(int(pageSizes.size()), displayMode, displaysAsBook);
    if (!IsContinuous(displayMode) && !rows.empty())
        rows = {rows[size_t(RowOfPage(rows, currentPage))]};
    // The content is at least as wide as the view, and a wider row makes it wider still.
    const double contentWidth = std::max(viewWidth, WidestRow(pageSizes, rows) * scale + 2 * kPageMargin);
    double y = kPageMargin;
    for (const std::vector<int> &row : rows) {
        double rowWidth = kPageGap * double(row.size() - 1);
        double rowHeight = 0;
        for (int page : row) {
            rowWidth += pageSizes[size_t(page)].width() * scale;
            rowHeight = std::max(rowHeight, pageSizes[size_t(page)].height() * scale);
        }
        // A lone first page of a book stands on the right-hand side.
        const bool rightHand = displaysAsBook && IsTwoUp(displayMode) && row.size() == 1 && row[0] == 0;
        // For example, content 800 wide and a row 600 wide give x = 100.
        double x = (contentWidth - rowWidth) / 2;
        if (rightHand)
            x = contentWidth / 2 + kPageGap / 2;
        for (int page : row) {
            const QSizeF size = pageSizes[size_t(page)] * scale;
            // Pages shorter than the row are centred vertically within it.
            layout.pageRects[size_t(page)] = QRectF(QPointF(x, y + (rowHeight - size.height()) / 2), size);
            x += size.width() + kPageGap;
        }
        y += rowHeight + rowGap;
    }
    // Drops the gap added after the last row and adds the bottom margin. For example, one row 500
    // high gives y = 12 + 500 + 10 = 522 and a height of 522 - 10 + 12 = 524.
    layout.contentSize = QSizeF(contentWidth, y - rowGap + kPageMargin);
    return layout;
}
