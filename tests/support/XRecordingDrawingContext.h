// Drawing device for tests: logs every operation as one line of text with its arguments rounded, so that
// renderer tests can compare operation logs and check their nesting. Tests derive from it to add to a line
// or to act on a call.
#pragma once

#include "XDrawingBalanceChecker.h"
#include "draw/XDrawingContext.h"

#include <string>
#include <vector>

// Line format: the operation's name, then its arguments as key=value in call order, the path or glyph run
// last. Numbers are rounded to kDecimals decimals and written without trailing zeros ("-0" becomes "0");
// matrices are [a b c d e f], rectangles [x1 y1 x2 y2], colour values and lists [v1 v2 ...]. A colour
// space is its name, "ICCBased" or "kind<n>" when it has none, "none" when null. Paths are "M x y", "L x y",
// "C x1 y1 x2 y2 x3 y3" and "Z"; glyphs are "id:U+XXXX@x,y". A shade shows its type, matrix, stop count
// and, when it has stops, its first and last stop (offset, components, alpha); images show only the other
// arguments of their calls.
class XRecordingDrawingContext : public XDrawingContext {
public:
    static constexpr int kDecimals = 3;

    void ClipPath(const XPath &path, const XRect *scissor, bool evenOdd, const XMatrix &ctm) override;
    void FillPath(const XPath &path, bool evenOdd, const XMatrix &ctm, const XColorSpace &colorSpace,
                  std::span<const double> color, double alpha) override;
    void StrokePath(const XPath &path, const XStrokeState &stroke, const XMatrix &ctm,
                    const XColorSpace &colorSpace, std::span<const double> color, double alpha) override;
    void ClipStrokePath(const XPath &path, const XRect *scissor, const XStrokeState &stroke,
                        const XMatrix &ctm) override;
    void FillText(const XText &run, const XMatrix &ctm, const XColorSpace &colorSpace,
                  std::span<const double> color, double alpha) override;
    void StrokeText(const XText &run, const XStrokeState &stroke, const XMatrix &ctm,
                    const XColorSpace &colorSpace, std::span<const double> color, double alpha) override;
    void ClipText(const XText &run, const XMatrix &ctm, int32_t accumulate) override;
    void ClipStrokeText(const XText &run, const XStrokeState &stroke, const XMatrix &ctm) override;
    void IgnoreText(const XText &run, const XMatrix &ctm) override;
    void FillShade(const XShade &shade, const XMatrix &ctm, int32_t stroke, double alpha) override;
    void FillImage(XImage &image, const XMatrix &ctm, int32_t reserved, double alpha) override;
    void ClipImageMask(XImage &image, const XRect &scissor, const XMatrix &ctm) override;
    void BeginMask(const XRect &bounds, bool luminosity, const XColorSpace *colorSpace,
                   std::span<const double> backdrop, int32_t kind) override;
    void PopClip() override;
    void FillImageMask(XImage &image, const XMatrix &ctm, const XColorSpace &colorSpace,
                       std::span<const double> color, double alpha) override;
    void EndMask() override;
    void BeginGroup(const XRect &bounds, int32_t reserved1, int32_t reserved2, int32_t blendMode,
                    double alpha) override;
    void EndGroup() override;
    void BeginTile(const XRect &area, const XRect &view, const XMatrix &ctm, const XMatrix &tileMatrix,
                   int32_t mode, double xStep, double yStep, int32_t imageTile, int32_t stroke) override;
    void EndTile() override;
    void SaveState() override;
    void RestoreState() override;
    void PopMask() override;
    // Logs the name with bytes outside printable ASCII, '"' and '\' escaped as \xNN; returns null.
    void *AddNamedDestination(const char *name, size_t length, int32_t pageIndex,
                              const XPoint &point) override;
    void ConcatMatrix(const XMatrix &m) override;
    void SetMatrix(const XMatrix &m) override;

    // Adds the line "PageEnd", where CheckBalance requires every level to be closed.
    void MarkPageEnd();
    void Clear() { m_Log.clear(); }

    const std::vector<std::string> &GetLog() const { return m_Log; }
    // Every line followed by '\n'.
    std::string GetJoinedLog() const;
    XDrawingBalance
    CheckBalance(XDrawingBalanceChecker::MaskEnd maskEnd = XDrawingBalanceChecker::MaskEnd::PopMask) const;

    // The number as it appears in the log.
    static std::string FormatNumber(double value);

private:
    std::vector<std::string> m_Log;
};
