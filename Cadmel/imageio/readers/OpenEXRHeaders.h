// A bounds-checked walk over the headers of an OpenEXR file before the library reads them, so that nothing
// the library allocates from a header is larger than the file or the pixel budget allows.
#pragma once

#include <cstddef>
#include <cstdint>

// Throws kImageFileDamaged unless the file has the format's signature and every attribute of every part's
// header lies inside the data with the size its type has (channel lists, string vectors and previews
// included), each part's data window has min <= max, its compression, channel types, samplings and tile
// sizes are ones the format knows, and the offset tables of all parts fit in the rest of the file. Throws
// kAllocationFailed when a part's sides, or the lines of one of its blocks or tiles, pass the pixel budget.
void CheckOpenEXRHeaders(const uint8_t *bytes, size_t length);
