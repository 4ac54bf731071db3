// One entry of the document outline: a title, where it leads, the next entry on its level and its first
// sub-entry. A node owns everything after and below it; freeing a tree of any size or depth uses no
// recursion.
#pragma once

#include "outline/XDestination.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

struct XOutlineNode {
    XOutlineNode() = default;
    // Frees the destination, then the following siblings, then the first child's subtree.
    ~XOutlineNode();
    XOutlineNode(const XOutlineNode &) = delete;
    XOutlineNode &operator=(const XOutlineNode &) = delete;

    // The title becomes a copy of `length` bytes of `text`, or of the NUL-terminated `text` when
    // `length` is 0 (empty for a null `text`).
    void SetTitle(const char *text, std::size_t length);
    // The node takes the text over without copying it.
    void SetTitle(std::string text);

    std::string title;
    std::unique_ptr<XDestination> destination;
    std::unique_ptr<XOutlineNode> nextSibling;
    std::unique_ptr<XOutlineNode> firstChild;
    // 1 for entries of outline level 1, else 0.
    std::int32_t topLevel = 0;
};
