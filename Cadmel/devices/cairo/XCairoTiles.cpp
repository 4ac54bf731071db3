#include "cairo/XCairoDrawingContext.h"

#include "cairo/XCairoSupport.h"

#include <cstdio>

namespace {

constexpr int32_t kFirstRepeatingMode = 1;
constexpr int32_t kLastRepeatingMode = 4;

} // namespace

void XCairoDrawingContext::BeginTile(const XRect &area, const XRect &view, const XMatrix &ctm,
                                     const XMatrix &tileMatrix, int32_t mode, double xStep, double yStep,
                                     int32_t imageTile, int32_t stroke) {
    SaveState();
    CairoTileRecord record;
    record.ctm = ctm;
    record.tileMatrix = tileMatrix;
    record.area = area;
    record.view = view;
    record.xStep = xStep;
    record.yStep = yStep;
    record.repeat = mode >= kFirstRepeatingMode && mode <= kLastRepeatingMode ? 1 : 0;
    record.stroke = stroke;
    record.usable = ApplyMatrix(ctm);
    record.strokeMatrix = m_StrokeMatrix;
    record.hasStrokeMatrix = m_HasStrokeMatrix;
    if (imageTile) {
        // The following FillImage makes the pattern.
        record.imageTile = true;
        m_ImageTile = true;
        m_ImageTilePattern.reset();
    } else {
        // The cell is drawn into a group of its own, clipped to the view; the element's path, kept by its
        // clip, is saved for stroking.
        if (record.usable) {
            record.savedPath.reset(cairo_copy_path(m_Cairo));
            if (record.savedPath->status != CAIRO_STATUS_SUCCESS)
                record.savedPath.reset();
        }
        SaveState();
        cairo_reset_clip(m_Cairo);
        cairo_new_path(m_Cairo);
        if (record.usable && IsCairoPoint(m_Cairo, view.x1, view.y1) &&
            IsCairoPoint(m_Cairo, view.x2, view.y2))
            cairo_rectangle(m_Cairo, view.x1, view.y1, view.Width(), view.Height());
        else
            cairo_rectangle(m_Cairo, 0, 0, 0, 0);
        cairo_clip(m_Cairo);
        PushGroup();
    }
    m_Tiles.push_back(std::move(record));
}

void XCairoDrawingContext::EndTile() {
    if (m_Tiles.empty())
        return;
    CairoTileRecord &record = m_Tiles.back();
    const cairo_extend_t extend = record.repeat ? CAIRO_EXTEND_REPEAT : CAIRO_EXTEND_NONE;
    XCairoPatternPtr pattern;
    if (record.imageTile) {
        if (MaskContent()) {
            pattern = std::move(m_Masks.back().pattern);
            if (!pattern)
                std::puts("tiling pattern is not created");
        } else {
            pattern = std::move(m_ImageTilePattern);
        }
        m_ImageTile = false;
    } else {
        pattern = PopGroup();
        Restore();
        cairo_matrix_t matrix;
        if (pattern && ToCairoMatrix(record.tileMatrix, matrix))
            cairo_pattern_set_matrix(pattern.get(), &matrix);
        else
            pattern.reset();
    }
    if (pattern && record.usable) {
        cairo_pattern_set_extend(pattern.get(), extend);
        cairo_set_source(m_Cairo, pattern.get());
        if (!record.imageTile) {
            cairo_new_path(m_Cairo);
            if (record.savedPath)
                cairo_append_path(m_Cairo, record.savedPath.get());
        }
        if (record.stroke)
            StrokeWithClipMatrix(record.hasStrokeMatrix, record.strokeMatrix);
        else
            cairo_paint(m_Cairo);
    }
    m_Tiles.pop_back();
    Restore();
}
