// PDFs written byte by byte: pages of a given size whose content streams use one standard font (F1,
// Helvetica), with no library that would bring in fonts or caches of its own.
#pragma once

#include <string>
#include <vector>

struct HandWrittenPage {
    double width = 612;
    double height = 792;
    // The content stream, e.g. "BT /F1 12 Tf 72 720 Td (Text) Tj ET"; empty for a page without content.
    std::string content;
};

// The bytes of a PDF of the pages, with a cross-reference table.
std::string HandWrittenPDF(const std::vector<HandWrittenPage> &pages);
