/*
 * Chooses and queries the FreeType character map of a font and maps code points to glyph indices.
 * SelectXPSCharMap walks kPreferredCharMaps in order and sets the first one the face has and
 * FreeType accepts. LookupXPSGlyphIndex uses whichever map is current. The index-based functions
 * let a caller list the face's maps and set one itself; a font without a face has no maps.
 */
#include "render/XPSRenderInternal.h"

#include "font/XFont.h"

namespace {

struct CharMapId {
    FT_UShort platform;
    FT_UShort encoding;
};

constexpr CharMapId kPreferredCharMaps[] = {{3, 10}, {3, 1}, {3, 5}, {3, 4}, {3, 3}, {3, 2}, {3, 0}, {1, 0}};

constexpr FT_ULong kSymbolBase = 0xF000;

FT_CharMap CharMapAt(const XFont &font, int32_t i) {
    const FT_Face face = font.Face();
    // Out-of-range indexes, negative ones included, give null instead of reading outside charmaps.
    if (!face || i < 0 || i >= face->num_charmaps)
        return nullptr;
    return face->charmaps[i];
}

} // namespace

void SelectXPSCharMap(XFont &font) {
    const FT_Face face = font.Face();
    if (!face)
        return;
    // The preference list is the outer loop, so an earlier entry wins wherever it sits in the
    // face; if none is set, the current map stays.
    for (const CharMapId &id : kPreferredCharMaps) {
        for (FT_Int i = 0; i < face->num_charmaps; ++i) {
            const FT_CharMap map = face->charmaps[i];
            if (map->platform_id == id.platform && map->encoding_id == id.encoding &&
                FT_Set_Charmap(face, map) == 0)
                return;
        }
    }
}

int32_t LookupXPSGlyphIndex(const XFont &font, int32_t codePoint) {
    const FT_Face face = font.Face();
    if (!face || !face->charmap)
        return 0;
    // Going through uint32_t keeps a negative code point from sign-extending: -1 becomes
    // 0xFFFFFFFF.
    const auto code = FT_ULong(uint32_t(codePoint));
    FT_UInt glyph = FT_Get_Char_Index(face, code);
    // Only under the (3, 0) map is a miss retried with the code ORed with kSymbolBase: 0x41 is
    // retried as 0xF041.
    if (glyph == 0 && face->charmap->platform_id == 3 && face->charmap->encoding_id == 0)
        glyph = FT_Get_Char_Index(face, code | kSymbolBase);
    return int32_t(glyph);
}

int32_t CountXPSCharMaps(const XFont &font) {
    const FT_Face face = font.Face();
    return face ? int32_t(face->num_charmaps) : 0;
}

bool GetXPSCharMapIds(const XFont &font, int32_t i, int32_t &platform, int32_t &encoding) {
    const FT_CharMap map = CharMapAt(font, i);
    if (!map)
        return false;
    platform = map->platform_id;
    encoding = map->encoding_id;
    return true;
}

bool SetXPSCharMap(XFont &font, int32_t i) {
    const FT_CharMap map = CharMapAt(font, i);
    // False for an index out of range or a map FreeType refuses.
    return map && FT_Set_Charmap(font.Face(), map) == 0;
}
