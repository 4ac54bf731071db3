#include "imaging/ImageSharpening.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// The luminance of a premultiplied pixel times 256 (BT.601 weights).
int32_t Luma(uint32_t p) {
    return static_cast<int32_t>(((p >> 16) & 0xFF) * 77 + ((p >> 8) & 0xFF) * 150 + (p & 0xFF) * 29);
}

// One pass of the binomial kernel 1 4 6 4 1 along a line of `count` values `step` apart, edges repeated.
void BlurLine(const int32_t *in, int32_t *out, int32_t count, size_t step) {
    for (int32_t i = 0; i < count; ++i) {
        const auto at = [&](int32_t j) {
            return in[static_cast<size_t>(std::clamp(j, 0, count - 1)) * step];
        };
        out[static_cast<size_t>(i) * step] =
            (at(i - 2) + 4 * at(i - 1) + 6 * at(i) + 4 * at(i + 1) + at(i + 2) + 8) >> 4;
    }
}

} // namespace

void SharpenLuminance(ARGBImage &image, double amount) {
    const int32_t width = image.width;
    const int32_t height = image.height;
    if (width <= 0 || height <= 0 || amount == 0)
        return;
    const size_t count = image.pixels.size();
    std::vector<int32_t> luma(count);
    std::vector<int32_t> pass(count);
    for (size_t i = 0; i < count; ++i)
        luma[i] = Luma(image.pixels[i]);
    for (int32_t y = 0; y < height; ++y)
        BlurLine(luma.data() + static_cast<size_t>(y) * width, pass.data() + static_cast<size_t>(y) * width,
                 width, 1);
    std::vector<int32_t> blurred(count);
    for (int32_t x = 0; x < width; ++x)
        BlurLine(pass.data() + x, blurred.data() + x, height, static_cast<size_t>(width));
    const int32_t gain = static_cast<int32_t>(amount * 256);
    for (size_t i = 0; i < count; ++i) {
        const uint32_t p = image.pixels[i];
        const int32_t alpha = static_cast<int32_t>(p >> 24);
        // Luminance difference in 8-bit units.
        const int32_t delta = ((luma[i] - blurred[i]) * gain) >> 16;
        if (delta == 0 || alpha == 0)
            continue;
        const auto channel = [&](int shift) {
            return static_cast<uint32_t>(
                       std::clamp(static_cast<int32_t>((p >> shift) & 0xFF) + delta, 0, alpha))
                   << shift;
        };
        image.pixels[i] = (p & 0xFF000000u) | channel(16) | channel(8) | channel(0);
    }
}
