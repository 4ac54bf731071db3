/*
 * Turns every glyph run the device receives into characters with device-space boxes. ExtractText
 * places each glyph using the run's font matrix and the CTM, and measures its advance with
 * FreeType. It then compares where the glyph starts with m_Pen, where the previous glyph ended, to
 * choose between continuing, inserting a space or starting a new line. Characters pass through
 * AddCharExpandingLigature and AddChar into m_OpenSpan, which joins m_OpenLine on a style change;
 * the line goes to the page on FlushLine or in the destructor. The pen, last character, open span
 * and open line persist between runs, so successive runs can continue one line.
 */
#include "pagetext/XTextExtractionContext.h"

#include "XException.h"
#include "font/XFont.h"
#include "font/XFontLocks.h"
#include "font/XText.h"
#include "pagetext/XTextPage.h"
#include "pagetext/XTextStyleList.h"

#include <ft2build.h>
#include FT_ADVANCES_H

#include <cmath>
#include <optional>

namespace {

// FreeType load flags for advances in ems: no hinting, no bitmaps, no face transform.
constexpr FT_Int32 kAdvanceLoadFlags = FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP | FT_LOAD_IGNORE_TRANSFORM;

// Holds the FreeType lock of `locks` for a scope, when there is a lock record.
class FreeTypeHold {
public:
    explicit FreeTypeHold(XFontLocks *locks) {
        if (locks)
            m_Hold.emplace(*locks, XFontLocks::kFreeTypeLock);
    }

private:
    // Stays empty when the device was given no lock record, so FreeType is then called without
    // locking.
    std::optional<XFontLocks::Hold> m_Hold;
};

} // namespace

XTextExtractionContext::XTextExtractionContext() = default;

XTextExtractionContext::XTextExtractionContext(XTextStyleList *styles, XTextPage *page, XFontLocks *locks)
    : m_Styles(styles), m_Page(page), m_Locks(locks) {}

XTextExtractionContext::~XTextExtractionContext() {
    try {
        // The open span is filed even when it is empty: AppendSpan drops empty spans and
        // AppendLine drops lines without spans, so a device that saw no text adds nothing to the
        // page.
        m_OpenLine.AppendSpan(std::move(m_OpenSpan));
        if (m_Page)
            m_Page->AppendLine(std::move(m_OpenLine));
    } catch (const XException &) {
        // Out of memory: the last line is lost.
    }
}

void XTextExtractionContext::FlushLine(XTextStyle *style) {
    m_OpenLine.AppendSpan(std::move(m_OpenSpan));
    if (m_Page)
        m_Page->AppendLine(std::move(m_OpenLine));
    // The moved-from line and span are reset explicitly, so the next characters never land in
    // whatever state the moves left behind.
    m_OpenLine = XTextLine{};
    m_OpenSpan = XTextSpan(style);
}

void XTextExtractionContext::AddChar(XTextStyle *style, int32_t unicode, const XRect &box) {
    // The span that exists before any character has no style; it adopts the first style instead of
    // being filed as an empty span.
    if (!m_OpenSpan.style) {
        m_OpenSpan.style = style;
    } else if (m_OpenSpan.style != style) {
        m_OpenLine.AppendSpan(std::move(m_OpenSpan));
        m_OpenSpan = XTextSpan(style);
    }
    m_OpenSpan.AppendChar(unicode, box);
}

void XTextExtractionContext::AddCharExpandingLigature(XTextStyle *style, int32_t unicode, const XRect &box) {
    const char *letters = nullptr;
    switch (unicode) {
    case -1:
        return;
    case 0xFB00:
        letters = "ff";
        break;
    case 0xFB01:
        letters = "fi";
        break;
    case 0xFB02:
        letters = "fl";
        break;
    case 0xFB03:
        letters = "ffi";
        break;
    case 0xFB04:
        letters = "ffl";
        break;
    case 0xFB05:
    case 0xFB06:
        letters = "st";
        break;
    default:
        AddChar(style, unicode, box);
        return;
    }
    // Each letter gets the i-th of n slices of the box; for example U+FB03 becomes f, f and i,
    // each one third of the box width.
    const int n = static_cast<int>(std::char_traits<char>::length(letters));
    for (int i = 0; i < n; ++i)
        AddChar(style, letters[i], XRect::SplitHorizontally(box, i, n));
}

void XTextExtractionContext::ExtractText(const XText &run, const XMatrix &ctm, XTextStyle *style) {
    const int32_t count = run.GetCount();
    if (count == 0)
        return;
    const XTextItem *items = run.GetItems();
    const double s = run.m_FontSize;
    // Scales glyph space by the font size and flips y; each glyph's matrix adds its position as
    // the translation.
    const XMatrix fontMatrix(s, 0, 0, -s, 0, 0);
    const XPoint direction = run.m_Sideways ? XPoint(0, 1) : XPoint(1, 0);

    const FT_Face face = run.m_Font ? run.m_Font->Face() : nullptr;
    double ascender = 1;
    double descender = 0;
    if (face) {
        FreeTypeHold hold(m_Locks);
        // One point at 72 dpi is one pixel per em, so FT_Get_Advance below returns the unhinted
        // advance in 16.16 ems.
        FT_Set_Char_Size(face, 64, 64, 72, 72);
        // Ascender and descender are in ems; without a face, or with zero units per em, the box
        // runs from 0 to 1 em.
        if (face->units_per_EM > 0) {
            ascender = static_cast<double>(face->ascender) / face->units_per_EM;
            descender = static_cast<double>(face->descender) / face->units_per_EM;
        }
    }

    const XMatrix deviceFont = XMatrix::Concat(fontMatrix, ctm);
    const XPoint advanceDirection = XPoint::TransformVector(deviceFont, direction);
    const double directionLength = std::hypot(advanceDirection.x, advanceDirection.y);
    const XPoint unit = directionLength > 0 ? XPoint(advanceDirection.x / directionLength,
                                                     advanceDirection.y / directionLength)
                                            : XPoint(0, 0);
    // The square root of the determinant's magnitude is the font's device size. With size 12 and
    // an identity CTM it is 12, which gives lineJump 10.8, lineOffset 6, smallestSpace 2.4 and
    // largestSpace 180.
    const double size = std::sqrt(std::fabs(deviceFont.a * deviceFont.d - deviceFont.b * deviceFont.c));
    const double lineJump = static_cast<double>(0.9f) * size;
    const double lineOffset = 0.5 * size;
    const double smallestSpace = static_cast<double>(0.2f) * size;
    const double largestSpace = 15 * size;

    // A right-to-left run's pen moves leftwards with each glyph's advance: a glyph continues the text where
    // its right edge meets the pen, and leaves the pen at its left edge, its origin.
    const bool rightToLeft = run.m_RightToLeft != 0 && !run.m_Sideways;

    // The advance persists between glyphs: with no face, a negative glyph or a failed FreeType
    // call, the previous glyph's advance is reused, and 0 before any was measured.
    double advance = 0;
    for (int32_t i = 0; i < count;) {
        const XTextItem &item = items[i];
        XMatrix glyphMatrix = fontMatrix;
        glyphMatrix.e = item.x;
        glyphMatrix.f = item.y;
        const XMatrix m = XMatrix::Concat(glyphMatrix, ctm);
        const XPoint origin(m.e, m.f);

        if (face && item.glyph >= 0) {
            FreeTypeHold hold(m_Locks);
            FT_Fixed value = 0;
            if (FT_Get_Advance(face, static_cast<FT_UInt>(item.glyph), kAdvanceLoadFlags, &value) == 0)
                advance = static_cast<double>(value) * (1.0 / 65536);
        }
        // advanceDirection is already scaled by the font size and CTM, so one em of advance moves
        // the pen by that vector.
        const XPoint end(origin.x + advanceDirection.x * advance, origin.y + advanceDirection.y * advance);
        const XPoint start = rightToLeft ? end : origin;

        XPoint delta(0, 0);
        // Before the first glyph the pen is (-1, -1), so delta stays zero and the first glyph
        // never breaks a line or gets a space.
        if (!(m_Pen.x == -1 && m_Pen.y == -1))
            delta = XPoint(m_Pen.x - start.x, m_Pen.y - start.y);
        const double distance = std::hypot(delta.x, delta.y);
        if (distance > 0) {
            // The cosine between the pen gap and the text direction; above 0.95 in magnitude, the
            // gap lies along the baseline in either direction.
            const double dot = (delta.x * unit.x + delta.y * unit.y) / distance;
            // Distance from the previous glyph's baseline.
            const double offBaseline = std::fabs(unit.x * delta.y - unit.y * delta.x);
            // A new line needs both a long jump and a move off the baseline; at size 12, a gap of
            // 15 that is 8 off the baseline breaks the line.
            if (distance > lineJump && offBaseline > lineOffset) {
                FlushLine(style);
                m_LastChar = 32;
            } else if (std::fabs(dot) > static_cast<double>(0.95f) && smallestSpace < distance &&
                       distance < largestSpace) {
                // Only one space is inserted in a row. Its box is 0.2 em wide, before the glyph's
                // origin, or past its advance when right to left.
                if (m_LastChar != 32) {
                    const double spaceWidth = static_cast<double>(0.2f);
                    const XRect spaceBox = rightToLeft
                                               ? XRect{advance, descender, advance + spaceWidth, ascender}
                                               : XRect{-spaceWidth, descender, 0, ascender};
                    AddCharExpandingLigature(style, 32, XRect::Transform(m, spaceBox));
                    m_LastChar = 32;
                }
            } else if (distance > lineJump) {
                FlushLine(style);
                m_LastChar = 32;
            }
        }

        const XRect box = XRect::Transform(m, XRect{0, descender, advance, ascender});
        // The pen is left where the next glyph should start in order to continue this text.
        m_Pen = rightToLeft ? origin : end;

        // Items with a negative glyph that follow a glyph are further characters of it; the
        // cluster's characters share its box in equal slices.
        int32_t clusterLength = 1;
        while (i + clusterLength < count && items[i + clusterLength].glyph < 0)
            ++clusterLength;
        if (clusterLength == 1) {
            AddCharExpandingLigature(style, item.unicode, box);
        } else {
            for (int32_t j = 0; j < clusterLength; ++j)
                AddCharExpandingLigature(style, items[i + j].unicode,
                                         XRect::SplitHorizontally(box, j, clusterLength));
        }
        // Taken from the cluster's last character, so text that ends in a space suppresses the
        // space a following gap would insert.
        m_LastChar = items[i + clusterLength - 1].unicode;
        i += clusterLength;
    }
}

void XTextExtractionContext::Extract(const XText &run, const XMatrix &ctm) {
    // A device without a style list extracts nothing, as the default-constructed one does.
    if (!m_Styles)
        return;
    ExtractText(run, ctm, m_Styles->LookupForText(&run, &ctm));
}

// All five text calls extract the run in the same way; paint, stroke, clip and colour arguments
// are not used.
void XTextExtractionContext::FillText(const XText &run, const XMatrix &ctm, const XColorSpace &,
                                      std::span<const double>, double) {
    Extract(run, ctm);
}

void XTextExtractionContext::StrokeText(const XText &run, const XStrokeState &, const XMatrix &ctm,
                                        const XColorSpace &, std::span<const double>, double) {
    Extract(run, ctm);
}

void XTextExtractionContext::ClipText(const XText &run, const XMatrix &ctm, int32_t) {
    Extract(run, ctm);
}

void XTextExtractionContext::ClipStrokeText(const XText &run, const XStrokeState &, const XMatrix &ctm) {
    Extract(run, ctm);
}

void XTextExtractionContext::IgnoreText(const XText &run, const XMatrix &ctm) {
    Extract(run, ctm);
}
