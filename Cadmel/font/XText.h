// Glyph run: positioned glyphs in one font, each with the glyph id that is drawn and the Unicode value
// that text extraction reads.
#pragma once

#include "geometry/XMatrix.h"
#include "geometry/XRect.h"

#include <cstdint>
#include <memory>

class XFont;

struct XTextItem {
    // Glyph origin in user space.
    double x, y;
    // Negative ids do not contribute to the bounds.
    int32_t glyph;
    int32_t unicode;
};

class XText {
public:
    // Gives the box of one glyph under a glyph-to-device matrix.
    using GlyphBoundsFunction = XRect (*)(XFont *font, int32_t glyph, const XMatrix &m);

    // The run takes over one reference to `font`; its owner releases that reference.
    XText(XFont *font, const XMatrix &textMatrix, const XMatrix &orientationMatrix, double fontSize,
          bool sideways);
    XText &operator=(const XText &) = delete;

    // Appends one glyph; throws kAllocationFailed when the items cannot be allocated.
    void AddGlyph(int32_t glyph, int32_t unicode, double x, double y);

    // Device bounds of the run under `ctm`, widened by 1; {0, 0, 0, 0} for an empty run. The first glyph
    // always counts, later ones only with a non-negative id.
    static XRect GetBounds(const XText &run, const XMatrix &ctm, GlyphBoundsFunction glyphBounds);

    // Debug dump of every item to standard output, each line preceded by `indent` spaces.
    static void Print(const XText &run, int indent);

    // Font-dependent operations, defined in XTextFont.cpp.
    static XRect GetBounds(const XText &run, const XMatrix &ctm);
    // A copy holding one more reference to the font; throws kAllocationFailed when it cannot be allocated.
    static std::unique_ptr<XText> Clone(const XText &run);

    const XTextItem *GetItems() const { return m_Items.get(); }
    int32_t GetCount() const { return m_Count; }
    int32_t GetCapacity() const { return m_Capacity; }

    XFont *m_Font;
    // Glyph space to user space; its translation is replaced by each glyph's position.
    XMatrix m_TextMatrix;
    // The text matrix's rotation without the size; identity for an upright run.
    XMatrix m_OrientationMatrix;
    // Em size of the run.
    double m_FontSize;
    // 1 for a sideways run.
    uint32_t m_Sideways;
    // 1 for an upright run whose pen moves leftwards, each glyph drawn to the left of the one before.
    uint32_t m_RightToLeft = 0;

private:
    // Copies everything but adds no font reference; the items get exactly the capacity in use.
    XText(const XText &run);

    std::unique_ptr<XTextItem[]> m_Items;
    int32_t m_Count = 0;
    int32_t m_Capacity = 0;
};
