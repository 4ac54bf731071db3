// Where each page of a document stands in the page view for a display mode and scale.
#pragma once

#include <QRectF>
#include <QSizeF>

#include <vector>

// 0 single page, 1 single page continuous, 2 two pages, 3 two pages continuous.
enum PDFDisplayMode { kSinglePage = 0, kSinglePageContinuous = 1, kTwoUp = 2, kTwoUpContinuous = 3 };

struct PageLayout {
    std::vector<QRectF> pageRects; // in view pixels; empty rectangles for pages not laid out
    QSizeF contentSize;
};

inline constexpr double kPageGap = 10;
inline constexpr double kPageMargin = 12;

bool IsContinuous(int displayMode);
bool IsTwoUp(int displayMode);
// The rows of pages: one page a row, or two (the first alone in a book).
std::vector<std::vector<int>> PageRows(int pageCount, int displayMode, bool displaysAsBook);
// The row that holds the page.
int RowOfPage(const std::vector<std::vector<int>> &rows, int page);
// The widest row in points, for fitting its width into the view.
double WidestRow(const std::vector<QSizeF> &pageSizes, const std::vector<std::vector<int>> &rows);
// Lays out the pages (sizes in points) at `scale` pixels per point; a view that is not continuous shows
// only the row of `currentPage`. Rows are centred in `viewWidth` and `rowGap` apart.
PageLayout LayoutPages(const std::vector<QSizeF> &pageSizes, int displayMode, bool displaysAsBook,
                       double scale, double viewWidth, int currentPage, double rowGap = kPageGap);
