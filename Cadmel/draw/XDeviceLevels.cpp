#include "draw/XDeviceLevels.h"

#include "XAssert.h"

void XDeviceLevels::SaveState() {
    m_Device->SaveState();
    m_Levels.push_back(Level::State);
}

void XDeviceLevels::RestoreState() {
    Close(Level::State);
    m_Device->RestoreState();
}

void XDeviceLevels::ClipPath(const XPath &path, const XRect *scissor, bool evenOdd, const XMatrix &ctm) {
    m_Device->ClipPath(path, scissor, evenOdd, ctm);
    m_Levels.push_back(Level::Clip);
}

void XDeviceLevels::ClipStrokePath(const XPath &path, const XRect *scissor, const XStrokeState &stroke,
                                   const XMatrix &ctm) {
    m_Device->ClipStrokePath(path, scissor, stroke, ctm);
    m_Levels.push_back(Level::Clip);
}

void XDeviceLevels::ClipText(const XText &run, const XMatrix &ctm, TextClip part) {
    m_Device->ClipText(run, ctm, static_cast<int32_t>(part));
    m_Levels.push_back(Level::Clip);
}

void XDeviceLevels::PopClip() {
    Close(Level::Clip);
    m_Device->PopClip();
}

void XDeviceLevels::BeginMask(const XRect &bounds, bool luminosity, const XColorSpace *colorSpace,
                              std::span<const double> backdrop, XMaskKind kind) {
    m_Device->BeginMask(bounds, luminosity, colorSpace, backdrop, static_cast<int32_t>(kind));
    m_Levels.push_back(Level::MaskContent);
}

void XDeviceLevels::EndMask() {
    Close(Level::MaskContent);
    m_Levels.push_back(Level::Mask);
    m_Device->EndMask();
}

void XDeviceLevels::PopMask() {
    Close(Level::Mask);
    if (m_MaskEndsWithPopClip)
        m_Device->PopClip();
    else
        m_Device->PopMask();
}

void XDeviceLevels::BeginTile(const XRect &area, const XRect &view, const XMatrix &ctm,
                              const XMatrix &tileMatrix, XTileMode mode, double xStep, double yStep,
                              bool imageTile, bool stroke) {
    m_Device->BeginTile(area, view, ctm, tileMatrix, static_cast<int32_t>(mode), xStep, yStep,
                        imageTile ? 1 : 0, stroke ? 1 : 0);
    m_Levels.push_back(Level::Tile);
}

void XDeviceLevels::EndTile() {
    Close(Level::Tile);
    m_Device->EndTile();
}

void XDeviceLevels::FillPath(const XPath &path, bool evenOdd, const XMatrix &ctm,
                             const XColorSpace &colorSpace, std::span<const double> color, double alpha) {
    m_Device->FillPath(path, evenOdd, ctm, colorSpace, color, alpha);
}

void XDeviceLevels::StrokePath(const XPath &path, const XStrokeState &stroke, const XMatrix &ctm,
                               const XColorSpace &colorSpace, std::span<const double> color, double alpha) {
    m_Device->StrokePath(path, stroke, ctm, colorSpace, color, alpha);
}

void XDeviceLevels::FillText(const XText &run, const XMatrix &ctm, const XColorSpace &colorSpace,
                             std::span<const double> color, double alpha) {
    m_Device->FillText(run, ctm, colorSpace, color, alpha);
}

void XDeviceLevels::FillShade(const XShade &shade, const XMatrix &ctm, bool stroke, double alpha) {
    m_Device->FillShade(shade, ctm, stroke ? 1 : 0, alpha);
}

void XDeviceLevels::FillImage(XImage &image, const XMatrix &ctm, int32_t reserved, double alpha) {
    m_Device->FillImage(image, ctm, reserved, alpha);
}

void XDeviceLevels::SetMatrix(const XMatrix &m) {
    m_Device->SetMatrix(m);
}

void XDeviceLevels::AddNamedDestination(const char *name, size_t length, int32_t pageIndex,
                                        const XPoint &point) {
    m_Device->AddNamedDestination(name, length, pageIndex, point);
}

void XDeviceLevels::UnwindTo(size_t depth) {
    while (m_Levels.size() > depth) {
        switch (m_Levels.back()) {
        case Level::State:
            RestoreState();
            break;
        case Level::Clip:
            PopClip();
            break;
        case Level::MaskContent:
            EndMask();
            break;
        case Level::Mask:
            PopMask();
            break;
        case Level::Tile:
            EndTile();
            break;
        }
    }
}

void XDeviceLevels::Close(Level level) {
    XASSERT(!m_Levels.empty() && m_Levels.back() == level);
    m_Levels.pop_back();
}
