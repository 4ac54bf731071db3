#include "XXMLElement.h"

#include <cstdio>

const char *XXMLElement::GetAttribute(std::string_view attributeName) const {
    for (const XXMLAttribute *attribute = attributes; attribute; attribute = attribute->next) {
        if (attribute->name == attributeName)
            return attribute->value.c_str();
    }
    return nullptr;
}

namespace {

XXMLElement *LastSibling(XXMLElement *element) {
    while (element->nextSibling)
        element = element->nextSibling;
    return element;
}

} // namespace

void XXMLElement::Free() {
    name.clear();
    // Every element still to be deleted is chained through its sibling link; an element's children are
    // spliced in front of the chain before the element itself is deleted, so no call nests.
    XXMLElement *pending = firstChild;
    if (pending)
        LastSibling(pending)->nextSibling = nextSibling;
    else
        pending = nextSibling;
    firstChild = nullptr;
    nextSibling = nullptr;
    parent = nullptr;
    while (pending) {
        XXMLElement *element = pending;
        pending = element->nextSibling;
        if (element->firstChild) {
            LastSibling(element->firstChild)->nextSibling = pending;
            pending = element->firstChild;
            element->firstChild = nullptr;
        }
        element->nextSibling = nullptr;
        delete element;
    }
    delete attributes;
    attributes = nullptr;
    text.reset();
}

void XXMLElement::PrintIndent(int depth) {
    for (int i = 0; i < depth; ++i)
        std::printf("     ");
}

void XXMLElement::Print(int depth) const {
    const XXMLElement *element = this;
    int level = depth;
    while (element) {
        PrintIndent(level);
        std::printf("<%s", element->name.c_str());
        for (const XXMLAttribute *attribute = element->attributes; attribute; attribute = attribute->next)
            std::printf(" %s=\"%s\"", attribute->name.c_str(), attribute->value.c_str());
        if (element->firstChild) {
            std::printf(">\n");
            element = element->firstChild;
            ++level;
            continue;
        }
        std::printf("/>\n");
        // Climb out of finished child lists, never above the level printing started at.
        while (!element->nextSibling && level > depth) {
            element = element->parent;
            --level;
            PrintIndent(level);
            std::printf("</%s>\n", element->name.c_str());
        }
        element = element->nextSibling;
    }
}
