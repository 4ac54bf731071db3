// One element of a parsed XML tree: name, character data, attributes and links to parent, children and
// siblings. An element owns its children and its following siblings.
#pragma once

#include "XXMLAttribute.h"

#include <optional>
#include <string>
#include <string_view>

class XXMLElement {
public:
    XXMLElement() = default;
    XXMLElement(const XXMLElement &) = delete;
    XXMLElement &operator=(const XXMLElement &) = delete;
    ~XXMLElement() { Free(); }

    // The value of the first attribute in the list whose name equals `attributeName` byte for byte, or null.
    const char *GetAttribute(std::string_view attributeName) const;

    // Frees the name, every child subtree, every following sibling with its subtree, the attributes and the
    // text, and clears the links. Works without recursion, however deep or wide the tree.
    void Free();

    // Debug dump of the element and its following siblings, with their attributes and children.
    void Print(int depth) const;
    static void PrintIndent(int depth);

    std::string name;                // as written, prefix included
    std::optional<std::string> text; // the last run of non-blank character data, entities decoded
    XXMLAttribute *attributes = nullptr;
    XXMLElement *parent = nullptr;
    XXMLElement *firstChild = nullptr;
    XXMLElement *nextSibling = nullptr;
};
