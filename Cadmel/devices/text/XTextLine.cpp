#include "text/XTextLine.h"

#include "text/XTextArray.h"

void XTextLine::AppendSpan(XTextSpan &&span) {
    if (span.chars.empty())
        return;
    XTextArrayAppend(spans, std::move(span), kFirstCapacity);
}
