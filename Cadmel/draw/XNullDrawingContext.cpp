#include "draw/XNullDrawingContext.h"

void XNullDrawingContext::ClipPath(const XPath &, const XRect *, bool, const XMatrix &) {}

void XNullDrawingContext::FillPath(const XPath &, bool, const XMatrix &, const XColorSpace &,
                                   std::span<const double>, double) {}

void XNullDrawingContext::StrokePath(const XPath &, const XStrokeState &, const XMatrix &,
                                     const XColorSpace &, std::span<const double>, double) {}

void XNullDrawingContext::ClipStrokePath(const XPath &, const XRect *, const XStrokeState &,
                                         const XMatrix &) {}

void XNullDrawingContext::FillText(const XText &, const XMatrix &, const XColorSpace &,
                                   std::span<const double>, double) {}

void XNullDrawingContext::StrokeText(const XText &, const XStrokeState &, const XMatrix &,
                                     const XColorSpace &, std::span<const double>, double) {}

void XNullDrawingContext::ClipText(const XText &, const XMatrix &, int32_t) {}

void XNullDrawingContext::ClipStrokeText(const XText &, const XStrokeState &, const XMatrix &) {}

void XNullDrawingContext::IgnoreText(const XText &, const XMatrix &) {}

void XNullDrawingContext::FillShade(const XShade &, const XMatrix &, int32_t, double) {}

void XNullDrawingContext::FillImage(XImage &, const XMatrix &, int32_t, double) {}

void XNullDrawingContext::ClipImageMask(XImage &, const XRect &, const XMatrix &) {}

void XNullDrawingContext::BeginMask(const XRect &, bool, const XColorSpace *, std::span<const double>,
                                    int32_t) {}

void XNullDrawingContext::PopClip() {}

void XNullDrawingContext::FillImageMask(XImage &, const XMatrix &, const XColorSpace &,
                                        std::span<const double>, double) {}

void XNullDrawingContext::EndMask() {}

void XNullDrawingContext::BeginGroup(const XRect &, int32_t, int32_t, int32_t, double) {}

void XNullDrawingContext::EndGroup() {}

void XNullDrawingContext::BeginTile(const XRect &, const XRect &, const XMatrix &, const XMatrix &, int32_t,
                                    double, double, int32_t, int32_t) {}

void XNullDrawingContext::EndTile() {}

void XNullDrawingContext::SaveState() {}

void XNullDrawingContext::RestoreState() {}

void XNullDrawingContext::PopMask() {}

void *XNullDrawingContext::AddNamedDestination(const char *, size_t, int32_t, const XPoint &) {
    return nullptr;
}

void XNullDrawingContext::ConcatMatrix(const XMatrix &) {}

void XNullDrawingContext::SetMatrix(const XMatrix &) {}
