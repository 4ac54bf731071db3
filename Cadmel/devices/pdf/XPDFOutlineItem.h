// One item of a PDF outline: a title, an optional destination, the next item on its level and its first
// sub-item. An item owns everything after and below it; freeing a tree of any size or depth uses no
// recursion.
#pragma once

#include "pdf/XPDFDestination.h"

#include <memory>
#include <optional>
#include <string>

struct XPDFOutlineItem {
    XPDFOutlineItem() = default;
    ~XPDFOutlineItem();
    XPDFOutlineItem(const XPDFOutlineItem &) = delete;
    XPDFOutlineItem &operator=(const XPDFOutlineItem &) = delete;

    std::string title;
    // An item without a destination is written without a target.
    std::optional<XPDFDestination> destination;
    std::unique_ptr<XPDFOutlineItem> nextSibling;
    std::unique_ptr<XPDFOutlineItem> firstChild;
};
