// One hyperlink of a page: the bounds of the element that carries it, in output units, and where it
// leads. A page's links form a list, newest first, owned from its head.
#pragma once

#include "outline/XDestination.h"

#include <cstdint>
#include <memory>

struct XPSPageLink {
    XPSPageLink() = default;
    // Frees every older link, one after the other.
    ~XPSPageLink();
    XPSPageLink(const XPSPageLink &) = delete;
    XPSPageLink &operator=(const XPSPageLink &) = delete;

    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    std::unique_ptr<XPSPageLink> next;
    // Null when the reference names nothing this document can reach.
    std::unique_ptr<XDestination> destination;
    int32_t kind = 1;
    int32_t pageIndex = 0; // page that holds the link
};
