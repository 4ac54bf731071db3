/*
 * Builds each canvas row on demand in one reused buffer: the buffer is cleared to transparent, and
 * rows that cross the inner raster get its row at the centring offset.
 */
#include "imaging/CenteredCanvasRows.h"

#include <algorithm>

namespace {

constexpr int kRGBA = 4;

} // namespace

// Odd leftover margins go to the right and bottom: side 100 with an inner raster 61 wide gives a
// left offset of 19 and a right margin of 20.
CenteredCanvasRows::CenteredCanvasRows(const ImageRaster &inner, int32_t side)
    : m_Inner(inner), m_Side(side), m_Left((side - inner.width) / 2), m_Top((side - inner.height) / 2),
      m_Row(static_cast<size_t>(side) * kRGBA) {}

const uint8_t *CenteredCanvasRows::Row(int32_t y) {
    std::fill(m_Row.begin(), m_Row.end(), uint8_t{0});
    const int32_t innerY = y - m_Top;
    if (innerY >= 0 && innerY < m_Inner.height &&
        !m_Inner.ReadRow(innerY, true, m_Row.data() + static_cast<size_t>(m_Left) * kRGBA))
        return nullptr;
    return m_Row.data();
}

ImageRaster CenteredCanvasRows::Raster() {
    ImageRaster raster;
    raster.width = m_Side;
    raster.height = m_Side;
    raster.alpha = ImageAlpha::Last;
    raster.model = ImageColorModel::RGB;
    raster.rows = this;
    return raster;
}
