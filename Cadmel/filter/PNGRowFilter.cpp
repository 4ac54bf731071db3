#include "filter/PNGRowFilter.h"

#include "XAssert.h"

#include <cstdlib>
#include <cstring>

namespace {

int Paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a);
    const int pb = std::abs(p - b);
    const int pc = std::abs(p - c);
    if (pa <= pb && pa <= pc)
        return a;
    return pb <= pc ? b : c;
}

} // namespace

void UnfilterPNGRow(int type, const uint8_t *raw, const uint8_t *previous, uint8_t *out, int64_t count,
                    int64_t bytesPerPixel) {
    XASSERT(type >= 0 && type <= 4);
    if (type == 0) {
        std::memmove(out, raw, static_cast<size_t>(count));
        return;
    }
    // Each output byte lies at or before its raw byte, and every left neighbour is already final.
    for (int64_t i = 0; i < count; ++i) {
        const int a = i >= bytesPerPixel ? out[i - bytesPerPixel] : 0;
        const int b = previous ? previous[i] : 0;
        const int c = previous && i >= bytesPerPixel ? previous[i - bytesPerPixel] : 0;
        int predicted = 0;
        switch (type) {
        case 1:
            predicted = a;
            break;
        case 2:
            predicted = b;
            break;
        case 3:
            predicted = (a + b) >> 1;
            break;
        default:
            predicted = Paeth(a, b, c);
            break;
        }
        out[i] = static_cast<uint8_t>(raw[i] + predicted);
    }
}
