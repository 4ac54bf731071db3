/*
 * Parses one part and hands the caller its top-level elements as a tree of its own, taken out of
 * the parse that built them.
 */
#include "document/XPSDocumentInternal.h"

#include "document/XPSDocument.h"
#include "package/XPSPackageInternal.h"
#include "xml/XXMLDocument.h"

std::unique_ptr<XXMLElement> ReadXPSPartRoot(XPSDocument &document, std::string_view partName) {
    XXMLDocument tree;
    {
        const auto part = ReadXPSPart(document.package, partName, XPSPartKind::Markup);
        tree.Parse(reinterpret_cast<const char *>(part->data.get()), static_cast<size_t>(part->length));
    }
    std::unique_ptr<XXMLElement> root(tree.firstChild);
    // Cleared so that the parse no longer holds the elements that root now owns.
    tree.firstChild = nullptr;
    // The top-level elements no longer have the parse as their parent.
    for (XXMLElement *element = root.get(); element != nullptr; element = element->nextSibling)
        element->parent = nullptr;
    return root;
}
