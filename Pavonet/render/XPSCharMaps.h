// The character map of an XPS font: the preferred map chosen when the font is made, and the lookup of a
// code point's glyph, with the symbol-font retry in the private-use area.
#pragma once

#include <cstdint>

class XFont;

// Makes the first map found for (3, 10), (3, 1), (3, 5), (3, 4), (3, 3), (3, 2), (3, 0), (1, 0), in that
// order of preference, the face's map; with none of them the face keeps the map FreeType chose.
void SelectXPSCharMap(XFont &font);

// The glyph of the code point in the face's map; when that is 0 and the map is the symbol map (3, 0), the
// glyph of the code point with 0xF000 added by OR. 0 without a face or map.
int32_t LookupXPSGlyphIndex(const XFont &font, int32_t codePoint);

// The number of maps of the face; 0 without one.
int32_t CountXPSCharMaps(const XFont &font);
// The platform and encoding ids of map i; false, leaving them alone, when there is no such map.
bool GetXPSCharMapIds(const XFont &font, int32_t i, int32_t &platform, int32_t &encoding);
// Makes map i the face's map; false when there is no such map or FreeType refuses it.
bool SetXPSCharMap(XFont &font, int32_t i);
