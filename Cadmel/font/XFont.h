// A font of a document: a FreeType face opened from the font's bytes, with its name, style simulation
// flags, font bounding box, forced glyph widths and a table of per-glyph bounds. Reference counted.
#pragma once

#include "font/XFontData.h"
#include "geometry/XMatrix.h"
#include "geometry/XPath.h"
#include "geometry/XRect.h"
#include "pixmap/XPixelMap.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class XFontLocks;
class XFreeTypeFace;
class XFreeTypeLibrary;
class XGlyphCache;
struct XStrokeState;

// Thrown when a face cannot be made from a font's bytes.
inline constexpr int kFontCannotLoad = -135;

class XFont {
public:
    // Longest name kept, in bytes; longer names are cut.
    static constexpr std::size_t kMaxNameLength = 127;
    // Fonts with more glyphs than this keep no per-glyph bounds.
    static constexpr std::int64_t kMaxGlyphBBoxCount = 4096;

    // No face, name or tables; bounding box {0, 0, 1, 1}; one reference.
    XFont();
    XFont(const XFont &) = delete;
    XFont &operator=(const XFont &) = delete;

    // Resets the font to an unloaded one named `name` ("(null)" when null) that uses `locks`. With
    // `wantGlyphBBoxes` and at most kMaxGlyphBBoxCount glyphs, each glyph gets a bounds entry still to be
    // computed. The reference count is left as it is.
    void Init(const char *name, bool wantGlyphBBoxes, std::int64_t glyphCount,
              std::shared_ptr<XFontLocks> locks);
    // Opens face `faceIndex` of the font bytes, which the font keeps from then on. Throws kFontCannotLoad,
    // leaving the font unchanged, when FreeType refuses them.
    void LoadFromMemory(std::shared_ptr<XFreeTypeLibrary> library, XFontData data, std::int32_t faceIndex,
                        bool wantGlyphBBoxes, std::shared_ptr<XFontLocks> locks);
    // As LoadFromMemory, from a font file; the font is named `name`, or after the face's family when null.
    void LoadFromFile(std::shared_ptr<XFreeTypeLibrary> library, const char *name, const char *path,
                      std::int32_t faceIndex, bool wantGlyphBBoxes, std::shared_ptr<XFontLocks> locks);
    // A second face over the font's bytes for the caller, which keeps the bytes and the library alive as
    // long as it exists; null without bytes or when FreeType refuses them.
    std::unique_ptr<XFreeTypeFace> NewFace() const;

    void Retain();
    // Drops one reference; the font is destroyed with the last.
    void Release();
    std::int32_t RefCount() const { return m_RefCount.load(std::memory_order_relaxed); }

    const char *Name() const { return m_Name.c_str(); }
    // Null until loaded.
    FT_Face Face() const;
    XFontLocks *Locks() const { return m_Locks.get(); }
    std::int32_t FaceIndex() const { return m_FaceIndex; }
    // In em units.
    const XRect &BBox() const { return m_BBox; }
    void SetBBox(double x1, double y1, double x2, double y2);
    std::int64_t GlyphBBoxCount() const { return static_cast<std::int64_t>(m_GlyphBBoxes.size()); }
    // True for a glyph without a bounds entry.
    bool IsGlyphOutOfRange(std::int64_t glyph) const;

    // False for a font whose tables fail the bounds checks of XValidateSfnt: a PDF writer must not embed
    // it, and draws its glyphs as outlines. True for a font loaded from a file, which is not embedded.
    bool CanEmbed() const { return m_CanEmbed; }

    bool IsSubstitute() const { return m_IsSubstitute; }
    void SetIsSubstitute(bool isSubstitute) { m_IsSubstitute = isSubstitute; }
    bool FakeBold() const { return m_FakeBold; }
    void SetFakeBold(bool fakeBold) { m_FakeBold = fakeBold; }
    bool FakeItalic() const { return m_FakeItalic; }
    void SetFakeItalic(bool fakeItalic) { m_FakeItalic = fakeItalic; }
    // Hinted loading for anti-aliased glyph rendering; nothing turns it on.
    bool Hinting() const { return m_Hinting; }
    // Forced advance widths by glyph index, in thousandths of an em.
    void SetWidths(std::vector<std::int32_t> widths) { m_Widths = std::move(widths); }

    // For a substitute font with a forced width for `glyph`: `m` preceded by the horizontal scale that
    // gives the glyph that width. Otherwise `m` unchanged.
    XMatrix AdjustGlyphWidth(std::int32_t glyph, const XMatrix &m);
    // The control box of the glyph's outline mapped by `m` (from glyph space in em units to device
    // pixels), with width forcing and style simulation; the point {e, f, e, f} for a glyph that cannot
    // be loaded or has no outline.
    XRect ComputeGlyphBounds(std::int32_t glyph, const XMatrix &m);
    // The glyph's bounds from the table (computed on first use), or the font's box when the glyph has
    // no entry, mapped by `m`.
    XRect GetGlyphBounds(std::int32_t glyph, const XMatrix &m);

    // Glyph rendering. `m` maps glyph space (em units, y up) to device pixels; width forcing and style
    // simulation are applied to it first. Maps are one-channel coverage placed in device pixels.

    // Largest matrix scale whose glyphs are rendered as masks (and cached); larger ones are outlines.
    static constexpr double kMaxMaskScale = 256;
    // Glyph masks wider or taller than this are not cached.
    static constexpr std::int32_t kMaxCachedGlyphSide = 255;
    // The cache is emptied before it would hold more pixels than this.
    static constexpr std::int32_t kMaxCachedPixels = 0x100000;

    // The glyph's coverage under `m`, anti-aliased unless the process-wide level is 0 (then mono and
    // grid-fitted at the origin); null when FreeType cannot load or render it.
    XPixelMapPtr RasterizeGlyph(std::int32_t glyph, const XMatrix &m);
    // The coverage of the glyph's outline stroked with `state`, its width scaled by `ctm`; null on any
    // FreeType failure.
    XPixelMapPtr RasterizeStrokedGlyph(std::int32_t glyph, const XMatrix &m, const XMatrix &ctm,
                                       const XStrokeState &state);
    // The glyph's outline under `m` as a closed path starting at (e, f); null when it cannot be loaded.
    std::unique_ptr<XPath> DecomposeGlyphOutline(std::int32_t glyph, const XMatrix &m);
    // DecomposeGlyphOutline, or null for a font without a face.
    std::unique_ptr<XPath> OutlineGlyph(std::int32_t glyph, const XMatrix &m);
    // The glyph's mask through the font's cache. Callers pass the sub-pixel part of the glyph origin (0
    // to 1) as the translation of `m` and place the map by the integer part; on a cache miss the
    // translation is snapped to 1/256 pixel and written back. Null for a scale above kMaxMaskScale,
    // a matrix that is not finite, a font without a face, or a glyph FreeType cannot render.
    XPixelMapPtr RenderGlyph(std::int32_t glyph, XMatrix &m);
    // The stroked glyph's mask, never cached; null for a dashed stroke.
    XPixelMapPtr RenderStrokedGlyph(std::int32_t glyph, XMatrix &m, const XMatrix &ctm,
                                    const XStrokeState &state);
    // Null until the first cached render.
    XGlyphCache *GlyphCache() const { return m_GlyphCache; }

private:
    ~XFont();

    void TakeFace(std::unique_ptr<XFreeTypeFace> face, const char *name, std::int32_t faceIndex,
                  bool wantGlyphBBoxes, std::shared_ptr<XFontLocks> locks);
    // `m` with width forcing and, for simulated italic, the shear x' = x + shear y applied first.
    XMatrix PrepareGlyphMatrix(std::int32_t glyph, const XMatrix &m, float shear);

    std::string m_Name;
    std::unique_ptr<XFreeTypeFace> m_Face;
    bool m_CanEmbed = true;
    bool m_IsSubstitute = false;
    bool m_FakeBold = false;
    bool m_FakeItalic = false;
    bool m_Hinting = false;
    XRect m_BBox{0, 0, 1, 1};
    std::vector<XRect> m_GlyphBBoxes;
    std::int32_t m_FaceIndex = 0;
    // Made under the glyph-cache lock by the first cached render; one reference.
    XGlyphCache *m_GlyphCache = nullptr;
    std::vector<std::int32_t> m_Widths;
    std::atomic<std::int32_t> m_RefCount{1};
    std::shared_ptr<XFontLocks> m_Locks;
};

// Owns one reference of a font and drops it when destroyed.
struct XFontReleaser {
    void operator()(XFont *font) const { font->Release(); }
};
using XFontPtr = std::unique_ptr<XFont, XFontReleaser>;
