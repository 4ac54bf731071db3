#include "cairo/XCairoDrawingContext.h"

#include "cairo/XCairoSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr int32_t kFirstRepeatingMode = 1;
constexpr int32_t kLastRepeatingMode = 4;
// Cells drawn one by one at most; a tile needing more is left to the PDF's repeating pattern.
constexpr double kMaxExplicitCells = 4096;
// Relative difference under which two lengths, or a matrix entry and 0, count as equal.
constexpr double kSameLength = 1e-9;

bool SameLength(double a, double b) {
    return std::abs(a - b) <= kSameLength * std::max(std::abs(a), std::abs(b));
}

// True when `m` keeps lines parallel to the axes parallel to the axes: scaling, mirroring, quarter turns.
bool KeepsAxes(const XMatrix &m) {
    const double tolerance = kSameLength * (std::abs(m.a) + std::abs(m.b) + std::abs(m.c) + std::abs(m.d));
    return (std::abs(m.b) <= tolerance && std::abs(m.c) <= tolerance) ||
           (std::abs(m.a) <= tolerance && std::abs(m.d) <= tolerance);
}

// Whole units, at least 1 and at most `room` (when that is at least 1), for a cell side `length` long.
double WholeUnits(double length, double room) {
    double units = std::max(1.0, std::ceil(length * (1 - kSameLength)));
    if (room >= 1)
        units = std::min(units, std::floor(room));
    return std::min(units, kLargestCairoValue);
}

// A box of positive size with its corner at the origin.
bool StartsAtOrigin(const XRect &r) {
    return r.HasFiniteSize() && r.Width() > 0 && r.Height() > 0 &&
           std::abs(r.x1) <= kSameLength * r.Width() && std::abs(r.y1) <= kSameLength * r.Height();
}

XMatrix FromCairo(const cairo_matrix_t &m) {
    return {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0};
}

// A cell `width` x `height` units of pattern space holding the image `pattern`, whose pixels are
// `unitsX` x `unitsY` pattern units, recorded scaled so that the cell spans whole units; `scale` receives
// that scale.
XCairoPatternPtr RecordedImageCell(cairo_pattern_t *pattern, double width, double height, double unitsX,
                                   double unitsY, XMatrix &scale) {
    const double columns = WholeUnits(width, 0);
    const double rows = WholeUnits(height, 0);
    scale = XMatrix::Scale(columns / width, rows / height);
    const cairo_rectangle_t extents{0, 0, columns, rows};
    XCairoSurfacePtr cell(cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, &extents));
    cairo_t *cairo = cairo_create(cell.get());
    cairo_matrix_t toPixels;
    cairo_matrix_init_scale(&toPixels, 1 / unitsX, 1 / unitsY);
    cairo_pattern_set_matrix(pattern, &toPixels);
    cairo_scale(cairo, scale.a, scale.d);
    cairo_set_source(cairo, pattern);
    cairo_paint(cairo);
    const cairo_status_t status = cairo_status(cairo);
    cairo_destroy(cairo);
    if (status != CAIRO_STATUS_SUCCESS)
        return nullptr;
    XCairoPatternPtr recorded(cairo_pattern_create_for_surface(cell.get()));
    if (cairo_pattern_status(recorded.get()) != CAIRO_STATUS_SUCCESS)
        return nullptr;
    return recorded;
}

// A recording of its own holding `pattern`, set to draw as `pattern` does, for one explicit cell.
XCairoPatternPtr CellOfItsOwn(cairo_pattern_t *pattern) {
    cairo_surface_t *source = nullptr;
    if (cairo_pattern_get_surface(pattern, &source) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_get_type(source) != CAIRO_SURFACE_TYPE_RECORDING)
        return nullptr;
    cairo_matrix_t matrix;
    cairo_pattern_get_matrix(pattern, &matrix);
    cairo_matrix_t identity;
    cairo_matrix_init_identity(&identity);
    cairo_pattern_set_matrix(pattern, &identity);
    XCairoSurfacePtr cell(cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr));
    cairo_t *cairo = cairo_create(cell.get());
    cairo_set_source(cairo, pattern);
    cairo_paint(cairo);
    const cairo_status_t status = cairo_status(cairo);
    cairo_destroy(cairo);
    cairo_pattern_set_matrix(pattern, &matrix);
    if (status != CAIRO_STATUS_SUCCESS)
        return nullptr;
    XCairoPatternPtr own(cairo_pattern_create_for_surface(cell.get()));
    if (cairo_pattern_status(own.get()) != CAIRO_STATUS_SUCCESS)
        return nullptr;
    cairo_pattern_set_matrix(own.get(), &matrix);
    cairo_pattern_set_filter(own.get(), cairo_pattern_get_filter(pattern));
    return own;
}

} // namespace

void XCairoDrawingContext::BeginTile(const XRect &area, const XRect &view, const XMatrix &ctm,
                                     const XMatrix &tileMatrix, int32_t mode, double xStep, double yStep,
                                     int32_t imageTile, int32_t stroke) {
    const CairoUse use(*this);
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
    record.outerCellScale = m_CellScale;
    record.cellScale = m_CellScale;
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
        // The group repeats by its whole-unit extents on the surface, which lie within those of the surface
        // it is drawn on: a cell from the origin is scaled to span whole units there. A page drawn scaled
        // down counts those units at its device scale.
        const XRect cell = XRect::Transform(ctm, view);
        double x1, y1, x2, y2;
        cairo_identity_matrix(m_Cairo);
        cairo_clip_extents(m_Cairo, &x1, &y1, &x2, &y2);
        const cairo_matrix_t device = DeviceTransform(m_Cairo);
        const double sx = device.xx, sy = device.yy;
        if (record.usable && StartsAtOrigin(cell) && x1 <= 0 && y1 <= 0 && sx > 0 && sy > 0) {
            record.cellWidth = WholeUnits(cell.x2 * sx, x2 * sx) / sx;
            record.cellHeight = WholeUnits(cell.y2 * sy, y2 * sy) / sy;
            record.cellScale = XMatrix::Scale(record.cellWidth / cell.x2, record.cellHeight / cell.y2);
            record.wholeCell = true;
        }
        m_CellScale = record.cellScale;
        if (record.usable && ApplyMatrix(ctm) && IsCairoSurfacePoint(m_Cairo, view.x1, view.y1) &&
            IsCairoSurfacePoint(m_Cairo, view.x2, view.y2))
            cairo_rectangle(m_Cairo, view.x1, view.y1, view.Width(), view.Height());
        else
            cairo_rectangle(m_Cairo, 0, 0, 0, 0);
        cairo_clip(m_Cairo);
        PushGroup();
    }
    m_Tiles.push_back(std::move(record));
}

void XCairoDrawingContext::EndTile() {
    const CairoUse use(*this);
    if (m_Tiles.empty())
        return;
    CairoTileRecord &record = m_Tiles.back();
    XCairoPatternPtr pattern;
    double width = 0;
    double height = 0;
    if (record.imageTile) {
        if (MaskContent()) {
            pattern = std::move(m_Masks.back().pattern);
            if (!pattern)
                std::puts("tiling pattern is not created");
        } else {
            pattern = std::move(m_ImageTilePattern);
        }
        m_ImageTile = false;
        cairo_surface_t *image = nullptr;
        if (pattern && cairo_pattern_get_surface(pattern.get(), &image) == CAIRO_STATUS_SUCCESS) {
            width = cairo_image_surface_get_width(image);
            height = cairo_image_surface_get_height(image);
        }
        // An image that is not the whole cell repeats with the cell around it.
        cairo_matrix_t matrix;
        XMatrix scale;
        if (pattern && record.repeat &&
            !(SameLength(width * record.imageUnitsX, record.xStep) &&
              SameLength(height * record.imageUnitsY, record.yStep))) {
            if (record.xStep > 0 && record.yStep > 0 && std::isfinite(record.xStep) &&
                std::isfinite(record.yStep))
                pattern = RecordedImageCell(pattern.get(), record.xStep, record.yStep, record.imageUnitsX,
                                            record.imageUnitsY, scale);
            else
                pattern.reset();
            if (pattern && ToInvertibleCairoMatrix(XMatrix(record.tileMatrix, scale), matrix)) {
                cairo_pattern_set_matrix(pattern.get(), &matrix);
                width = record.xStep * scale.a;
                height = record.yStep * scale.d;
            } else {
                pattern.reset();
            }
        }
    } else {
        pattern = PopGroup();
        Restore();
        cairo_matrix_t matrix;
        if (pattern && ToInvertibleCairoMatrix(XMatrix(record.tileMatrix, record.cellScale), matrix))
            cairo_pattern_set_matrix(pattern.get(), &matrix);
        else
            pattern.reset();
        if (record.wholeCell) {
            width = record.cellWidth;
            height = record.cellHeight;
        }
    }
    m_CellScale = record.outerCellScale;
    if (pattern && record.usable)
        PaintTilePattern(record, pattern.get(), width, height);
    m_Tiles.pop_back();
    Restore();
}

void XCairoDrawingContext::PaintTilePattern(const CairoTileRecord &record, cairo_pattern_t *pattern,
                                            double width, double height) {
    // The pattern's matrix counts from the user space of the tile's ctm, so its place on the surface is
    // checked once that is in force.
    cairo_matrix_t cairoMatrix;
    cairo_pattern_get_matrix(pattern, &cairoMatrix);
    const XMatrix toPattern = FromCairo(cairoMatrix);
    if (!ApplyMatrix(record.ctm) || !ToCairoPatternMatrix(m_Cairo, toPattern, cairoMatrix))
        return;
    if (!record.imageTile) {
        cairo_new_path(m_Cairo);
        if (record.savedPath)
            cairo_append_path(m_Cairo, record.savedPath.get());
    }
    cairo_get_matrix(m_Cairo, &cairoMatrix);
    const XMatrix patternToDevice(XMatrix::Invert(toPattern), FromCairo(cairoMatrix));

    // PDF readers repeat a cell sheared or turned on the page with its edges out of place; such a cell is
    // drawn once for every place it shows.
    double columns = 0, rows = 0, column0 = 0, row0 = 0;
    if (record.repeat && !KeepsAxes(patternToDevice) && width > 0 && height > 0) {
        double x1, y1, x2, y2;
        cairo_clip_extents(m_Cairo, &x1, &y1, &x2, &y2);
        const XRect covered = XRect::Transform(toPattern, XRect{x1, y1, x2, y2});
        column0 = std::floor(covered.x1 / width);
        row0 = std::floor(covered.y1 / height);
        columns = std::ceil(covered.x2 / width) - column0;
        rows = std::ceil(covered.y2 / height) - row0;
    }
    const bool explicitCells = columns > 0 && rows > 0 && columns * rows <= kMaxExplicitCells;
    if (!explicitCells) {
        cairo_pattern_set_extend(pattern, record.repeat ? CAIRO_EXTEND_REPEAT : CAIRO_EXTEND_NONE);
        cairo_set_source(m_Cairo, pattern);
        if (record.stroke)
            StrokeWithClipMatrix(record.hasStrokeMatrix, record.strokeMatrix);
        else
            cairo_paint(m_Cairo);
        return;
    }
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_NONE);
    // A PDF surface writes the cell recording once, with only what its first painting showed: a filled
    // tile starts with a cell wholly in the clip, and when none is, every cell gets a recording of its own.
    cairo_matrix_t toUser;
    const bool hasToUser = ToCairoMatrix(XMatrix::Invert(toPattern), toUser);
    const auto wholeInClip = [&](double column, double row) {
        const double corners[4][2] = {
            {column, row}, {column + 1, row}, {column, row + 1}, {column + 1, row + 1}};
        for (const auto &corner : corners) {
            double x = corner[0] * width;
            double y = corner[1] * height;
            cairo_matrix_transform_point(&toUser, &x, &y);
            if (!cairo_in_clip(m_Cairo, x, y))
                return false;
        }
        return true;
    };
    double firstColumn = column0;
    double firstRow = row0;
    bool sharedCell = false;
    for (double row = row0; hasToUser && !record.stroke && !sharedCell && row < row0 + rows; ++row) {
        for (double column = column0; column < column0 + columns; ++column) {
            if (wholeInClip(column, row)) {
                firstColumn = column;
                firstRow = row;
                sharedCell = true;
                break;
            }
        }
    }
    const auto paintCell = [&](double column, double row) {
        if (!ToCairoPatternMatrix(
                m_Cairo, XMatrix(toPattern, XMatrix::Translate(-column * width, -row * height)), cairoMatrix))
            return;
        cairo_pattern_set_matrix(pattern, &cairoMatrix);
        const XCairoPatternPtr own = sharedCell ? nullptr : CellOfItsOwn(pattern);
        cairo_save(m_Cairo);
        cairo_set_source(m_Cairo, own ? own.get() : pattern);
        if (record.stroke) {
            if (record.hasStrokeMatrix)
                ApplyMatrix(record.strokeMatrix);
            cairo_stroke_preserve(m_Cairo);
        } else {
            cairo_paint(m_Cairo);
        }
        cairo_restore(m_Cairo);
    };
    if (sharedCell)
        paintCell(firstColumn, firstRow);
    for (double row = row0; row < row0 + rows; ++row) {
        for (double column = column0; column < column0 + columns; ++column) {
            if (!sharedCell || row != firstRow || column != firstColumn)
                paintCell(column, row);
        }
    }
    cairo_new_path(m_Cairo);
}
