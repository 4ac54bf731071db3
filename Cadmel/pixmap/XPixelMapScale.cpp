#include "pixmap/XPixelMap.h"

#include "geometry/XMatrix.h"
#include "pixmap/ScalePixmapCached.h"

namespace {

// Tolerance of the snapping of an image matrix before scaling.
constexpr double kScaleGridFitTolerance = 0.01;

enum class MatrixShape { AxisAligned, QuarterTurn, Other };

// The scaler's request for an image matrix: the destination rectangle and clip, in transposed axes for a
// quarter turn.
struct MatrixRequest {
    MatrixShape shape = MatrixShape::Other;
    double x = 0, y = 0, w = 0, h = 0;
    XIntRect clip;
    const XIntRect *clipPointer = nullptr;
};

// False when the matrix asks for nothing (a general matrix with a size below 1).
bool RequestForMatrix(XMatrix &m, int32_t width, int32_t height, int gridFit, const XIntRect *clip,
                      MatrixRequest &request) {
    if (m.b == 0 && m.c == 0 && m.a != 0 && m.d != 0) {
        if (gridFit)
            XMatrix::GridFit(m, kScaleGridFitTolerance);
        request = {MatrixShape::AxisAligned, m.e, m.f, m.a, m.d, clip ? *clip : XIntRect{}, nullptr};
    } else if (m.a == 0 && m.d == 0 && m.b != 0 && m.c != 0) {
        if (gridFit)
            XMatrix::GridFit(m, kScaleGridFitTolerance);
        const XIntRect transposed = clip && !clip->IsInfinite()
                                        ? XIntRect{clip->y1, clip->x1, clip->y2, clip->x2}
                                        : XIntRect::Infinite();
        request = {MatrixShape::QuarterTurn, m.f, m.e, m.b, m.c, transposed, nullptr};
    } else {
        if (width < 1 || height < 1)
            return false;
        request = {MatrixShape::Other, 0, 0, double(width), double(height), {}, nullptr};
        return true;
    }
    if (clip)
        request.clipPointer = &request.clip;
    return true;
}

// Makes `m` place a result with device-axis bounds `r` (transposed for a quarter turn).
void PlaceResult(XMatrix &m, MatrixShape shape, const XIntRect &r) {
    const double width = double(r.x2) - r.x1;
    const double height = double(r.y2) - r.y1;
    if (shape == MatrixShape::AxisAligned)
        m = XMatrix(width, 0, 0, height, r.x1, r.y1);
    else if (shape == MatrixShape::QuarterTurn)
        m = XMatrix(0, width, height, 0, r.y1, r.x1);
}

} // namespace

XPixelMap *XPixelMap::ScaleToMatrix(const XPixelMap *source, XMatrix &matrix, int32_t width, int32_t height,
                                    int gridFit, const XIntRect *clip) {
    MatrixRequest request;
    if (!RequestForMatrix(matrix, width, height, gridFit, clip, request))
        return nullptr;
    XPixelMap *result = ScalePixmapCached(source, request.clipPointer, nullptr, nullptr, request.x, request.y,
                                          request.w, request.h);
    if (result)
        PlaceResult(matrix, request.shape, result->GetBounds());
    return result;
}

XPixelMap *XPixelMap::ScaleWithClip(const XPixelMap *source, const XIntRect *clip, double x, double y,
                                    double w, double h) {
    return ScalePixmapCached(source, clip, nullptr, nullptr, x, y, w, h);
}

bool XPixelMap::GetScaledPlacement(const XIntRect *clip, double x, double y, double w, double h,
                                   XIntRect &placement) {
    XScaleAxis horizontal;
    XScaleAxis vertical;
    if (!PlaceScaledPixmap(clip, x, y, w, h, horizontal, vertical))
        return false;
    placement = {horizontal.dst, vertical.dst, horizontal.dst + (horizontal.patchEnd - horizontal.patchStart),
                 vertical.dst + (vertical.patchEnd - vertical.patchStart)};
    return true;
}

bool XPixelMap::GetScaledMatrixPlacement(XMatrix &matrix, int32_t width, int32_t height, int gridFit,
                                         const XIntRect *clip, XIntRect &placement) {
    MatrixRequest request;
    if (!RequestForMatrix(matrix, width, height, gridFit, clip, request) ||
        !GetScaledPlacement(request.clipPointer, request.x, request.y, request.w, request.h, placement))
        return false;
    PlaceResult(matrix, request.shape, placement);
    return true;
}
