
/*
 * Lays out a Glyphs element as an XText run and measures it. BuildXPSGlyphRun walks the
 * UnicodeString and the Indices string together, cluster by cluster. Each glyph's index and
 * advance come from Indices where given, else from the font's character map and FreeType's
 * unhinted advances, and the glyph sits at the pen position moved by its offsets.
 * GetXPSGlyphAdvance measures at one pixel per em under the font lock. The area and bounds
 * functions give line-height boxes or ink bounds, turning glyph space y up unless the text matrix
 * is already flipped.
 */
#include "font/XFont.h"
#include "font/XFontLocks.h"
#include "geometry/XRect.h"
#include "render/XPSRenderInternal.h"
#include "text/UTF8.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

// One pixel per em: 1 point (64/64) at 72 dots per inch.
constexpr FT_F26Dot6 kOnePoint = 64;
constexpr FT_UInt kResolution = 72;
constexpr FT_Int32 kAdvanceLoadFlags = FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP | FT_LOAD_IGNORE_TRANSFORM;
// FreeType's linear advances are 16.16 fixed point, so at one pixel per em dividing by this gives
// em.
constexpr double kFixed16 = 65536.0;

// Indices units are hundredths of an em, scaled with the single-precision factor.
constexpr double kIndicesUnit = double(0.01f);

// The code point given to a cluster's glyphs once the UnicodeString has run out.
constexpr int32_t kReplacementCodePoint = '?';

// The text still to be read: the UnicodeString from its current code point on.
class CodePoints {
public:
    explicit CodePoints(const char *text) : m_Text(text ? text : "") {
        // A leading "{}" escapes the rest of the string and is not itself text.
        if (m_Text.starts_with("{}"))
            m_Text.remove_prefix(2);
    }
    bool Remain() const { return !m_Text.empty(); }
    // The size in bytes, used only in an upper bound on the number of glyphs.
    size_t Size() const { return m_Text.size(); }
    int32_t Next() {
        int rune = 0;
        m_Text.remove_prefix(size_t(UTF8ToRune(&rune, m_Text)));
        return rune;
    }

private:
    std::string_view m_Text;
};

// Turns glyph space upside down: the unflipped text matrix maps a glyph space that runs y down, as cairo's
// does, while FreeType measures glyphs y up.
constexpr XMatrix kFlipGlyphSpace = XMatrix::Scale(1, -1);

XRect UnflippedGlyphBounds(XFont *font, int32_t glyph, const XMatrix &m) {
    return font->GetGlyphBounds(glyph, XMatrix(kFlipGlyphSpace, m));
}

// Glyph space with y up, in em, to device space for the glyph at `item`.
XMatrix GlyphToDevice(const XText &run, const XTextItem &item, const XMatrix &ctm, bool flippedMatrix) {
    XMatrix glyph = flippedMatrix ? run.m_TextMatrix : XMatrix(kFlipGlyphSpace, run.m_TextMatrix);
    glyph.e = item.x;
    glyph.f = item.y;
    return XMatrix(glyph, ctm);
}

} // namespace

XPSGlyphMetrics GetXPSGlyphAdvance(const XFont &font, int32_t glyph) {
    XPSGlyphMetrics metrics;
    const FT_Face face = font.Face();
    if (!face)
        return metrics;
    if (face->units_per_EM != 0)
        metrics.ascender = face->ascender / double(face->units_per_EM);
    // The ascender is given even for a missing glyph (-1), whose advances stay 0.
    if (glyph < 0)
        return metrics;
    // Setting the face's char size changes shared face state, so it and the glyph loads happen
    // under the FreeType lock.
    XFontLocks::Hold hold(*font.Locks(), XFontLocks::kFreeTypeLock);
    if (FT_Set_Char_Size(face, kOnePoint, kOnePoint, kResolution, kResolution) != 0)
        return metrics;
    if (FT_Load_Glyph(face, FT_UInt(glyph), kAdvanceLoadFlags) == 0)
        metrics.horizontal = double(face->glyph->linearHoriAdvance) / kFixed16;
    if (FT_Load_Glyph(face, FT_UInt(glyph), kAdvanceLoadFlags | FT_LOAD_VERTICAL_LAYOUT) == 0)
        metrics.vertical = double(face->glyph->linearVertAdvance) / kFixed16;
    return metrics;
}

XRect GetXPSGlyphRunBounds(const XText &run, const XMatrix &ctm, bool flippedMatrix) {
    return flippedMatrix ? XText::GetBounds(run, ctm) : XText::GetBounds(run, ctm, UnflippedGlyphBounds);
}

XRect GetXPSGlyphRunArea(const XText &run, const XMatrix &ctm, bool flippedMatrix) {
    const FT_Face face = run.m_Font ? run.m_Font->Face() : nullptr;
    // Without usable vertical metrics the ink bounds are used instead.
    if (!face || face->units_per_EM == 0 || face->ascender <= face->descender)
        return GetXPSGlyphRunBounds(run, ctm, flippedMatrix);
    const double ascender = face->ascender / double(face->units_per_EM);
    const double descender = face->descender / double(face->units_per_EM);
    XRect area;
    bool any = false;
    for (int32_t i = 0; i < run.GetCount(); ++i) {
        const XTextItem &item = run.GetItems()[i];
        if (item.glyph < 0)
            continue;
        const double advance = GetXPSGlyphAdvance(*run.m_Font, item.glyph).horizontal;
        // Each glyph's box spans 0 to its advance across and descender to ascender upward, in em.
        // For example, 2048 units per em with ascender 1638 and descender -410 gives 0.8 and -0.2.
        const XRect box = XRect::Transform(GlyphToDevice(run, item, ctm, flippedMatrix),
                                           XRect{0, descender, advance, ascender});
        area = any ? XRect{std::min(area.x1, box.x1), std::min(area.y1, box.y1), std::max(area.x2, box.x2),
                           std::max(area.y2, box.y2)}
                   : box;
        any = true;
    }
    if (!any)
        return GetXPSGlyphRunBounds(run, ctm, flippedMatrix);
    // Grows the union by one unit on each side.
    return XRect::Adjust(area, -1, -1, 1, 1);
}

void XPSGlyphRunDeleter::operator()(XText *run) const {
    // The font is read before the run is deleted, then released to balance the Retain in
    // BuildXPSGlyphRun.
    XFont *font = run->m_Font;
    delete run;
    if (font)
        font->Release();
}

XPSGlyphRun BuildXPSGlyphRun(XFont &font, bool sideways, int64_t bidiLevel, const char *indices,
                             double emSize, double originX, double originY, const char *unicodeString,
                             bool flippedMatrix) {
    XMatrix textMatrix(emSize, 0, 0, emSize, 0, 0);
    XMatrix orientation;
    if (sideways)
        orientation = XMatrix::Rotate(-90);
    // With a flipped matrix, the y negation goes into the text matrix itself. Otherwise sideways
    // text gets the -90 degree orientation appended.
    if (flippedMatrix)
        textMatrix = sideways ? XMatrix(XMatrix::Scale(-emSize, emSize), XMatrix::Rotate(90))
                              : XMatrix::Scale(emSize, -emSize);
    else if (sideways)
        textMatrix = XMatrix(textMatrix, orientation);
    auto text = std::make_unique<XText>(&font, textMatrix, orientation, emSize, sideways);
    font.Retain();
    XPSGlyphRun run(text.release());

    CodePoints codePoints(unicodeString);
    const char *p = indices ? indices : "";
    bool readingIndices = *p != '\0';
    // Caps the run's length, so a cluster claiming a huge glyph count, such as "(1:2147483647)",
    // ends the run once the cap is reached.
    const size_t maxGlyphs = std::strlen(p) + codePoints.Size() + 1;
    const bool rightToLeft = (bidiLevel & 1) != 0;
    run->m_RightToLeft = rightToLeft && !sideways ? 1 : 0;
    const double unit = kIndicesUnit * emSize;
    double pen = originX;

    // Indices and code points are read in step. Once Indices stops, each remaining code point
    // forms a cluster of one glyph from the character map.
    while (codePoints.Remain() || readingIndices) {
        XPSGlyphCluster cluster;
        if (readingIndices)
            p = ParseIndicesCluster(p, cluster);
        int32_t codePoint = kReplacementCodePoint;
        // A cluster of several code units reads them all and keeps the last as its glyphs' code
        // point; with none left the code point stays '?'.
        for (int32_t i = 0; i < cluster.codeUnits && codePoints.Remain(); ++i)
            codePoint = codePoints.Next();

        for (int32_t i = 0; i < cluster.glyphs; ++i) {
            if (size_t(run->GetCount()) >= maxGlyphs)
                return run;
            const char *entry = p;
            int32_t glyph = -1;
            if (readingIndices)
                p = ParseIndicesNumber(p, glyph);
            // No index was read here, or there is no Indices at all, so the glyph comes from the
            // character map.
            if (p == entry)
                glyph = LookupXPSGlyphIndex(font, codePoint);
            const XPSGlyphMetrics metrics = GetXPSGlyphAdvance(font, glyph);

            XPSGlyphPlacement placement;
            // The default advance comes from the font in hundredths of an em: vertical for
            // sideways text, negated for right-to-left. An advance in Indices replaces it.
            placement.advance = sideways      ? metrics.vertical * 100
                                : rightToLeft ? -metrics.horizontal * 100
                                              : metrics.horizontal * 100;
            if (readingIndices)
                p = ParseIndicesAdvance(p, rightToLeft, placement);
            if (rightToLeft)
                placement.u = -100 * metrics.horizontal - placement.u;

            double x = pen + placement.u * unit;
            // v runs upward, so it is subtracted from y.
            double y = originY - placement.v * unit;
            if (sideways) {
                // Sideways glyphs move right by the ascender and down by half their horizontal
                // advance, both scaled to page units by emSize.
                x += metrics.ascender * emSize;
                y += 0.5 * metrics.horizontal * emSize;
            }
            run->AddGlyph(glyph, codePoint, x, y);
            pen += placement.advance * unit;

            // Reading ends at the end of the text or at anything no form of the syntax reads.
            if (readingIndices && (*p == '\0' || p == entry))
                readingIndices = false;
        }
    }
    return run;
}
