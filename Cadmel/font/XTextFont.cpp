#include "font/XTextFont.h"
#include "font/XText.h"

XRect XText::GetBounds(const XText &run, const XMatrix &ctm) {
    return GetBounds(run, ctm, XTextGlyphBounds);
}

std::unique_ptr<XText> XText::Clone(const XText &run) {
    std::unique_ptr<XText> copy(new XText(run));
    XTextRetainFont(copy->m_Font);
    return copy;
}
