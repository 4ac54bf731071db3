// How every glyph operation drives FreeType: a fixed character size of 1024 pixels per em with the
// glyph matrix as the face's transform, plus the matrix scale and the simulated-bold widening.
#pragma once

#include "geometry/XMatrix.h"

#include <ft2build.h>
#include FT_FREETYPE_H

// 1024 points in 26.6 at 72 dpi: 1024 pixels per em.
inline constexpr FT_F26Dot6 kGlyphCharSize = 65536;
inline constexpr FT_UInt kGlyphResolution = 72;

inline constexpr FT_Int32 kGlyphOutlineLoadFlags = FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP;

// The glyph matrix as FreeType's transform: at 1024 pixels per em, the 16.16 matrix {64 a, 64 c, 64 b,
// 64 d} and the 26.6 delta (64 e, 64 f) map an outline exactly as the matrix maps glyph space. False
// when a value is not finite or leaves the range FreeType computes in.
bool ToFreeTypeTransform(const XMatrix &m, FT_Matrix &matrix, FT_Vector &delta);

// Sets the fixed character size and `m` as the transform of `face`; false when either is refused.
bool SetGlyphTransform(FT_Face face, const XMatrix &m);

// sqrt |a d - b c|: how many pixels one unit of glyph space covers.
double GlyphScale(const XMatrix &m);

// Widens the outline by `width` pixels and centres the result on the original.
void EmboldenGlyphOutline(FT_Outline &outline, double width);
