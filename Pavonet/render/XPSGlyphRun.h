// The glyph run of a Glyphs element: positioned glyphs of one font, which the run holds a reference to.
#pragma once

#include "font/XText.h"

#include <memory>

// Frees a run and drops the font reference it holds.
struct XPSGlyphRunDeleter {
    void operator()(XText *run) const;
};
using XPSGlyphRun = std::unique_ptr<XText, XPSGlyphRunDeleter>;
