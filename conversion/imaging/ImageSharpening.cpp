/*
 * Sharpens an ARGB image by unsharp masking on luminance alone. Each pixel's integer luminance is
 * blurred by a separable 5 x 5 binomial kernel, first along rows and then down columns. The scaled
 * difference between the two is then added equally to red, green and blue. Three full-size int32
 * buffers hold the luminance, the row pass and the blur. The image changes only in the last pass,
 * so a stop during the first two leaves it untouched.
 */
#include "imaging/ImageSharpening.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

namespace {

// The luminance of a premultiplied pixel times 256 (BT.601 weights).
int32_t Luma(uint32_t p) {
    // The weights sum to 256, so white gives 255 * 256 = 65280.
    return static_cast<int32_t>(((p >> 16) & 0xFF) * 77 + ((p >> 8) & 0xFF) * 150 + (p & 0xFF) * 29);
}

// One pass of the binomial kernel 1 4 6 4 1 along a line of `count` values, edges repeated.
void BlurLine(const int32_t *in, int32_t *out, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        const auto at = [&](int32_t j) { return in[std::clamp(j, 0, count - 1)]; };
        out[i] = (at(i - 2) + 4 * at(i - 1) + 6 * at(i) + 4 * at(i + 1) + at(i + 2) + 8) >> 4;
    }
}

// The same pass down the columns for row `y` of `height` rows of `width` values, reading whole rows.
void BlurRowDown(const int32_t *in, int32_t *out, int32_t width, int32_t height, int32_t y) {
    const auto row = [&](int32_t j) {
        return in + static_cast<size_t>(std::clamp(j, 0, height - 1)) * static_cast<size_t>(width);
    };
    const int32_t *a = row(y - 2);
    const int32_t *b = row(y - 1);
    const int32_t *c = row(y);
    const int32_t *d = row(y + 1);
    const int32_t *e = row(y + 2);
    int32_t *target = out + static_cast<size_t>(y) * static_cast<size_t>(width);
    for (int32_t x = 0; x < width; ++x)
        target[x] = (a[x] + 4 * b[x] + 6 * c[x] + 4 * d[x] + e[x] + 8) >> 4;
}

// Rows done between two looks at whether to stop.
constexpr int32_t kRowsPerCheck = 64;

} // namespace

bool SharpenLuminance(ARGBImage &image, double amount, const std::function<bool()> &stopped) {
    const int32_t width = image.width;
    const int32_t height = image.height;
    if (width <= 0 || height <= 0 || amount == 0)
        return true;
    // The check runs only on rows 0, 64, 128 and so on. Testing `stopped` for emptiness lets a
    // default-constructed function mean never stop.
    const auto stopping = [&](int32_t y) { return y % kRowsPerCheck == 0 && stopped && stopped(); };
    const size_t count = image.pixels.size();
    const size_t rowLength = static_cast<size_t>(width);
    std::vector<int32_t> luma(count);
    std::vector<int32_t> pass(count);
    for (int32_t y = 0; y < height; ++y) {
        if (stopping(y))
            return false;
        const size_t start = static_cast<size_t>(y) * rowLength;
        for (size_t i = start; i < start + rowLength; ++i)
            luma[i] = Luma(image.pixels[i]);
        BlurLine(luma.data() + start, pass.data() + start, width);
    }
    std::vector<int32_t> blurred(count);
    for (int32_t y = 0; y < height; ++y) {
        if (stopping(y))
            return false;
        BlurRowDown(pass.data(), blurred.data(), width, height, y);
    }
    // The gain is the amount in 1/256 units, so 0.25 gives 64.
    const int32_t gain = static_cast<int32_t>(amount * 256);
    for (int32_t y = 0; y < height; ++y) {
        if (stopping(y))
            return false;
        const size_t start = static_cast<size_t>(y) * rowLength;
        for (size_t i = start; i < start + rowLength; ++i) {
            const uint32_t p = image.pixels[i];
            const int32_t alpha = static_cast<int32_t>(p >> 24);
            // Luminance difference in 8-bit units.
            const int32_t delta = ((luma[i] - blurred[i]) * gain) >> 16;
            if (delta == 0 || alpha == 0)
                continue;
            // Clamping to the alpha instead of 255 keeps each premultiplied channel no greater
            // than its alpha. The alpha byte itself is carried over unchanged.
            const auto channel = [&](int shift) {
                return static_cast<uint32_t>(
                           std::clamp(static_cast<int32_t>((p >> shift) & 0xFF) + delta, 0, alpha))
                       << shift;
            };
            image.pixels[i] = (p & 0xFF000000u) | channel(16) | channel(8) | channel(0);
        }
    }
    return true;
}
