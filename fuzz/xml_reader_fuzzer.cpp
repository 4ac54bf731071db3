// Fuzz target of the XML reader: the bytes parsed as one part's markup, then the tree walked and each
// attribute looked up by its name.

#include "XException.h"
#include "xml/XXMLDocument.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    XXMLDocument document;
    try {
        document.Parse(reinterpret_cast<const char *>(data), size);
    } catch (const XException &) {
    }
    // Depth first without recursion: child, else next sibling, else the next sibling of an ancestor.
    const XXMLElement *element = document.firstChild;
    while (element) {
        for (const XXMLAttribute *a = element->attributes; a; a = a->next) {
            if (!element->GetAttribute(a->name))
                __builtin_trap();
        }
        if (element->firstChild) {
            element = element->firstChild;
            continue;
        }
        while (element && !element->nextSibling)
            element = element->parent == &document ? nullptr : element->parent;
        if (element)
            element = element->nextSibling;
    }
    return 0;
}
