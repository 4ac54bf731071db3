/*
 * Runs the tint functions of Separation and DeviceN colour spaces over byte samples, replacing
 * each colourant sample or group with the bytes of the alternate space. The function, the fourth
 * array item, is read and prepared once per call and then evaluated. Results are checked against
 * the pixel budget before they are allocated.
 */
#include "pdfread/PDFTintTransforms.h"

#include "XException.h"
#include "pdfread/PDFFunctionEvaluation.h"
#include "pixmap/XPixelBudgetCheck.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

namespace {

// The most distinct DeviceN inputs remembered with their results.
constexpr size_t kDeviceNCacheEntries = 1 << 16;

bool ReadTintFunction(QPDFObjectHandle array, PDFFunction &function) {
    if (!array.isArray() || array.getArrayNItems() < 4)
        return false;
    if (!ReadPDFFunction(function, array.getArrayItem(3)))
        return false;
    PreparePostScriptFunction(function);
    return true;
}

// NaN and values at or below 0 give 0. Other values are truncated after scaling, so 0.5 becomes
// 127 and anything from 1 up becomes 255.
uint8_t ToByte(double value) {
    if (!(value > 0))
        return 0;
    return static_cast<uint8_t>(std::trunc(std::min(value * 255, 255.0)));
}

void StoreOutputs(const PDFFunction &function, int32_t components, uint8_t *out) {
    for (int32_t j = 0; j < components; ++j) {
        const auto k = static_cast<size_t>(j);
        out[j] = k < function.outputs.size() && j < function.outputCount ? ToByte(function.outputs[k]) : 0;
    }
}

std::vector<uint8_t> ResultBuffer(size_t entries, int32_t components) {
    XPixelBudgetCheck(static_cast<int64_t>(entries), 1, components, kAllocationFailed);
    return std::vector<uint8_t>(entries * static_cast<size_t>(components));
}

} // namespace

bool ApplySeparationTintTransform(QPDFObjectHandle array, int32_t outputComponents,
                                  std::vector<uint8_t> &samples) {
    PDFFunction function;
    if (outputComponents < 1 || !ReadTintFunction(array, function))
        return false;
    // One byte of input has only 256 values, so the function is evaluated 256 times to build the
    // table, however large the image is.
    std::vector<uint8_t> table(256 * static_cast<size_t>(outputComponents));
    for (int b = 0; b < 256; ++b) {
        const double input = b / 255.0;
        EvaluatePDFFunction(function, &input, 1);
        StoreOutputs(function, outputComponents, table.data() + static_cast<size_t>(b * outputComponents));
    }
    std::vector<uint8_t> result = ResultBuffer(samples.size(), outputComponents);
    const auto m = static_cast<size_t>(outputComponents);
    for (size_t i = 0; i < samples.size(); ++i)
        std::memcpy(result.data() + i * m, table.data() + samples[i] * m, m);
    samples = std::move(result);
    return true;
}

bool ApplyDeviceNTintTransform(QPDFObjectHandle array, int32_t outputComponents,
                               std::vector<uint8_t> &samples) {
    PDFFunction function;
    if (outputComponents < 1 || !ReadTintFunction(array, function))
        return false;
    QPDFObjectHandle names = array.getArrayItem(1);
    // An empty or absent name array counts as one colourant, which keeps n from being 0 in the
    // division below. Trailing bytes short of a whole group are dropped.
    const size_t n = names.isArray() ? static_cast<size_t>(std::max(names.getArrayNItems(), 1)) : 1;
    const size_t entries = samples.size() / n;
    const auto m = static_cast<size_t>(outputComponents);
    std::vector<uint8_t> result = ResultBuffer(entries, outputComponents);
    std::vector<double> inputs(n);
    std::unordered_map<uint64_t, size_t> cache;
    for (size_t e = 0; e < entries; ++e) {
        const uint8_t *group = samples.data() + e * n;
        uint8_t *out = result.data() + e * m;
        uint64_t key = 0;
        if (n <= 8) {
            // Groups of up to 8 bytes are copied into a zeroed 64-bit key, so distinct groups give
            // distinct keys. The cache maps a key to the first entry whose result is already
            // written.
            std::memcpy(&key, group, n);
            const auto found = cache.find(key);
            if (found != cache.end()) {
                std::memcpy(out, result.data() + found->second * m, m);
                continue;
            }
        }
        for (size_t i = 0; i < n; ++i)
            inputs[i] = group[i] / 255.0;
        EvaluatePDFFunction(function, inputs.data(), static_cast<int32_t>(n));
        StoreOutputs(function, outputComponents, out);
        // Once 65536 groups are remembered, new groups are evaluated each time without being
        // added.
        if (n <= 8 && cache.size() < kDeviceNCacheEntries)
            cache.emplace(key, e);
    }
    samples = std::move(result);
    return true;
}
