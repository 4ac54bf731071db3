#include "pagetext/XTextPage.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

bool IsWhiteSpace(char32_t c) {
    return c == 32 || (c >= 9 && c <= 13);
}

int64_t ToInt32Range(double v) {
    if (std::isnan(v))
        return 0;
    return static_cast<int64_t>(std::clamp(v, static_cast<double>(std::numeric_limits<int32_t>::min()),
                                           static_cast<double>(std::numeric_limits<int32_t>::max())));
}

int32_t Saturate(int64_t v) {
    return static_cast<int32_t>(
        std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Whole-pixel box of a rectangle given as origin and size; edges within 2^-23 of a pixel are not pushed
// outward.
XTextIntBox IntBoxFromRect(double x, double y, double width, double height) {
    constexpr double kEpsilon = 1.0 / 8388608;
    const int64_t x1 = ToInt32Range(std::floor(x + kEpsilon));
    const int64_t y1 = ToInt32Range(std::floor(y + kEpsilon));
    const int64_t x2 = ToInt32Range(std::ceil(x + width - kEpsilon));
    const int64_t y2 = ToInt32Range(std::ceil(y + height - kEpsilon));
    return {Saturate(std::min(x1, x2)), Saturate(std::min(y1, y2)), Saturate(std::llabs(x2 - x1)),
            Saturate(std::llabs(y2 - y1))};
}

} // namespace

std::u32string XTextPage::CopyWideTextWithBoxes(std::u32string_view separator,
                                                std::vector<XTextIntBox> *boxes) const {
    std::u32string text;
    std::vector<XTextIntBox> textBoxes;
    for (const XTextBlock &block : blocks)
        for (const XTextLine &line : block.lines) {
            for (const XTextSpan &span : line.spans)
                for (const XTextChar &ch : span.chars) {
                    auto c = static_cast<char32_t>(ch.unicode);
                    if (ch.unicode <= 32 && IsWhiteSpace(c)) {
                        if (text.empty() || IsWhiteSpace(text.back()))
                            continue;
                        c = 32;
                    } else if (ch.unicode <= 32) {
                        c = '?';
                    }
                    const XRect &r = ch.box;
                    text += c;
                    textBoxes.push_back(IntBoxFromRect(std::min(r.x1, r.x2), std::min(r.y1, r.y2),
                                                       std::fabs(r.Width()), std::fabs(r.Height())));
                }
            if (!text.empty() && IsWhiteSpace(text.back())) {
                text.pop_back();
                textBoxes.pop_back();
            }
            text += separator;
            textBoxes.resize(text.size());
        }
    if (boxes)
        *boxes = std::move(textBoxes);
    return text;
}
