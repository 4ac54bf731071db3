/*
 * Adds spans to a line, skipping empty ones, so no span in a line is without characters.
 */
#include "pagetext/XTextLine.h"

#include "pagetext/XTextArray.h"

void XTextLine::AppendSpan(XTextSpan &&span) {
    if (span.chars.empty())
        return;
    XTextArrayAppend(spans, std::move(span), kFirstCapacity);
}
