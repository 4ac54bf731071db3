#include "pagetext/XTextCharMatching.h"

#include "pagetext/XTextSpan.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::array<int32_t, 6> kAccents = {0x00A8, 0x00B4, 0x0060, 0x005E, 0x02C6, 0x02DA};

struct Composition {
    int32_t letter;
    // In the order of kAccents.
    std::array<int32_t, 6> composed;
};

constexpr std::array<Composition, 12> kCompositions = {{
    {0x0061, {0x00E4, 0x00E1, 0x00E0, 0x00E2, 0x00E2, 0x00E5}},
    {0x0041, {0x00C4, 0x00C1, 0x00C0, 0x00C2, 0x00C2, 0}},
    {0x0065, {0x00EB, 0x00E9, 0x00E8, 0x00EA, 0x00EA, 0}},
    {0x0045, {0x00CB, 0x00C9, 0x00C8, 0x00CA, 0x00CA, 0}},
    {0x0069, {0x00EF, 0x00ED, 0x00EC, 0x00EE, 0x00EE, 0}},
    {0x0049, {0x00CF, 0x00CD, 0x00CC, 0x00CE, 0x00CE, 0}},
    {0x0131, {0x00EF, 0x00ED, 0x00EC, 0x00EE, 0x00EE, 0}},
    {0x0130, {0x00CF, 0x00CD, 0x00CC, 0x00CE, 0x00CE, 0}},
    {0x006F, {0x00F6, 0x00F3, 0x00F2, 0x00F4, 0x00F4, 0}},
    {0x004F, {0x00D6, 0x00D3, 0x00D2, 0x00D4, 0x00D4, 0}},
    {0x0075, {0x00FC, 0x00FA, 0x00F9, 0x00FB, 0x00FB, 0}},
    {0x0055, {0x00DC, 0x00DA, 0x00D9, 0x00DB, 0x00DB, 0}},
}};

double Area(const XRect &r) {
    return r.Width() * r.Height();
}

bool HasPairAt(const XTextSpan &s, int32_t i, const XTextSpan &r, int32_t j) {
    return i >= 0 && j >= 0 && i < s.Count() && j < r.Count();
}

// A later pair that confirms a repetition.
bool IsRepeatedPair(const XTextSpan &s, int32_t i, const XTextSpan &r, int32_t j) {
    return HasPairAt(s, i, r, j) && s.chars[i].unicode == r.chars[j].unicode &&
           OverlapRatio(s.chars[i], r.chars[j]) > static_cast<double>(0.7f);
}

} // namespace

bool IsSpacingAccent(int32_t unicode) {
    return std::find(kAccents.begin(), kAccents.end(), unicode) != kAccents.end();
}

int32_t ComposeAccent(const XTextChar &accent, const XTextChar &letter) {
    if (letter.box.x1 > (accent.box.x1 + accent.box.x2) / 2)
        return 0;
    const auto column = std::find(kAccents.begin(), kAccents.end(), accent.unicode);
    if (column == kAccents.end())
        return 0;
    for (const Composition &row : kCompositions)
        if (row.letter == letter.unicode)
            return row.composed[column - kAccents.begin()];
    return 0;
}

double OverlapRatio(const XTextChar &a, const XTextChar &b) {
    const XRect shared = XRect::Intersect(a.box, b.box);
    if (shared.IsEmpty())
        return 0;
    const double larger = std::max(Area(a.box), Area(b.box));
    return larger > 0 ? Area(shared) / larger : 0;
}

bool IsDuplicateAt(const XTextSpan &s, int32_t i, const XTextSpan &r, int32_t j, bool first) {
    if (!HasPairAt(s, i, r, j) || s.chars[i].unicode != r.chars[j].unicode)
        return false;
    float threshold = 0.7f;
    if (first) {
        threshold = 0.8f;
        if (HasPairAt(s, i + 1, r, j + 1) && s.chars[i + 1].unicode == r.chars[j + 1].unicode)
            threshold = 0.7f;
    }
    if (OverlapRatio(s.chars[i], r.chars[j]) > static_cast<double>(threshold))
        return true;
    return IsRepeatedPair(s, i + 1, r, j + 1) || IsRepeatedPair(s, i + 2, r, j + 2);
}
