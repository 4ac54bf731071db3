// The text styles of one document's extracted text, newest first. The list owns its styles, and every
// style holds a reference on its font.
#pragma once

#include "pagetext/XTextStyle.h"

#include <cstdint>

class XFont;
class XOutputStream;
class XText;
struct XMatrix;

class XTextStyleList {
public:
    XTextStyleList() = default;
    ~XTextStyleList();
    XTextStyleList(const XTextStyleList &) = delete;
    XTextStyleList &operator=(const XTextStyleList &) = delete;

    // The newest style with this very font object and exactly these values, or a new one with the next id
    // (holding a new reference on the font) put at the head.
    XTextStyle *Lookup(XFont *font, int32_t wmode, int32_t script, double size);
    // The style of a glyph run: its font and sideways flag at the device size sqrt|det| of the run's text
    // matrix without translation followed by `ctm` (size 1 without a ctm). A null run gives a null font,
    // writing mode 0 and size 1.
    XTextStyle *LookupForText(const XText *run, const XMatrix *ctm);

    // One CSS rule per style, newest first; false when the stream refused a write.
    bool PrintStyleSheet(XOutputStream &stream) const;

    // Number of styles made.
    int32_t count = 0;
    // The newest style.
    XTextStyle *head = nullptr;
};
