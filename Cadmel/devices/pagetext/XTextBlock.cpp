#include "pagetext/XTextBlock.h"

#include "pagetext/XTextArray.h"

void XTextBlock::AppendLine(XTextLine &&line) {
    const XRect lineBox = line.box;
    XTextArrayAppend(lines, std::move(line), kFirstCapacity);
    box = XRect::Union(box, lineBox);
}
