// Fuzz target of font loading: the bytes as a font part, opened as a face with its per-glyph bounds,
// its character maps chosen and tried, glyph advances and bounds read with and without style
// simulations, and a short run laid out.

#include "XException.h"
#include "font/XFont.h"
#include "font/XFontData.h"
#include "font/XFontLocks.h"
#include "font/XFreeTypeLibrary.h"
#include "render/XPSRenderInternal.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

// Glyphs measured per input.
constexpr int32_t kMaxGlyphs = 64;

void MeasureGlyphs(XFont &font) {
    const XMatrix m(12, 0, 0, -12, 100, 100);
    const int32_t glyphs =
        int32_t(font.Face()->num_glyphs < kMaxGlyphs ? font.Face()->num_glyphs : kMaxGlyphs);
    for (int32_t glyph = -1; glyph <= glyphs; ++glyph) {
        GetXPSGlyphAdvance(font, glyph);
        font.ComputeGlyphBounds(glyph, m);
        font.GetGlyphBounds(glyph, m);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const auto library = std::make_shared<XFreeTypeLibrary>();
    static const auto locks = std::make_shared<XFontLocks>();

    XFontPtr font(new XFont());
    try {
        font->LoadFromMemory(library, XFontData(std::vector<uint8_t>(data, data + size)), 0, true, locks);
    } catch (const XException &) {
        return 0;
    }
    SelectXPSCharMap(*font);
    for (const int32_t c : {0x41, 0x20, 0xE9, 0x4E2D, 0x1F600, 0xF041})
        LookupXPSGlyphIndex(*font, c);
    MeasureGlyphs(*font);
    font->SetFakeBold(true);
    font->SetFakeItalic(true);
    MeasureGlyphs(*font);

    const int32_t maps = CountXPSCharMaps(*font);
    for (int32_t i = 0; i < maps; ++i) {
        int32_t platform = 0, encoding = 0;
        GetXPSCharMapIds(*font, i, platform, encoding);
        if (SetXPSCharMap(*font, i))
            LookupXPSGlyphIndex(*font, 0x41);
    }
    try {
        BuildXPSGlyphRun(*font, false, 0, "(1:2)3,50;;4,,10,5", 12, 10, 20, "ABC\xC3\xA9");
        BuildXPSGlyphRun(*font, true, 1, nullptr, 12, 10, 20, "ABC");
    } catch (const XException &) {
    }
    return 0;
}
