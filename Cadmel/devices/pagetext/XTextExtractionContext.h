// Drawing device that collects page text: every glyph run becomes characters with boxes, grouped by
// position into spans, lines and blocks of an XTextPage; all other drawing is ignored.
#pragma once

#include "draw/XNullDrawingContext.h"
#include "geometry/XPoint.h"
#include "pagetext/XTextLine.h"

#include <cstdint>

class XFontLocks;
class XTextStyleList;
struct XTextPage;
struct XTextStyle;

class XTextExtractionContext final : public XNullDrawingContext {
public:
    // A device without styles or page, which ignores text too.
    XTextExtractionContext();
    // Neither `styles` nor `page` is owned; the page must outlive the device. With `locks`, FreeType is
    // called under its FreeType lock.
    XTextExtractionContext(XTextStyleList *styles, XTextPage *page, XFontLocks *locks);
    // Files the open line into the page.
    ~XTextExtractionContext() override;

    // Files the open span and line, then starts an empty line whose first span has `style`.
    void FlushLine(XTextStyle *style);
    // Adds a character to the open span, starting a new span when the style changes.
    void AddChar(XTextStyle *style, int32_t unicode, const XRect &box);
    // As AddChar, but the Latin ligatures U+FB00 to U+FB06 become their letters, each with an equal slice
    // of the box, and -1 (no character) adds nothing.
    void AddCharExpandingLigature(XTextStyle *style, int32_t unicode, const XRect &box);
    // Adds the run's characters, starting new lines and inserting spaces from the glyph positions.
    void ExtractText(const XText &run, const XMatrix &ctm, XTextStyle *style);

    void FillText(const XText &run, const XMatrix &ctm, const XColorSpace &colorSpace,
                  std::span<const double> color, double alpha) override;
    void StrokeText(const XText &run, const XStrokeState &stroke, const XMatrix &ctm,
                    const XColorSpace &colorSpace, std::span<const double> color, double alpha) override;
    void ClipText(const XText &run, const XMatrix &ctm, int32_t accumulate) override;
    void ClipStrokeText(const XText &run, const XStrokeState &stroke, const XMatrix &ctm) override;
    void IgnoreText(const XText &run, const XMatrix &ctm) override;

private:
    // Styles the run and extracts it.
    void Extract(const XText &run, const XMatrix &ctm);

    XTextStyleList *m_Styles = nullptr;
    XTextPage *m_Page = nullptr;
    XTextLine m_OpenLine;
    // Its style is the current style.
    XTextSpan m_OpenSpan;
    // Where the previous glyph's advance ended, in device space; (-1, -1) before the first glyph.
    XPoint m_Pen{-1, -1};
    // The last character added; a space at the start and after every line break.
    int32_t m_LastChar = 32;
    XFontLocks *m_Locks = nullptr;
};
