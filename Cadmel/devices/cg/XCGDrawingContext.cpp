#include "cg/XCGDrawingContext.h"

#include "cairo/XCairoSupport.h"
#include "cg/XCGContext.h"
#include "cg/XCGFont.h"
#include "cg/XCGLayer.h"
#include "cg/XCGPattern.h"
#include "font/XFont.h"
#include "font/XFreeTypeFace.h"
#include "geometry/XPath.h"
#include "geometry/XStrokeState.h"

#include <cstdio>

namespace {

constexpr size_t kLayerCapacity = 100;
constexpr size_t kInitialBuckets = 10;

// (x, y) to (x, height - y).
XMatrix FlipY(double height) {
    return XMatrix(1, 0, 0, -1, 0, height);
}

} // namespace

XCGDrawingContext::XCGDrawingContext(XCGContext *context)
    : m_Context(context), m_PageContext(context), m_Fonts(kInitialBuckets),
      m_Device(FlipY(context->Height())) {
    m_Layers.reserve(kLayerCapacity);
}

XCGDrawingContext::~XCGDrawingContext() {
    m_Layers.clear();
    for (auto &[font, cgFont] : m_Fonts) {
        cgFont.reset();
        font->Release();
    }
}

void XCGDrawingContext::SetPageSize(double, double height) {
    m_FlipHeight = height;
    m_Layers.clear();
    m_Context = m_PageContext;
    m_Device = FlipY(m_PageContext->Height());
}

bool XCGDrawingContext::ApplyMatrix(const XMatrix &m) {
    return ApplyMatrixFlippedAbout(m, m_FlipHeight);
}

bool XCGDrawingContext::ApplyMatrixFlippedAbout(const XMatrix &m, double height) {
    // Point, flipped about `height`, to the renderer's device space, to the context's space.
    return ReplaceCTM(XMatrix(XMatrix(XMatrix(FlipY(height), m), m_Device), m_BaseMatrix));
}

std::optional<double> XCGDrawingContext::ApplyPointsMatrix(const XMatrix &m) {
    // Where the flip height under `m` lies beyond cairo's range (content magnified far), the points are
    // flipped about their own origin instead.
    if (ApplyMatrix(m))
        return m_FlipHeight;
    if (ApplyMatrixFlippedAbout(m, 0))
        return 0.0;
    return std::nullopt;
}

bool XCGDrawingContext::ReplaceCTM(const XMatrix &ctm) {
    const XMatrix &current = m_Context->GetCTM();
    if (ctm == current)
        return true;
    return m_Context->ConcatCTM(XMatrix(ctm, XMatrix::Invert(current)));
}

void XCGDrawingContext::SetMatrixScaled(const XMatrix &m) {
    constexpr double kPointsPerUnit = 72.0 / 96.0;
    ReplaceCTM(XMatrix(XMatrix(m, XMatrix::Scale(kPointsPerUnit, kPointsPerUnit)), m_BaseMatrix));
}

void XCGDrawingContext::SetMatrix(const XMatrix &m) {
    ApplyMatrix(m);
}

void XCGDrawingContext::ConcatMatrix(const XMatrix &m) {
    // `m` concatenated in page space: flipped in and out again.
    m_Context->ConcatCTM(XMatrix(XMatrix(FlipY(m_FlipHeight), m), FlipY(m_FlipHeight)));
}

void XCGDrawingContext::SaveState() {
    ++m_SaveCount;
    std::printf("save count %d \n", m_SaveCount);
    m_Context->SaveGState();
}

void XCGDrawingContext::RestoreState() {
    std::printf("Actual count %d \n", m_SaveCount);
    --m_SaveCount;
    m_Context->RestoreGState();
}

void XCGDrawingContext::PopClip() {
    // Closes the SaveState of the clip operation.
    --m_SaveCount;
    m_Context->RestoreGState();
}

void XCGDrawingContext::AppendPath(const XPath &path, int32_t drawMode, bool keep) {
    AppendPathFlippedAbout(path, drawMode, keep, m_FlipHeight);
}

void XCGDrawingContext::AppendPathFlippedAbout(const XPath &path, int32_t drawMode, bool keep, double h) {
    m_Context->BeginPath();
    const XPathItem *items = path.GetItems();
    const int32_t length = path.GetLength();
    for (int32_t i = 0; i < length;) {
        const int32_t command = items[i].command;
        const int32_t coords = command == XPath::kCurveTo ? 6 : command == XPath::kClosePath ? 0 : 2;
        if (command < XPath::kMoveTo || command > XPath::kClosePath || length - i - 1 < coords) {
            m_Context->BeginPath();
            break;
        }
        const XPathItem *c = items + i + 1;
        switch (command) {
        case XPath::kMoveTo:
            m_Context->MoveToPoint(c[0].coord, h - c[1].coord);
            break;
        case XPath::kLineTo:
            m_Context->AddLineToPoint(c[0].coord, h - c[1].coord);
            break;
        case XPath::kCurveTo:
            m_Context->AddCurveToPoint(c[0].coord, h - c[1].coord, c[2].coord, h - c[3].coord, c[4].coord,
                                       h - c[5].coord);
            break;
        default:
            m_Context->ClosePath();
            break;
        }
        i += 1 + coords;
    }
    if (!keep)
        m_Context->DrawPath(static_cast<XCGPathDrawingMode>(drawMode));
}

void XCGDrawingContext::SetColor(const XColorSpace &colorSpace, std::span<const double> color, bool stroke,
                                 double alpha) {
    double rgb[3];
    ToDeviceRGB(&colorSpace, color, rgb);
    if (stroke)
        m_Context->SetStrokeColor(rgb[0], rgb[1], rgb[2], alpha);
    else
        m_Context->SetFillColor(rgb[0], rgb[1], rgb[2], alpha);
}

void XCGDrawingContext::SetStrokeStyle(const XMatrix &ctm, const XStrokeState &stroke) {
    m_Context->SetLineWidth(DeviceStrokeWidth(stroke.m_LineWidth, ctm));
    if (stroke.m_DashCount > 0 && stroke.m_DashArray)
        m_Context->SetLineDash(
            stroke.m_DashPhase,
            std::span<const double>(stroke.m_DashArray.get(), static_cast<size_t>(stroke.m_DashCount)));
    else
        m_Context->SetLineDash(0, {});
    switch (stroke.m_EndCap) {
    case XStrokeState::kCapRound:
        m_Context->SetLineCap(XCGLineCap::Round);
        break;
    case XStrokeState::kCapSquare:
        m_Context->SetLineCap(XCGLineCap::Square);
        break;
    default:
        m_Context->SetLineCap(XCGLineCap::Butt);
        break;
    }
    switch (stroke.m_LineJoin) {
    case XStrokeState::kJoinRound:
        m_Context->SetLineJoin(XCGLineJoin::Round);
        break;
    case XStrokeState::kJoinBevel:
        m_Context->SetLineJoin(XCGLineJoin::Bevel);
        break;
    default:
        m_Context->SetLineJoin(XCGLineJoin::Miter);
        m_Context->SetMiterLimit(stroke.m_MiterLimit);
        break;
    }
}

std::shared_ptr<XCGFont> XCGDrawingContext::GetFont(XFont *font) {
    if (!font)
        return nullptr;
    if (const auto found = m_Fonts.find(font); found != m_Fonts.end())
        return found->second;
    std::shared_ptr<XCGFont> made = XCGFont::Create(font->NewFace(), font->CanEmbed());
    // The font stays alive while it is cached, so that its address cannot name another font.
    font->Retain();
    m_Fonts.emplace(font, made);
    return made;
}

void XCGDrawingContext::FillPath(const XPath &path, bool evenOdd, const XMatrix &ctm,
                                 const XColorSpace &colorSpace, std::span<const double> color, double alpha) {
    const std::optional<double> flip = ApplyPointsMatrix(ctm);
    if (!flip)
        return;
    SetColor(colorSpace, color, false, alpha);
    AppendPathFlippedAbout(path, evenOdd ? 1 : 0, false, *flip);
}

void XCGDrawingContext::StrokePath(const XPath &path, const XStrokeState &stroke, const XMatrix &ctm,
                                   const XColorSpace &colorSpace, std::span<const double> color,
                                   double alpha) {
    const std::optional<double> flip = ApplyPointsMatrix(ctm);
    if (!flip)
        return;
    SetColor(colorSpace, color, true, alpha);
    SetStrokeStyle(ctm, stroke);
    AppendPathFlippedAbout(path, 2, false, *flip);
}

void XCGDrawingContext::ClipPath(const XPath &path, const XRect *, bool evenOdd, const XMatrix &ctm) {
    SaveState();
    if (const std::optional<double> flip = ApplyPointsMatrix(ctm))
        AppendPathFlippedAbout(path, 0, true, *flip);
    else
        m_Context->BeginPath();
    if (evenOdd)
        m_Context->EOClip();
    else
        m_Context->Clip();
}

void XCGDrawingContext::ClipStrokePath(const XPath &path, const XRect *, const XStrokeState &stroke,
                                       const XMatrix &ctm) {
    SaveState();
    const std::optional<double> flip = ApplyPointsMatrix(ctm);
    if (!flip) {
        m_Context->BeginPath();
        m_Context->Clip();
        return;
    }
    AppendPathFlippedAbout(path, 0, true, *flip);
    SetStrokeStyle(ctm, stroke);
    m_Context->ReplacePathWithStrokedPath();
    m_Context->Clip();
}

void XCGDrawingContext::ClipImageMask(XImage &, const XRect &, const XMatrix &) {
    SaveState();
}

void XCGDrawingContext::FillImageMask(XImage &, const XMatrix &, const XColorSpace &, std::span<const double>,
                                      double) {}

void XCGDrawingContext::BeginGroup(const XRect &, int32_t, int32_t, int32_t, double) {}

void XCGDrawingContext::EndGroup() {}

void *XCGDrawingContext::AddNamedDestination(const char *, size_t, int32_t, const XPoint &) {
    return nullptr;
}
