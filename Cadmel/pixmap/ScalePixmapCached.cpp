#include "pixmap/ScalePixmapCached.h"

#include "XAssert.h"
#include "XException.h"
#include "pixmap/XPixelBudgetCheck.h"
#include "pixmap/XPixelMap.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

namespace {

// Places one axis. `mirrored` counts the patch from the far end (a horizontally mirrored image, whose
// rows are written backwards); a vertically mirrored image keeps device order and reads its rows
// bottom up. `lo` and `hi` are the clip's sides on this axis, used when `clipped`.
bool PlaceAxis(double pos, double size, bool clipped, int32_t lo, int32_t hi, bool horizontal,
               XScaleAxis &axis) {
    if (!std::isfinite(pos) || !std::isfinite(size) || std::fabs(size) > kScaleMaxDestinationSize)
        return false;
    if (size > -1 && size < 1)
        size = size < 0 ? -1 : 1;
    const double near = std::floor(size < 0 ? pos + size : pos);
    const double count = size < 0 ? std::ceil(pos) - near : std::ceil(size + pos - near);
    if (near < std::numeric_limits<int32_t>::min() || near + count > std::numeric_limits<int32_t>::max())
        return false;
    int64_t dst = static_cast<int64_t>(near);
    axis.count = static_cast<int32_t>(count);
    axis.scale = std::fabs(size);
    axis.flip = size < 0;
    const bool mirrored = horizontal && size < 0;
    axis.frac = mirrored ? std::ceil(pos) - pos : std::min(pos, pos + size) - near;
    int64_t start = 0;
    int64_t end = axis.count;
    if (clipped) {
        if (mirrored) {
            start = std::max<int64_t>(0, dst + axis.count - hi);
            end = dst < lo ? dst + axis.count - lo : axis.count;
        } else {
            start = std::max<int64_t>(0, int64_t{lo} - dst);
            end = std::min<int64_t>(axis.count, int64_t{hi} - dst);
        }
        dst = std::max<int64_t>(dst, lo);
    }
    if (end <= start)
        return false;
    axis.dst = static_cast<int32_t>(dst);
    axis.patchStart = static_cast<int32_t>(start);
    axis.patchEnd = static_cast<int32_t>(end);
    return true;
}

uint8_t ClampByte(int32_t v) {
    return static_cast<uint8_t>(std::clamp(v, 0, 255));
}

// One source row through the horizontal weights: per destination pixel and channel the sum of weight x
// sample; a mirrored table fills `out` from its end. N is the channel count, 0 for any.
template <int N>
void ScaleRowToTemp(const XScaleWeights &weights, const uint8_t *row, int32_t *out, int32_t channels) {
    if constexpr (N > 0)
        XASSERT(weights.m_NChannels == N);
    const int32_t c = N > 0 ? N : channels;
    const int32_t n = weights.m_EntryCount;
    for (int32_t e = 0; e < n; ++e) {
        const int32_t *entry = weights.Entry(e);
        const int32_t len = entry[1];
        const int32_t *w = entry + 2;
        const uint8_t *s = row + int64_t{entry[0]} * c;
        int32_t *o = out + int64_t{weights.m_Flip ? n - 1 - e : e} * c;
        if constexpr (N > 0) {
            int32_t sums[N] = {};
            for (int32_t k = 0; k < len; ++k)
                for (int ch = 0; ch < N; ++ch)
                    sums[ch] += w[k] * s[k * N + ch];
            std::copy(sums, sums + N, o);
        } else {
            for (int32_t ch = 0; ch < c; ++ch) {
                int32_t sum = 0;
                for (int32_t k = 0; k < len; ++k)
                    sum += w[k] * s[k * c + ch];
                o[ch] = sum;
            }
        }
    }
}

void ScaleRow(const XScaleWeights &weights, const uint8_t *row, int32_t *out, int32_t channels) {
    switch (channels) {
    case 1:
        return ScaleRowToTemp<1>(weights, row, out, channels);
    case 2:
        return ScaleRowToTemp<2>(weights, row, out, channels);
    case 4:
        return ScaleRowToTemp<4>(weights, row, out, channels);
    default:
        return ScaleRowToTemp<0>(weights, row, out, channels);
    }
}

// Source row `r` of the destination's order: bottom up for a mirrored vertical axis.
const uint8_t *SourceRow(const XPixelMap &source, const XScaleAxis &vertical, int32_t r) {
    const int32_t row = vertical.flip ? source.m_Height - 1 - r : r;
    XASSERT(row >= 0 && row < source.m_Height);
    return source.m_Samples + int64_t{row} * source.m_Width * source.m_Channels;
}

void FillCopies(XPixelMap &result, const uint8_t *pixel) {
    const int64_t pixels = int64_t{result.m_Width} * result.m_Height;
    for (int64_t p = 0; p < pixels; ++p)
        std::memcpy(result.m_Samples + p * result.m_Channels, pixel, static_cast<size_t>(result.m_Channels));
}

void FillFromOneRow(XPixelMap &result, const XPixelMap &source, const XScaleWeights &horizontal) {
    const int64_t rowSize = int64_t{result.m_Width} * result.m_Channels;
    std::vector<int32_t> sums(static_cast<size_t>(rowSize));
    ScaleRow(horizontal, source.m_Samples, sums.data(), source.m_Channels);
    for (int64_t k = 0; k < rowSize; ++k)
        result.m_Samples[k] = ClampByte((sums[static_cast<size_t>(k)] + 128) >> 8);
    for (int32_t i = 1; i < result.m_Height; ++i)
        std::memcpy(result.m_Samples + i * rowSize, result.m_Samples, static_cast<size_t>(rowSize));
}

void FillFromOneColumn(XPixelMap &result, const XPixelMap &source, const XScaleAxis &axis,
                       const XScaleWeights &vertical) {
    const int32_t c = source.m_Channels;
    const int32_t max = vertical.m_MaxLength;
    std::vector<uint8_t> pixel(static_cast<size_t>(c));
    for (int32_t i = 0; i < result.m_Height; ++i) {
        const int32_t *entry = vertical.Entry(i);
        const int32_t *w = entry + 2;
        for (int32_t ch = 0; ch < c; ++ch) {
            int32_t sum = 0;
            for (int32_t r = entry[0]; r < entry[0] + entry[1]; ++r)
                sum += w[r % max] * SourceRow(source, axis, r)[ch];
            pixel[static_cast<size_t>(ch)] = ClampByte((sum + 128) >> 8);
        }
        uint8_t *row = result.m_Samples + int64_t{i} * result.m_Width * c;
        for (int32_t x = 0; x < result.m_Width; ++x)
            std::memcpy(row + int64_t{x} * c, pixel.data(), static_cast<size_t>(c));
    }
}

// Both directions: each needed source row is scaled horizontally once into a ring of m_MaxLength rows of
// sums, slot (row mod m_MaxLength); each result row is the weighted sum of the ring.
void FillSeparable(XPixelMap &result, const XPixelMap &source, const XScaleAxis &axis,
                   const XScaleWeights &horizontal, const XScaleWeights &vertical) {
    const int32_t max = vertical.m_MaxLength;
    const int64_t rowSize = int64_t{result.m_Width} * result.m_Channels;
    const int64_t ringSize = rowSize * max;
    if (ringSize > std::numeric_limits<int32_t>::max())
        return;
    if (ringSize > kPixelBudgetMaxBytes / int64_t{sizeof(int32_t)})
        XThrow(kScaleRowsAllocationFailed);
    std::vector<int32_t> ring;
    std::vector<int32_t> sums;
    try {
        ring.assign(static_cast<size_t>(ringSize), 0);
        sums.assign(static_cast<size_t>(rowSize), 0);
    } catch (const std::bad_alloc &) {
        XThrow(kScaleRowsAllocationFailed);
    }
    int32_t nextRow = 0;
    for (int32_t i = 0; i < result.m_Height; ++i) {
        const int32_t *entry = vertical.Entry(i);
        const int32_t *w = entry + 2;
        const int32_t lastRow = entry[0] + entry[1] - 1;
        XASSERT(lastRow < source.m_Height);
        for (int32_t r = std::max(nextRow, entry[0]); r <= lastRow; ++r)
            ScaleRow(horizontal, SourceRow(source, axis, r), ring.data() + int64_t{r % max} * rowSize,
                     source.m_Channels);
        nextRow = std::max(nextRow, lastRow + 1);
        std::fill(sums.begin(), sums.end(), 0);
        for (int32_t k = 0; k < max; ++k) {
            const int32_t weight = w[k];
            if (weight == 0)
                continue;
            const int32_t *slot = ring.data() + int64_t{k} * rowSize;
            for (int64_t p = 0; p < rowSize; ++p)
                sums[static_cast<size_t>(p)] += weight * slot[p];
        }
        uint8_t *out = result.m_Samples + i * rowSize;
        for (int64_t p = 0; p < rowSize; ++p)
            out[p] = ClampByte((sums[static_cast<size_t>(p)] + 32768) >> 16);
    }
}

} // namespace

bool PlaceScaledPixmap(const XIntRect *clip, double x, double y, double w, double h, XScaleAxis &horizontal,
                       XScaleAxis &vertical) {
    const bool clipped = clip && !clip->IsInfinite();
    const XIntRect c = clipped ? *clip : XIntRect{};
    return PlaceAxis(x, w, clipped, c.x1, c.x2, true, horizontal) &&
           PlaceAxis(y, h, clipped, c.y1, c.y2, false, vertical);
}

XPixelMap *ScalePixmapCached(const XPixelMap *source, const XIntRect *clip, XScaleCache *horizontalCache,
                             XScaleCache *verticalCache, double x, double y, double w, double h) {
    XScaleAxis ax;
    XScaleAxis ay;
    if (!source->m_Samples || source->m_Width < 1 || source->m_Height < 1 ||
        !PlaceScaledPixmap(clip, x, y, w, h, ax, ay))
        return nullptr;
    const int32_t channels = source->m_Channels;
    const int32_t width = ax.patchEnd - ax.patchStart;
    const int32_t height = ay.patchEnd - ay.patchStart;
    XPixelBudgetCheck(width, height, channels, kAllocationFailed);

    // Tables made without a cache live in these until the call ends.
    XScaleCache ownHorizontal;
    XScaleCache ownVertical;
    const XScaleWeights *horizontal = nullptr;
    const XScaleWeights *vertical = nullptr;
    if (source->m_Width > 1)
        horizontal =
            &MakeWeights(source->m_Width, kScaleFilterCubic, 0, ax.count, ax.patchStart, ax.patchEnd, ax.frac,
                         ax.scale, channels, ax.flip, horizontalCache ? *horizontalCache : ownHorizontal);
    if (source->m_Height > 1)
        vertical =
            &MakeWeights(source->m_Height, kScaleFilterCubic, 1, ay.count, ay.patchStart, ay.patchEnd,
                         ay.frac, ay.scale, channels, ay.flip, verticalCache ? *verticalCache : ownVertical);

    XPixelMapPtr result(new XPixelMap(source->m_ColorSpace,
                                      XIntRect{ax.dst, ay.dst, ax.dst + width, ay.dst + height}, nullptr));
    XASSERT(result->m_Channels == channels);
    if (!horizontal && !vertical)
        FillCopies(*result, source->m_Samples);
    else if (!vertical)
        FillFromOneRow(*result, *source, *horizontal);
    else if (!horizontal)
        FillFromOneColumn(*result, *source, ay, *vertical);
    else
        FillSeparable(*result, *source, ay, *horizontal, *vertical);
    return result.release();
}
