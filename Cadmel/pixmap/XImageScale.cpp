#include "pixmap/XImageScale.h"

#include "XAssert.h"
#include "XException.h"
#include "pixmap/XPixelBudgetCheck.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

constexpr double kPi = 3.141592653589793;
// The single-precision 0.0001 the edge tests compare with.
constexpr double kEdgeTolerance = 9.999999747378752e-05;

double Box(double d) {
    return d < 0.5 ? 1 : 0;
}

double Triangle(double d) {
    return d < 1 ? 1 - d : 0;
}

double Cubic(double d) {
    return d < 1 ? (2 * d - 3) * d * d + 1 : 0;
}

double Lanczos(double d, double n) {
    if (d >= n)
        return 0;
    if (d == 0)
        return 1;
    return std::sin(kPi * d) * std::sin(kPi * d / n) / (kPi * d * kPi * d / n);
}

double Lanczos2(double d) {
    return Lanczos(d, 2);
}

double Lanczos3(double d) {
    return Lanczos(d, 3);
}

double Mitchell(double d) {
    if (d < 1)
        return ((21 * d - 36) * d * d + 16) / 18;
    if (d < 2)
        return (((-7 * d + 36) * d - 60) * d + 32) / 18;
    return 0;
}

// Position of the entry that follows entry `e`.
int32_t NextEntryPosition(const XScaleWeights &weights, int32_t e) {
    return weights.m_Data[e] + 2 + weights.m_Data[weights.m_Data[e] + 1];
}

bool SameParameters(const XScaleCache &cache, int32_t sourceSize, const XScaleFilter &filter, int32_t wrap,
                    int32_t count, int32_t patchStart, int32_t patchEnd, double frac, double scale,
                    int32_t channels, int32_t flip) {
    return cache.m_Weights && cache.m_SourceSize == sourceSize && cache.m_DstOffset == frac &&
           cache.m_DstScale == scale && cache.m_Filter == &filter && cache.m_Wrap == wrap &&
           cache.m_DstCount == count && cache.m_PatchStart == patchStart && cache.m_PatchEnd == patchEnd &&
           cache.m_NChannels == channels && cache.m_Flip == flip;
}

} // namespace

const XScaleFilter kScaleFilterBox{1, Box};
const XScaleFilter kScaleFilterTriangle{1, Triangle};
const XScaleFilter kScaleFilterCubic{1, Cubic};
const XScaleFilter kScaleFilterLanczos2{2, Lanczos2};
const XScaleFilter kScaleFilterLanczos3{3, Lanczos3};
const XScaleFilter kScaleFilterMitchell{2, Mitchell};

void InitWeights(XScaleWeights &weights, int32_t j) {
    const int32_t e = j - weights.m_PatchStart;
    XASSERT(weights.m_Count == e - 1);
    XASSERT(e < weights.m_EntryCount);
    const int32_t position = e == 0 ? weights.m_EntryCount : NextEntryPosition(weights, e - 1);
    weights.m_Data[e] = position;
    weights.m_Data[position] = 0;
    weights.m_Data[position + 1] = 0;
    weights.m_Count = e;
    weights.m_NewEntry = 1;
}

void AddWeight(XScaleWeights &weights, int32_t j, int32_t i, const XScaleFilter &filter, int32_t sourceSize,
               double frac, double F, double G, double scale) {
    if (i < 0 || i >= sourceSize)
        return;
    const double distance = std::fabs((j - frac + 0.5 - (i + 0.5) * scale / sourceSize) * G);
    const double v = filter.kernel(distance) * F;
    int32_t w = static_cast<int32_t>(std::trunc(v * 256 + 0.5));
    if (w == 0) {
        if (!weights.m_NewEntry || !(v > 0))
            return;
        w = 1;
    }
    int32_t *entry = weights.Entry(j - weights.m_PatchStart);
    int32_t &min = entry[0];
    int32_t &len = entry[1];
    int32_t *run = entry + 2;
    if (weights.m_NewEntry) {
        weights.m_NewEntry = 0;
        min = i;
        len = 1;
        run[0] = w;
    } else if (i < min) {
        const int32_t shift = min - i;
        XASSERT(len + shift <= weights.m_MaxLength);
        std::copy_backward(run, run + len, run + len + shift);
        std::fill(run, run + shift, 0);
        run[0] = w;
        min = i;
        len += shift;
    } else if (i >= min + len) {
        std::fill(run + len, run + (i - min), 0);
        len = i - min + 1;
        XASSERT(len - 1 == i - min);
        XASSERT(len <= weights.m_MaxLength);
        run[len - 1] = w;
    } else {
        run[i - min] += w;
    }
}

void NormaliseWeights(XScaleWeights &weights, int32_t j, int32_t count, double frac, double scale) {
    int32_t *entry = weights.Entry(j - weights.m_PatchStart);
    const int32_t len = entry[1];
    int32_t *run = entry + 2;
    if (len == 0)
        return;
    int32_t sum = 0;
    for (int32_t k = 0; k < len; ++k)
        sum += run[k];
    const bool first = j == 0;
    const bool last = j == count - 1;
    bool adjust = (!first && !last) || sum > 256;
    if (sum != 256) {
        // An edge pixel counts as whole when the image edge meets its pixel boundary.
        adjust =
            adjust || (first && frac < kEdgeTolerance) || (last && count - (frac + scale) < kEdgeTolerance);
    }
    if (adjust)
        *std::max_element(run, run + len) += 256 - sum;
}

void ReorderWeights(XScaleWeights &weights, int32_t j, int32_t sourceSize) {
    int32_t *entry = weights.Entry(j - weights.m_PatchStart);
    const int32_t max = weights.m_MaxLength;
    const int32_t min = entry[0];
    const int32_t len = entry[1];
    XASSERT(len <= max);
    XASSERT(min + len <= sourceSize);
    int32_t *run = entry + 2;
    std::vector<int32_t> ring(static_cast<size_t>(max), 0);
    for (int32_t k = 0; k < len; ++k)
        ring[static_cast<size_t>((min + k) % max)] = run[k];
    std::copy(ring.begin(), ring.end(), run);
    entry[0] = std::min(min, sourceSize - max);
    entry[1] = max;
}

const XScaleWeights &MakeWeights(int32_t sourceSize, const XScaleFilter &filter, int32_t wrap, int32_t count,
                                 int32_t patchStart, int32_t patchEnd, double frac, double scale,
                                 int32_t channels, int32_t flip, XScaleCache &cache) {
    if (SameParameters(cache, sourceSize, filter, wrap, count, patchStart, patchEnd, frac, scale, channels,
                       flip))
        return *cache.m_Weights;
    cache.m_Weights.reset();

    const double support = filter.width;
    const bool shrinking = scale < sourceSize;
    int64_t maxLength = 2 * filter.width;
    if (shrinking)
        maxLength =
            std::min<int64_t>(sourceSize, static_cast<int64_t>(std::ceil(2 * support * sourceSize / scale)));
    const int64_t entries = int64_t{patchEnd} - patchStart;
    XASSERT(entries > 0 && maxLength > 0);
    const int64_t size = (maxLength + 3) * (entries + 1);
    if (size > kPixelBudgetMaxBytes / int64_t{sizeof(int32_t)})
        XThrow(kAllocationFailed);

    auto weights = std::make_unique<XScaleWeights>();
    try {
        weights->m_Data.assign(static_cast<size_t>(size), 0);
    } catch (const std::bad_alloc &) {
        XThrow(kAllocationFailed);
    }
    weights->m_Flip = flip;
    weights->m_MaxLength = static_cast<int32_t>(maxLength);
    weights->m_NChannels = channels;
    weights->m_PatchStart = patchStart;
    weights->m_EntryCount = static_cast<int32_t>(entries);

    const double F = shrinking ? scale / sourceSize : 1;
    const double G = shrinking ? 1 : sourceSize / scale;
    for (int32_t j = patchStart; j < patchEnd; ++j) {
        const double centre = (j - frac + 0.5) * sourceSize / scale - 0.5;
        InitWeights(*weights, j);
        // Sources outside the image add nothing, so the run starts and ends inside it.
        const double first = std::max(std::ceil(centre - support / F), 0.0);
        const double last = std::min(std::floor(centre + support / F), sourceSize - 1.0);
        for (double i = first; i <= last; ++i)
            AddWeight(*weights, j, static_cast<int32_t>(i), filter, sourceSize, frac, F, G, scale);
        NormaliseWeights(*weights, j, count, frac, scale);
        if (wrap)
            ReorderWeights(*weights, j, sourceSize);
    }
    weights->m_Count = weights->m_Count + 1;

    cache.m_SourceSize = sourceSize;
    cache.m_DstOffset = frac;
    cache.m_DstScale = scale;
    cache.m_Filter = &filter;
    cache.m_Wrap = wrap;
    cache.m_DstCount = count;
    cache.m_PatchStart = patchStart;
    cache.m_PatchEnd = patchEnd;
    cache.m_NChannels = channels;
    cache.m_Flip = flip;
    cache.m_Weights = std::move(weights);
    return *cache.m_Weights;
}
