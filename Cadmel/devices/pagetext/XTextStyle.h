// One text style of extracted page text: a font at a device size, with writing mode and script level.
// Styles are nodes of an XTextStyleList, which owns them.
#pragma once

#include <cstdint>
#include <string>

class XFont;
class XOutputStream;

struct XTextStyle {
    // Older styles of the same list.
    XTextStyle *next = nullptr;
    // Creation number within the list: 0, 1, 2 ...
    int32_t id = 0;
    // One reference held; may be null.
    XFont *font = nullptr;
    // Device font size.
    double size = 0;
    // 1 for sideways runs, else 0.
    int32_t wmode = 0;
    // Superscript (positive) or subscript (negative) level.
    int32_t script = 0;

    // The font's name after its first plus sign (the whole name without one); empty without a font.
    std::string FontFamily() const;

    // Opens an HTML span of this style's class with one <sup> or <sub> per script level; false when the
    // stream refused a write.
    bool PrintSpanStart(XOutputStream &stream) const;
    // Closes what PrintSpanStart opened.
    bool PrintSpanEnd(XOutputStream &stream) const;
    // One CSS rule for the span class: family, size and, from the face flags or the name, italic and bold.
    bool PrintCSSRule(XOutputStream &stream) const;
};
