#include "font/XGlyphTransform.h"

#include FT_OUTLINE_H

#include <cmath>

namespace {

// 64 x value truncated toward zero; false when that leaves the range FreeType computes in.
bool ToFixed64(double value, FT_Fixed &out) {
    const double scaled = 64.0 * value;
    if (!(std::fabs(scaled) < 2147483648.0))
        return false;
    out = static_cast<FT_Fixed>(scaled);
    return true;
}

} // namespace

bool ToFreeTypeTransform(const XMatrix &m, FT_Matrix &matrix, FT_Vector &delta) {
    return ToFixed64(m.a, matrix.xx) && ToFixed64(m.c, matrix.xy) && ToFixed64(m.b, matrix.yx) &&
           ToFixed64(m.d, matrix.yy) && ToFixed64(m.e, delta.x) && ToFixed64(m.f, delta.y);
}

bool SetGlyphTransform(FT_Face face, const XMatrix &m) {
    FT_Matrix matrix;
    FT_Vector delta;
    if (!ToFreeTypeTransform(m, matrix, delta))
        return false;
    if (FT_Set_Char_Size(face, kGlyphCharSize, kGlyphCharSize, kGlyphResolution, kGlyphResolution) != 0)
        return false;
    FT_Set_Transform(face, &matrix, &delta);
    return true;
}

double GlyphScale(const XMatrix &m) {
    return std::sqrt(std::fabs(m.a * m.d - m.b * m.c));
}

void EmboldenGlyphOutline(FT_Outline &outline, double width) {
    FT_Outline_Embolden(&outline, static_cast<FT_Pos>(64 * width));
    const auto shift = static_cast<FT_Pos>(-32 * width);
    FT_Outline_Translate(&outline, shift, shift);
}
