/*
 * Forwards drawing calls to the device and keeps a stack of the levels it has opened: saved
 * states, clips, masks and tiles. Each opening call pushes its level after the device call. Each
 * closing call first checks that its level is on top, then pops it and calls the device. Drawing
 * calls pass straight through and leave the stack alone. UnwindTo closes whatever is open above a
 * given depth, in the reverse order of opening.
 */
#include "render/XPSDeviceLevels.h"

#include "XAssert.h"

void XPSDeviceLevels::SaveState() {
    m_Device->SaveState();
    m_Levels.push_back(Level::State);
}

void XPSDeviceLevels::RestoreState() {
    // The level is closed before the device call, so a mismatched stack trips the assertion before
    // the device state changes.
    Close(Level::State);
    m_Device->RestoreState();
}

void XPSDeviceLevels::ClipPath(const XPath &path, const XRect *scissor, bool evenOdd, const XMatrix &ctm) {
    m_Device->ClipPath(path, scissor, evenOdd, ctm);
    m_Levels.push_back(Level::Clip);
}

void XPSDeviceLevels::ClipStrokePath(const XPath &path, const XRect *scissor, const XStrokeState &stroke,
                                     const XMatrix &ctm) {
    m_Device->ClipStrokePath(path, scissor, stroke, ctm);
    m_Levels.push_back(Level::Clip);
}

void XPSDeviceLevels::ClipText(const XText &run, const XMatrix &ctm, int32_t accumulate) {
    m_Device->ClipText(run, ctm, accumulate);
    m_Levels.push_back(Level::Clip);
}

void XPSDeviceLevels::PopClip() {
    Close(Level::Clip);
    m_Device->PopClip();
}

void XPSDeviceLevels::BeginMask(const XRect &bounds, bool luminosity, const XColorSpace *colorSpace,
                                std::span<const double> backdrop, int32_t kind) {
    m_Device->BeginMask(bounds, luminosity, colorSpace, backdrop, kind);
    m_Levels.push_back(Level::MaskContent);
}

void XPSDeviceLevels::EndMask() {
    // A mask takes two levels in turn: MaskContent while its content is drawn, then Mask while it
    // applies to later drawing, until PopMask.
    Close(Level::MaskContent);
    m_Levels.push_back(Level::Mask);
    m_Device->EndMask();
}

void XPSDeviceLevels::PopMask() {
    Close(Level::Mask);
    m_Device->PopMask();
}

void XPSDeviceLevels::BeginTile(const XRect &area, const XRect &view, const XMatrix &ctm,
                                const XMatrix &tileMatrix, int32_t mode, double xStep, double yStep,
                                int32_t imageTile, int32_t stroke) {
    m_Device->BeginTile(area, view, ctm, tileMatrix, mode, xStep, yStep, imageTile, stroke);
    m_Levels.push_back(Level::Tile);
}

void XPSDeviceLevels::EndTile() {
    Close(Level::Tile);
    m_Device->EndTile();
}

void XPSDeviceLevels::FillPath(const XPath &path, bool evenOdd, const XMatrix &ctm,
                               const XColorSpace &colorSpace, std::span<const double> color, double alpha) {
    m_Device->FillPath(path, evenOdd, ctm, colorSpace, color, alpha);
}

void XPSDeviceLevels::StrokePath(const XPath &path, const XStrokeState &stroke, const XMatrix &ctm,
                                 const XColorSpace &colorSpace, std::span<const double> color, double alpha) {
    m_Device->StrokePath(path, stroke, ctm, colorSpace, color, alpha);
}

void XPSDeviceLevels::FillText(const XText &run, const XMatrix &ctm, const XColorSpace &colorSpace,
                               std::span<const double> color, double alpha) {
    m_Device->FillText(run, ctm, colorSpace, color, alpha);
}

void XPSDeviceLevels::FillShade(const XShade &shade, const XMatrix &ctm, int32_t stroke, double alpha) {
    m_Device->FillShade(shade, ctm, stroke, alpha);
}

void XPSDeviceLevels::FillImage(XImage &image, const XMatrix &ctm, int32_t reserved, double alpha) {
    m_Device->FillImage(image, ctm, reserved, alpha);
}

void XPSDeviceLevels::SetMatrix(const XMatrix &m) {
    m_Device->SetMatrix(m);
}

void XPSDeviceLevels::AddNamedDestination(const char *name, size_t length, int32_t pageIndex,
                                          const XPoint &point) {
    m_Device->AddNamedDestination(name, length, pageIndex, point);
}

void XPSDeviceLevels::UnwindTo(size_t depth) {
    // EndMask swaps MaskContent for Mask without shrinking the stack, so the next pass pops it.
    // For example, levels [State, Clip, MaskContent] unwound to depth 1 run EndMask, PopMask and
    // then PopClip, leaving [State].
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

void XPSDeviceLevels::Close(Level level) {
    // Opens and closes must nest. Closing a level that is not the innermost open one is caught
    // only by this assertion.
    XASSERT(!m_Levels.empty() && m_Levels.back() == level);
    m_Levels.pop_back();
}
