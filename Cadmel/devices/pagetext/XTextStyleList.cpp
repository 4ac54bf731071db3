#include "pagetext/XTextStyleList.h"

#include "font/XFont.h"
#include "font/XText.h"
#include "geometry/XMatrix.h"

#include <cmath>
#include <memory>

XTextStyleList::~XTextStyleList() {
    while (head) {
        std::unique_ptr<XTextStyle> style(head);
        head = style->next;
        if (style->font)
            style->font->Release();
    }
}

XTextStyle *XTextStyleList::Lookup(XFont *font, int32_t wmode, int32_t script, double size) {
    for (XTextStyle *style = head; style; style = style->next)
        if (style->font == font && style->size == size && style->wmode == wmode && style->script == script)
            return style;
    auto style = std::make_unique<XTextStyle>();
    style->next = head;
    style->id = count;
    style->font = font;
    style->size = size;
    style->wmode = wmode;
    style->script = script;
    if (font)
        font->Retain();
    ++count;
    head = style.release();
    return head;
}

XTextStyle *XTextStyleList::LookupForText(const XText *run, const XMatrix *ctm) {
    if (!run)
        return Lookup(nullptr, 0, 0, 1);
    double size = 1;
    if (ctm) {
        XMatrix textMatrix = run->m_TextMatrix;
        textMatrix.e = 0;
        textMatrix.f = 0;
        const XMatrix m = XMatrix::Concat(textMatrix, *ctm);
        size = std::sqrt(std::fabs(m.a * m.d - m.b * m.c));
    }
    return Lookup(run->m_Font, run->m_Sideways ? 1 : 0, 0, size);
}

bool XTextStyleList::PrintStyleSheet(XOutputStream &stream) const {
    for (const XTextStyle *style = head; style; style = style->next)
        if (!style->PrintCSSRule(stream))
            return false;
    return true;
}
