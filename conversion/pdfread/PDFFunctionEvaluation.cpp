/*
 * Evaluates a PDFFunction record by its type and writes the results into its `outputs` vector. The
 * number written is limited by outputCount and by the size of `outputs`, both set while reading
 * from Range or C1. Sampled functions map each input through Domain and Encode to the nearest
 * table position, read the packed sample and scale it by Decode or Range. Exponential functions
 * interpolate between C0 and C1. Stitching functions pick a sub-function by Bounds and evaluate it
 * recursively. Type 4 runs the program that PreparePostScriptFunction parsed beforehand. Results
 * are clipped to the Range pair of each output when it exists.
 */
#include "pdfread/PDFFunctionEvaluation.h"

#include "pdfread/PostScriptInterpreter.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <set>

namespace {

// Clips `value` to pair `index` of `pairs` when the pair exists.
double ClipToPair(const std::vector<double> &pairs, size_t index, double value) {
    // Output j uses entries 2j and 2j+1. Range [0 1 0 0.5] clips 0.7 for output 1 to 0.5.
    if (2 * index + 1 >= pairs.size())
        return value;
    const double low = pairs[2 * index], high = pairs[2 * index + 1];
    if (value < low)
        return low;
    if (value > high)
        return high;
    return value;
}

// `bits` bits at bit offset `offset` of the table, most significant bit first; 0 beyond its end.
uint64_t ReadSample(const std::vector<uint8_t> &table, uint64_t offset, unsigned bits) {
    if (bits == 0 || offset + bits > static_cast<uint64_t>(table.size()) * 8)
        return 0;
    uint64_t value = 0;
    for (unsigned i = 0; i < bits; ++i) {
        const uint64_t bit = offset + i;
        // Bit 10 lies in byte 1 and is shifted right by 7 - 2 = 5. Twelve bits at offset 4 span
        // bytes 0 and 1.
        value = (value << 1) | ((table[bit / 8] >> (7 - bit % 8)) & 1u);
    }
    return value;
}

} // namespace

namespace {

// Parses the program of each function reached once, however many places share it.
void PrepareOnce(PDFFunction &function, std::set<const PDFFunction *> &prepared) {
    // Keying by address parses a shared sub-function once and stops at a loop among sub-functions.
    if (!prepared.insert(&function).second)
        return;
    if (function.functionType == 4)
        ParsePostScriptProgram(function.program, function.samples);
    for (const std::shared_ptr<PDFFunction> &sub : function.subFunctions)
        if (sub)
            PrepareOnce(*sub, prepared);
}

} // namespace

void PreparePostScriptFunction(PDFFunction &function) {
    std::set<const PDFFunction *> prepared;
    PrepareOnce(function, prepared);
}

void EvaluateSampledFunction(PDFFunction &function, const double *inputs, int32_t inputCount) {
    const size_t n = static_cast<size_t>(std::max<int16_t>(function.outputCount, 0));
    // With no outputs, or too few slots, the outputs are left unchanged.
    if (n == 0 || function.outputs.size() < n)
        return;
    uint64_t index = 0;
    uint64_t stride = 1;
    bool outside = false;
    // The first input varies fastest. With Size [4 3] and positions 2 and 1, index = 2 + 1 * 4 =
    // 6.
    for (int32_t i = 0; i < inputCount; ++i) {
        const size_t k = static_cast<size_t>(i);
        const double sizeValue = k < function.size.size() ? function.size[k] : 1;
        // A missing Size entry counts as 1. A non-finite Size, or one below 1, gives last = 0;
        // larger sizes are capped at 2^62 before 1 is subtracted.
        const double last =
            std::isfinite(sizeValue) && sizeValue >= 1 ? std::min(std::floor(sizeValue), 0x1p62) - 1 : 0;
        double e = 0;
        if (2 * k + 1 < function.domain.size()) {
            const double d0 = function.domain[2 * k], d1 = function.domain[2 * k + 1];
            if (d1 != d0) {
                const double x = std::clamp(inputs[i], std::min(d0, d1), std::max(d0, d1));
                double e0 = 0, e1 = last;
                if (2 * k + 1 < function.encode.size()) {
                    e0 = function.encode[2 * k];
                    e1 = function.encode[2 * k + 1];
                }
                // Encode defaults to [0 last]. With Domain [0 1], Encode [0 3] and x = 0.5, e =
                // 1.5, which rounds to position 2.
                e = e0 + (x - d0) * (e1 - e0) / (d1 - d0);
            }
        }
        // The negated comparison also turns NaN into 0.
        if (!(e >= 0))
            e = 0;
        e = std::min(e, last);
        const auto position = static_cast<uint64_t>(e + 0.5);
        uint64_t term = 0;
        // Any overflow marks the position as outside, and every output then reads sample 0.
        if (__builtin_mul_overflow(position, stride, &term) || __builtin_add_overflow(index, term, &index) ||
            __builtin_mul_overflow(stride, static_cast<uint64_t>(last) + 1, &stride))
            outside = true;
    }
    const unsigned bits = function.bitsPerSample;
    // The largest sample for the depth, such as 255 for 8 bits. A depth of 0 gives 0, and every
    // output becomes 0 before clipping.
    const double maxValue = bits == 0 ? 0 : std::ldexp(1.0, static_cast<int>(bits)) - 1;
    for (size_t j = 0; j < n; ++j) {
        uint64_t offset = 0;
        // The bit offset is (index * n + j) * bits. For index 6, n = 3, j = 1 and 8 bits, that is
        // 152.
        const bool beyond = outside || __builtin_mul_overflow(index, n, &offset) ||
                            __builtin_add_overflow(offset, j, &offset) ||
                            __builtin_mul_overflow(offset, uint64_t{bits}, &offset);
        const double v = beyond ? 0 : static_cast<double>(ReadSample(function.samples, offset, bits));
        // Decode is used when present, otherwise Range. A missing pair gives 0.
        const std::vector<double> &pairs = function.decode.empty() ? function.range : function.decode;
        double y0 = 0, y1 = 0;
        if (2 * j + 1 < pairs.size()) {
            y0 = pairs[2 * j];
            y1 = pairs[2 * j + 1];
        }
        // An 8-bit sample of 128 with Decode [0 1] gives 128 / 255, about 0.502.
        const double output = maxValue == 0 ? 0 : y0 + v * (y1 - y0) / maxValue;
        function.outputs[j] = ClipToPair(function.range, j, output);
    }
}

void EvaluateExponentialFunction(PDFFunction &function, double x) {
    const double t = std::pow(x, function.exponent);
    const size_t n =
        std::min(static_cast<size_t>(std::max<int16_t>(function.outputCount, 0)), function.outputs.size());
    for (size_t j = 0; j < n; ++j) {
        const double c0 = j < function.c0.size() ? function.c0[j] : 0;
        // Missing C0 and C1 entries default to 0 and 1.
        const double c1 = j < function.c1.size() ? function.c1[j] : 1;
        function.outputs[j] = ClipToPair(function.range, j, c0 + t * (c1 - c0));
    }
}

void EvaluateStitchingFunction(PDFFunction &function, double x) {
    const size_t count = function.subFunctionCount;
    if (count == 0)
        return;
    double d0 = 0, d1 = 1;
    if (function.domain.size() >= 2) {
        d0 = function.domain[0];
        d1 = function.domain[1];
    }
    // NaN becomes the domain start; the default domain is [0 1].
    x = std::isnan(x) ? d0 : std::clamp(x, std::min(d0, d1), std::max(d0, d1));
    const size_t bounds = std::min(function.bounds.size(), count - 1);
    size_t k = 0;
    // A value equal to a bound goes to the next sub-function: with Bounds [0.5], x = 0.5 gives k =
    // 1.
    while (k < bounds && x >= function.bounds[k])
        ++k;
    const double low = k == 0 ? d0 : function.bounds[k - 1];
    const double high = k == bounds ? d1 : function.bounds[k];
    double e0 = 0, e1 = 1;
    if (2 * k + 1 < function.encode.size()) {
        e0 = function.encode[2 * k];
        e1 = function.encode[2 * k + 1];
    }
    // With Domain [0 1], Bounds [0.5], Encode [0 1 0 1] and x = 0.75, k = 1, the part is 0.5 to 1,
    // and mapped = 0.5.
    const double mapped = high == low ? e0 : e0 + (x - low) * (e1 - e0) / (high - low);
    if (k >= function.subFunctions.size() || !function.subFunctions[k])
        return;
    PDFFunction &sub = *function.subFunctions[k];
    EvaluatePDFFunction(sub, &mapped, 1);
    // A stitching function read without Range has no outputs, so it takes the sub-function's
    // outputs and count.
    if (function.outputs.empty()) {
        function.outputs = sub.outputs;
        function.outputCount = sub.outputCount;
        return;
    }
    // Otherwise only as many outputs as both records hold are copied, clipped to this function's
    // Range.
    const size_t n = std::min(function.outputs.size(), sub.outputs.size());
    for (size_t j = 0; j < n; ++j)
        function.outputs[j] = ClipToPair(function.range, j, sub.outputs[j]);
}

void EvaluatePostScriptFunction(PDFFunction &function, const double *inputs, int32_t inputCount) {
    OperandStack stack;
    for (int32_t i = 0; i < inputCount; ++i)
        stack.PushReal(inputs[i]);
    RunPostScriptBlock(function.program, function.program.tokens, stack);
    // Reversing makes the pops start from the deepest entry, which becomes output 0. When fewer
    // numbers remain than outputs, the later outputs keep their previous values.
    stack.Reverse();
    const size_t n =
        std::min(static_cast<size_t>(std::max<int16_t>(function.outputCount, 0)), function.outputs.size());
    for (size_t j = 0; j < n; ++j) {
        double value = 0;
        if (!stack.PopNumber(value))
            break;
        function.outputs[j] = ClipToPair(function.range, j, value);
    }
}

void EvaluatePDFFunction(PDFFunction &function, const double *inputs, int32_t inputCount) {
    switch (function.functionType) {
    case 0:
        EvaluateSampledFunction(function, inputs, inputCount);
        break;
    // Types 2 and 3 use only the first input and need at least one.
    case 2:
        if (inputCount >= 1)
            EvaluateExponentialFunction(function, inputs[0]);
        break;
    case 3:
        if (inputCount >= 1)
            EvaluateStitchingFunction(function, inputs[0]);
        break;
    case 4:
        EvaluatePostScriptFunction(function, inputs, inputCount);
        break;
    default:
        break;
    }
}
