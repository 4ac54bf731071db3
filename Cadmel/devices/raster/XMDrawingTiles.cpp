#include "raster/XMDrawingContext.h"

#include "geometry/XRect.h"
#include "pixmap/XPixelMap.h"
#include "raster/XMDrawingSupport.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Cell indices first to last - 1 along one axis.
struct CellRange {
    double first;
    double last;
};

// Indices of the cells of step `step` that cover [from, to); none for a step that is not a positive number.
CellRange Cells(double from, double to, double step) {
    if (!(step > 0) || !std::isfinite(step))
        return {0, 0};
    return {std::floor(from / step), std::ceil(to / step)};
}

// Narrows the cell ranges to the cells whose map (of `width` x `height` pixels, its origin placed by
// `cells` from the column and row indices) can meet `scissor`. A matrix without inverse narrows nothing.
void NarrowToScissor(CellRange &columns, CellRange &rows, const XMatrix &cells, int32_t width, int32_t height,
                     const XIntRect &scissor) {
    const double det = cells.a * cells.d - cells.b * cells.c;
    if (det == 0 || !std::isfinite(det))
        return;
    const XMatrix inverse(cells.d / det, -cells.b / det, -cells.c / det, cells.a / det,
                          (cells.c * cells.f - cells.d * cells.e) / det,
                          (cells.b * cells.e - cells.a * cells.f) / det);
    const XRect origins{scissor.x1 - double(width) - 1, scissor.y1 - double(height) - 1, scissor.x2 + 1.0,
                        scissor.y2 + 1.0};
    const XRect indices = XRect::Transform(inverse, origins);
    columns.first = std::max(columns.first, std::floor(indices.x1) - 1);
    columns.last = std::min(columns.last, std::ceil(indices.x2) + 1);
    rows.first = std::max(rows.first, std::floor(indices.y1) - 1);
    rows.last = std::min(rows.last, std::ceil(indices.y2) + 1);
}

// Most cells one tile level repeats; beyond it the cells are far below a pixel and nothing is painted.
constexpr double kMaxTileCells = double(1 << 26);

// Indices beyond this are not counted one by one.
constexpr double kMaxCellIndex = 2147483648.0;

// Number of cells of the two ranges; 0 when they are empty, reach beyond kMaxCellIndex or hold more than
// kMaxTileCells.
double CellCount(const CellRange &columns, const CellRange &rows) {
    for (const CellRange &r : {columns, rows}) {
        if (!(std::fabs(r.first) < kMaxCellIndex && std::fabs(r.last) < kMaxCellIndex))
            return 0;
    }
    const double count = std::max(columns.last - columns.first, 0.0) * std::max(rows.last - rows.first, 0.0);
    return std::isfinite(count) && count <= kMaxTileCells ? count : 0;
}

int32_t TruncateToInt(double v) {
    if (!(v == v))
        return 0;
    return static_cast<int32_t>(std::clamp(v, double(std::numeric_limits<int32_t>::min()),
                                           double(std::numeric_limits<int32_t>::max())));
}

} // namespace

void XMDrawingContext::BeginTile(const XRect &area, const XRect &view, const XMatrix &ctm, const XMatrix &,
                                 int32_t, double xStep, double yStep, int32_t, int32_t) {
    const int32_t base = m_Top;
    BeginKnockout();
    XMDrawingState *parent = PushState();
    XMDrawingState &level = Top();
    const XIntRect bounds = XRect::ToIntRect(XRect::Transform(ctm, view));
    level.mask = nullptr;
    level.shape = nullptr;
    try {
        level.destination = NewLevelMap(parent->destination->m_ColorSpace, bounds);
        if (parent->shape)
            level.shape = NewLevelMap(nullptr, bounds);
    } catch (...) {
        while (m_Top > base)
            PopState(&m_Stack[m_Top - 1]);
        throw;
    }
    level.flags = XMDrawingState::kIsolated;
    level.scissor = level.destination->GetBounds();
    level.xStep = xStep;
    level.yStep = yStep;
    level.tileArea = area;
    level.tileMatrix = ctm;
}

void XMDrawingContext::EndTile() {
    if (m_Top == 0)
        return;
    XMDrawingState &parent = m_Stack[m_Top - 1];
    XMDrawingState &level = Top();
    XPixelMap *tile = level.destination;
    if (tile != parent.destination) {
        XPixelMap *shape = level.shape != parent.shape ? level.shape : nullptr;
        XMatrix m = level.tileMatrix;
        m.e = tile->m_X;
        m.f = tile->m_Y;
        const XRect &area = level.tileArea;
        CellRange rows = Cells(area.y1, area.y2, level.yStep);
        CellRange columns = Cells(area.x1, area.x2, level.xStep);
        const XMatrix cells(m.a * level.xStep, m.b * level.xStep, m.c * level.yStep, m.d * level.yStep, m.e,
                            m.f);
        NarrowToScissor(columns, rows, cells, tile->m_Width, tile->m_Height, parent.scissor);
        if (CellCount(columns, rows) == 0)
            rows = columns = {0, 0};
        for (double i = rows.first; i < rows.last; ++i) {
            for (double j = columns.first; j < columns.last; ++j) {
                const XMatrix cell(XMatrix::Translate(j * level.xStep, i * level.yStep), m);
                tile->m_X = TruncateToInt(cell.e);
                tile->m_Y = TruncateToInt(cell.f);
                XIntRect rect = parent.scissor;
                tile->PaintWithRect(parent.destination, 255, rect);
                if (shape && parent.shape) {
                    shape->m_X = tile->m_X;
                    shape->m_Y = tile->m_Y;
                    rect = parent.scissor;
                    shape->PaintWithRect(parent.shape, 255, rect);
                }
            }
        }
    }
    PopState(&parent);
    if (Top().flags & XMDrawingState::kKnockout)
        EndKnockout();
}
