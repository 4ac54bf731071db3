// Reader of the abbreviated path syntax of "Data", "Clip" and "Figures" attributes: one-letter commands,
// each followed by its numbers and repeated while numbers follow.
#pragma once

#include "geometry/XPath.h"

#include <memory>
#include <string_view>

// Fill rules reported by the geometry readers.
inline constexpr int kXPSFillEvenOdd = 0;
inline constexpr int kXPSFillNonZero = 1;

// The path of `text` in page units. An "F" command sets `fillRule` (the last one wins); otherwise it keeps
// the caller's value. Commands whose coordinates come out non-finite are left out. Returns null when the
// text is too long to tokenise or the path cannot be allocated.
std::unique_ptr<XPath> ParseAbbreviatedGeometry(std::string_view text, int &fillRule);
