#include "text/XTextSpan.h"

#include "text/XTextArray.h"

void XTextSpan::AppendChar(int32_t unicode, const XRect &charBox) {
    XTextArrayAppend(chars, XTextChar{charBox, unicode}, kFirstCapacity);
    box = XRect::Union(box, charBox);
}
