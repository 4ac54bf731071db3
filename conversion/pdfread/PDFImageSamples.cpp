/*
 * Prepares image samples as one byte each before colour work: it reads the Decode array, widens
 * packed 1-, 2-, 4- and 16-bit rows to bytes, rescales those bytes by Decode pairs, and replaces
 * indices with colour-table entries. Each step rewrites the caller's vector in place. The indexed
 * step reads indices back off the 0..255 scale that the widening produces.
 */
#include "pdfread/PDFImageSamples.h"

#include "XException.h"
#include "pixmap/XPixelBudgetCheck.h"

#include <algorithm>
#include <cmath>
#include <cstring>

std::vector<double> CopyDecodeArray(QPDFObjectHandle dictionary) {
    QPDFObjectHandle array = dictionary.getKey("/Decode");
    // /D is the abbreviated key of inline image dictionaries, and it is read only when /Decode is
    // not an array.
    if (!array.isArray())
        array = dictionary.getKey("/D");
    std::vector<double> decode;
    if (!array.isArray())
        return decode;
    // At most 64 numbers are kept. An item that is not a number still holds its place as 0, so
    // later pairs stay aligned with their components.
    const int count = std::min(array.getArrayNItems(), 64);
    for (int i = 0; i < count; ++i) {
        QPDFObjectHandle item = array.getArrayItem(i);
        decode.push_back(item.isNumber() ? item.getNumericValue() : 0);
    }
    return decode;
}

bool ExpandSamplesTo8Bits(std::vector<uint8_t> &samples, int64_t width, int64_t height, int32_t components,
                          int32_t depth, const std::vector<double> &decode) {
    if (depth != 1 && depth != 2 && depth != 4 && depth != 16)
        return false;
    const int64_t perRow = width * components;
    const int64_t rowBytes = (perRow * depth + 7) / 8;
    XPixelBudgetCheck(width, height, components, kAllocationFailed);
    std::vector<uint8_t> out(static_cast<size_t>(perRow * height));
    const bool inverted = depth == 1 && decode.size() == 2 && decode[0] == 1 && decode[1] == 0;
    const size_t available = samples.size();
    for (int64_t y = 0; y < height; ++y) {
        const int64_t rowStart = y * rowBytes;
        uint8_t *target = out.data() + y * perRow;
        for (int64_t i = 0; i < perRow; ++i) {
            uint8_t value = 0;
            if (depth == 16) {
                const int64_t at = rowStart + 2 * i;
                value = static_cast<size_t>(at) < available ? samples[static_cast<size_t>(at)] : 0;
            } else {
                const int64_t bit = i * depth;
                const auto at = static_cast<size_t>(rowStart + bit / 8);
                const int raw =
                    at < available ? (samples[at] >> (8 - depth - bit % 8)) & ((1 << depth) - 1) : 0;
                value = static_cast<uint8_t>(depth == 1 ? (raw ? 255 : 0) : depth == 2 ? raw * 85 : raw * 17);
                if (inverted)
                    value = static_cast<uint8_t>(255 - value);
            }
            target[i] = value;
        }
    }
    samples = std::move(out);
    return true;
}

void ApplyDecodeArray(std::vector<uint8_t> &samples, int32_t components, const std::vector<double> &decode,
                      double maxValue) {
    const size_t pairs = decode.size() / 2;
    if (pairs == 0 || components < 1 || !(maxValue > 0))
        return;
    const size_t used = std::min(pairs, static_cast<size_t>(components));
    for (size_t i = 0; i < samples.size(); ++i) {
        const size_t k = i % static_cast<size_t>(components);
        if (k >= used)
            continue;
        const double low = decode[2 * k], high = decode[2 * k + 1];
        // For a tint with maxValue 1 and the pair [1 0], byte 51 gives 1 + 0.2 x (0 - 1) = 0.8,
        // stored as 204. For a 4-bit index with maxValue 15 and the pair [0 15], byte 34 gives 2,
        // stored as 2 / 15 x 255 = 34.
        const double value = (low + samples[i] / 255.0 * (high - low)) / maxValue * 255;
        samples[i] = static_cast<uint8_t>(std::isnan(value) ? 0 : std::clamp(std::lround(value), 0L, 255L));
    }
}

bool ExpandIndexedSamples(const PDFImageColorSpace &space, int32_t depth, std::vector<uint8_t> &samples) {
    if (!space.base || space.lookup.empty())
        return false;
    const auto m = static_cast<size_t>(space.base->components);
    XPixelBudgetCheck(static_cast<int64_t>(samples.size()), 1, space.base->components, kAllocationFailed);
    std::vector<uint8_t> out(samples.size() * m);
    // The usable entries are the fewer of highestIndex + 1 and the table's entries, counting a
    // partial last one. The missing bytes of that partial entry read as 0.
    const size_t entries =
        std::min(static_cast<size_t>(space.highestIndex) + 1, (space.lookup.size() + m - 1) / m);
    const size_t last = entries - 1;
    for (size_t i = 0; i < samples.size(); ++i) {
        const uint8_t v = samples[i];
        size_t index = depth == 1 ? (v == 255 ? 1 : 0) : depth == 2 ? v / 85 : depth == 4 ? v / 17 : v;
        index = std::min(index, last);
        for (size_t c = 0; c < m; ++c) {
            const size_t at = index * m + c;
            out[i * m + c] = at < space.lookup.size() ? space.lookup[at] : 0;
        }
    }
    samples = std::move(out);
    return true;
}
