// The rows of a transparent square canvas with an RGB raster centred on it, made as they are asked for:
// how a page of any shape becomes an icon.
#pragma once

#include "imageio/ImageRaster.h"

#include <cstdint>
#include <vector>

class CenteredCanvasRows : public ImageRowSource {
public:
    // `inner`, an RGB raster no larger than `side` in either direction, must outlive the rows.
    CenteredCanvasRows(const ImageRaster &inner, int32_t side);

    // Valid until the next call; null when the inner raster cannot give its row.
    const uint8_t *Row(int32_t y) override;
    // A `side` x `side` RGB raster with straight alpha over these rows.
    ImageRaster Raster();

private:
    const ImageRaster &m_Inner;
    int32_t m_Side;
    int32_t m_Left;
    int32_t m_Top;
    std::vector<uint8_t> m_Row;
};
