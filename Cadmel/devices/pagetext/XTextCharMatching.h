// Comparisons of extracted characters used by the page clean-up: accent composition and the detection of
// characters drawn twice.
#pragma once

#include "pagetext/XTextChar.h"

#include <cstdint>

struct XTextSpan;

// True for the six spacing accents that ComposeAccent knows: U+00A8, U+00B4, U+0060, U+005E, U+02C6 and
// U+02DA.
bool IsSpacingAccent(int32_t unicode);
// The precomposed letter for `accent` over `letter`, or 0 when the pair has none or the letter starts
// right of the accent's middle.
int32_t ComposeAccent(const XTextChar &accent, const XTextChar &letter);
// Area shared by the two boxes over the larger box's area; 0 when they do not meet.
double OverlapRatio(const XTextChar &a, const XTextChar &b);
// Whether r[j] repeats s[i]: same value and enough overlap, either for the pair itself or for one of the
// two pairs after it. `first` asks for the stricter test of a first match.
bool IsDuplicateAt(const XTextSpan &s, int32_t i, const XTextSpan &r, int32_t j, bool first);
