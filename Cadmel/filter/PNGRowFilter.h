// Undoes one PNG row filter (types 0 to 4: none, sub, up, average, Paeth), shared by the PNG decoder and
// the PNG predictors of the decode filters.
#pragma once

#include <cstdint>

// Decodes `count` bytes of `raw` into `out` with `bytesPerPixel`; `previous` is the decoded row above or
// null for the first row. `out` may lie at or before `raw` in the same block. `type` must be 0 to 4.
void UnfilterPNGRow(int type, const uint8_t *raw, const uint8_t *previous, uint8_t *out, int64_t count,
                    int64_t bytesPerPixel);
