/*
 * Groups lines into blocks: a line joins the first existing block it continues by position,
 * measured in units of its first span's style size, or else starts a new block at the end.
 */
#include "pagetext/XTextPage.h"

#include "pagetext/XTextArray.h"
#include "pagetext/XTextStyle.h"

#include <cmath>

XTextBlock &XTextPage::FindBlockForLine(const XTextLine &line) {
    // Without a styled first span, distances are measured in units of 1. With h = 12, a block
    // matches when its bottom lies between 18 above and 6 below the line's top.
    double h = 1;
    if (!line.spans.empty() && !line.spans.front().chars.empty() && line.spans.front().style)
        h = line.spans.front().style->size;
    for (XTextBlock &block : blocks) {
        const double dy = line.box.y1 - block.box.y2;
        if (-1.5 * h < dy && dy < 0.5 * h && line.box.x1 <= block.box.x2 && block.box.x1 <= line.box.x2 &&
            std::fabs(line.box.x1 - block.box.x1) < block.box.Width() / 2)
            return block;
    }
    XTextArrayAppend(blocks, XTextBlock{}, kFirstCapacity);
    return blocks.back();
}

void XTextPage::AppendLine(XTextLine &&line) {
    if (line.spans.empty())
        return;
    FindBlockForLine(line).AppendLine(std::move(line));
}
