// One glyph's outline, read from its FreeType face, appended to a cairo path: the road for glyphs that
// must not reach cairo's font machinery.
#pragma once

#include "geometry/XMatrix.h"

#include <cairo.h>

#include <ft2build.h>
#include FT_FREETYPE_H

// Glyphs of more device units per em than this are drawn as outlines: FreeType refuses sizes not far above
// it, and a size it refuses leaves cairo's face, and with it the PDF, in an error state.
inline constexpr double kLargestCairoTextScale = 16384;

// Loads `glyph` of `face` unscaled and appends its closed contours, each point mapped from font units by
// `toUser`, to the current path. A glyph that cannot be loaded or has no outline adds nothing. False when
// a point would leave cairo's range; the path may then hold part of the glyph. The caller holds whatever
// lock guards the face.
bool AppendCairoGlyphOutline(cairo_t *cairo, FT_Face face, unsigned long glyph, const XMatrix &toUser);
