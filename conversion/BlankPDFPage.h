// The blank-page test of the converters that drop empty pages.
#pragma once

namespace poppler {
class page;
}

// True when the page's text has fewer than 6 characters and a render at half scale is all white. A page
// whose render cannot be made counts as not blank.
bool IsBlankPDFPage(const poppler::page &page);
