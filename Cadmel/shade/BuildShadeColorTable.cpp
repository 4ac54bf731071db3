#include "shade/BuildShadeColorTable.h"

#include "shade/XShade.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

double Unit(double value) {
    return std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0);
}

} // namespace

void BuildShadeColorTable(XShade &shade, const double *stops, int32_t count) {
    // Offset first, then the components and alpha.
    const int32_t values = shade.ComponentCount() + 1;
    const int64_t stride = values + 1;

    std::vector<const double *> ordered;
    if (stops != nullptr && count > 0) {
        ordered.reserve(static_cast<size_t>(count));
        for (int64_t i = 0; i < count; ++i) {
            const double *stop = stops + i * stride;
            if (std::isfinite(stop[0]))
                ordered.push_back(stop);
        }
    }
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const double *a, const double *b) { return a[0] < b[0]; });

    for (int32_t i = 0; i < XShade::kTableSize; ++i) {
        double *entry = shade.m_Function[i];
        if (ordered.empty()) {
            std::fill(entry, entry + values, 0.0);
            continue;
        }
        const double t = i / 255.0;
        const auto after = std::upper_bound(ordered.begin(), ordered.end(), t,
                                            [](double value, const double *stop) { return value < stop[0]; });
        if (after == ordered.begin() || after == ordered.end()) {
            const double *stop = after == ordered.begin() ? ordered.front() : ordered.back();
            for (int32_t k = 0; k < values; ++k)
                entry[k] = Unit(stop[1 + k]);
            continue;
        }
        // The offsets differ here: the lower one is at most t, the upper one above it.
        const double *low = *(after - 1);
        const double *high = *after;
        const double f = (t - low[0]) / (high[0] - low[0]);
        for (int32_t k = 0; k < values; ++k) {
            const double a = Unit(low[1 + k]);
            const double b = Unit(high[1 + k]);
            entry[k] = Unit(a + (b - a) * f);
        }
    }
    shade.m_UseFunction = 1;
}
