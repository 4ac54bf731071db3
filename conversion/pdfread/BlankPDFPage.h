// The blank-page test of the converters that drop empty pages.
#pragma once

#include <filesystem>
#include <vector>

namespace poppler {
class page;
}

// True when the page's text has fewer than 6 characters and a render at half scale is all white. A page
// whose render cannot be made counts as not blank.
bool IsBlankPDFPage(const poppler::page &page);

// For each page of the PDF file, whether it is kept because it is not blank; empty when the file cannot be
// read.
std::vector<bool> NonBlankPages(const std::filesystem::path &pdf);
