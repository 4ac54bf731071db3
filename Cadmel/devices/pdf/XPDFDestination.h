// Where a PDF link or outline item leads: a named destination of the document, or an explicit place on
// a page. Coordinates are in surface units with the origin at the page's top-left corner.
#pragma once

#include <cstdint>
#include <string>

struct XPDFDestination {
    static constexpr int32_t kExplicit = 1;
    static constexpr int32_t kNamed = 2;

    int32_t kind = kExplicit;
    // 0-based index of the page among the pages of the PDF.
    int32_t pageIndex = 0;
    // The caller's name (named destinations only).
    std::string name;
    double x = 0;
    double y = 0;
};
