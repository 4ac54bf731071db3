// Checks that a recorded drawing log keeps the nesting rules of XDrawingContext: clips, masks, groups,
// tiles and saved states close innermost first, and none is left open at the end of a page.
#pragma once

#include <span>
#include <string>

struct XDrawingBalance {
    bool ok = true;
    // Why the log does not balance; empty when it does.
    std::string message;

    explicit operator bool() const { return ok; }
};

class XDrawingBalanceChecker {
public:
    // How a mask is closed after EndMask: by PopMask, or by PopClip (the raster renderer's form).
    enum class MaskEnd { PopMask, PopClip };

    // Walks the lines of a log (one operation per line, named by its first word; "PageEnd" marks the end
    // of a page) and reports the first fault, naming the 1-based line numbers involved.
    static XDrawingBalance Check(std::span<const std::string> log, MaskEnd maskEnd = MaskEnd::PopMask);
};
