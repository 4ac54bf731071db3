/*
 * Walks to a numbered leaf element by first-child descents and sibling steps alone, without using
 * any parent links.
 */
#include "document/XPSDocumentInternal.h"

#include "xml/XXMLElement.h"

namespace {

const XXMLElement *DescendToLeaf(const XXMLElement *element) {
    while (element->firstChild != nullptr)
        element = element->firstChild;
    return element;
}

} // namespace

const XXMLElement *FindNthLeafElement(const XXMLElement *element, int n) {
    if (element == nullptr)
        return nullptr;
    const XXMLElement *leaf = DescendToLeaf(element);
    // An n of 0 or less returns the first leaf reached.
    for (int count = 0; count < n && leaf->nextSibling != nullptr; ++count)
        leaf = DescendToLeaf(leaf->nextSibling);
    return leaf;
}
