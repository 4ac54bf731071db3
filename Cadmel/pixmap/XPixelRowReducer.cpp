/*
 * Reduces a raster by a whole factor while its rows arrive. The constructor checks the reduced
 * size against the pixel budget and creates a cleared target map. AddRow either copies rows
 * straight through (factor 1) or sums them into per-block accumulators; FlushBand turns each
 * finished band into one averaged output row. Finish hands the map over with rescaled resolution.
 * FactorFor and FactorForSide pick the factor from a pixel or side limit, and ReduceMap drives
 * this sequence over an existing map. The reducer owns its map until Finish; after that the
 * destructor has nothing to release.
 */
#include "pixmap/XPixelRowReducer.h"

#include "XException.h"
#include "color/XColorSpace.h"
#include "pixmap/XPixelBudgetCheck.h"
#include "pixmap/XPixelMap.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Ceiling division, so partial blocks at the right and bottom still make an output pixel: 10 by
// factor 3 gives 4.
int64_t Reduced(int64_t size, int64_t factor) {
    return (size + factor - 1) / factor;
}

} // namespace

int32_t XPixelRowReducer::FactorFor(int64_t width, int64_t height, int64_t maxPixels) {
    maxPixels = std::max<int64_t>(maxPixels, 1);
    if (width * height <= maxPixels)
        return 1;
    // The square-root estimate can fall short because each side is rounded up, so the loop steps
    // upward. E.g. 1000 x 1000 with maxPixels 300,000: sqrt(3.33) truncates to 1, and 1,000,000 is
    // too many, so 2 is tried: 500 x 500 = 250,000 fits.
    auto factor = static_cast<int64_t>(std::sqrt(double(width) * double(height) / double(maxPixels)));
    factor = std::max<int64_t>(factor, 1);
    while (Reduced(width, factor) * Reduced(height, factor) > maxPixels)
        ++factor;
    return static_cast<int32_t>(factor);
}

int32_t XPixelRowReducer::FactorForSide(int64_t width, int64_t height, int64_t maxSide) {
    maxSide = std::max<int64_t>(maxSide, 1);
    const int64_t side = std::max(width, height);
    // Ceiling of the longest side over maxSide: 5000 with maxSide 2048 gives 3.
    return static_cast<int32_t>(std::max<int64_t>(1, (side + maxSide - 1) / maxSide));
}

XPixelMap *XPixelRowReducer::ReduceMap(const XPixelMap &map, int32_t factor, int failureCode) {
    // AddRow and FlushBand read colour components plus exactly one alpha channel per pixel, so any
    // other layout is refused.
    if (!map.m_ColorSpace || map.m_Channels != map.m_ColorSpace->m_NComponents + 1 || !map.m_Samples)
        XThrow(failureCode);
    XPixelRowReducer reducer(map.m_ColorSpace, map.m_Width, map.m_Height, factor, failureCode);
    // Kept in 64 bits so that y times the row length cannot overflow for large maps.
    const int64_t rowSamples = int64_t{map.m_Width} * map.m_Channels;
    for (int32_t y = 0; y < map.m_Height; ++y)
        reducer.AddRow(map.m_Samples + y * rowSamples);
    XPixelMap *reduced = reducer.Finish(map.m_XResolution, map.m_YResolution);
    reduced->m_Interpolate = map.m_Interpolate;
    return reduced;
}

XPixelRowReducer::XPixelRowReducer(XColorSpace *space, int32_t width, int32_t height, int32_t factor,
                                   int failureCode)
    : m_Width(width), m_Height(height), m_Factor(std::max(factor, 1)) {
    const int64_t reducedWidth = Reduced(width, m_Factor);
    const int64_t reducedHeight = Reduced(height, m_Factor);
    const int32_t channels = space ? space->m_NComponents + 1 : 1;
    XPixelBudgetCheck(reducedWidth, reducedHeight, channels, failureCode);
    // Factor 1 copies rows directly, so no accumulators are allocated.
    if (m_Factor > 1)
        m_Sums.assign(static_cast<size_t>(reducedWidth * channels), 0);
    m_Map = new XPixelMap(space, static_cast<int32_t>(reducedWidth), static_cast<int32_t>(reducedHeight),
                          nullptr);
    m_Map->Clear();
}

XPixelRowReducer::~XPixelRowReducer() {
    if (m_Map)
        m_Map->Release();
}

int32_t XPixelRowReducer::Channels() const {
    return m_Map->m_Channels;
}

void XPixelRowReducer::AddRow(const uint8_t *row) {
    if (m_Row >= m_Height)
        return;
    const int32_t channels = m_Map->m_Channels;
    if (m_Factor == 1) {
        std::memcpy(m_Map->m_Samples + int64_t{m_Row} * m_Width * channels, row,
                    static_cast<size_t>(int64_t{m_Width} * channels));
        ++m_Row;
        return;
    }
    uint64_t *sums = m_Sums.data();
    for (int32_t x = 0; x < m_Width; ++x) {
        // Each source column adds into the accumulator of the block column it falls in.
        uint64_t *sum = sums + int64_t{x / m_Factor} * channels;
        for (int32_t c = 0; c < channels; ++c)
            sum[c] += row[int64_t{x} * channels + c];
    }
    ++m_Row;
    // A band closes after `factor` rows, or at the last row so that a short final band is still
    // written.
    if (m_Row % m_Factor == 0 || m_Row == m_Height)
        FlushBand();
}

void XPixelRowReducer::FlushBand() {
    const int32_t channels = m_Map->m_Channels;
    // Rows in the band just closed and the output row they form: height 10, factor 4, m_Row 10
    // gives 2 rows into output row 2.
    const int32_t bandRows = (m_Row - 1) % m_Factor + 1;
    const int32_t y = (m_Row - 1) / m_Factor;
    uint8_t *out = m_Map->m_Samples + int64_t{y} * m_Map->m_Width * channels;
    for (int32_t x = 0; x < m_Map->m_Width; ++x) {
        // The last block column may be narrower: width 10, factor 4, x 2 leaves 2 columns.
        const int64_t columns = std::min<int64_t>(m_Factor, m_Width - int64_t{x} * m_Factor);
        const auto count = static_cast<uint64_t>(columns * bandRows);
        uint64_t *sum = m_Sums.data() + int64_t{x} * channels;
        for (int32_t c = 0; c < channels; ++c, ++out) {
            *out = static_cast<uint8_t>((sum[c] + count / 2) / count);
            sum[c] = 0;
        }
    }
}

XPixelMap *XPixelRowReducer::Finish(double xResolution, double yResolution) {
    XPixelMap *map = m_Map;
    m_Map = nullptr;
    // Resolution scales with the reduced size, so the image covers the same area: 300 at 1000
    // pixels reduced to 250 gives 75.
    map->m_XResolution = xResolution * map->m_Width / m_Width;
    map->m_YResolution = yResolution * map->m_Height / m_Height;
    return map;
}
