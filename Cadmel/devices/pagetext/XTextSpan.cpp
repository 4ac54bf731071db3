#include "pagetext/XTextSpan.h"

#include "pagetext/XTextArray.h"

void XTextSpan::AppendChar(int32_t unicode, const XRect &charBox) {
    XTextArrayAppend(chars, XTextChar{charBox, unicode}, kFirstCapacity);
    box = XRect::Union(box, charBox);
}
