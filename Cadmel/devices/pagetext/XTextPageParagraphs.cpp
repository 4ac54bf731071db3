/*
 * Splits blocks into paragraphs by line spacing. CollectGaps first groups the bottom-to-bottom
 * gaps between successive lines by the style of the lower line's tallest span, forming clusters
 * that stay within 5 % of their running average. It keeps each style's most populated cluster as
 * its usual gap. SplitParagraphs then cuts each block at the first line whose gap falls outside
 * that band, and inserts the remaining lines as a new block right after it, where the same check
 * continues.
 */
#include "pagetext/XTextArray.h"
#include "pagetext/XTextPage.h"

#include <algorithm>
#include <iterator>

namespace {

// The usual gap between lines whose tallest span has `style`, as a running average.
struct LineGap {
    const XTextStyle *style;
    float average;
    int32_t count;
};

const XTextStyle *TallestStyle(const XTextLine &line) {
    const XTextSpan *tallest = nullptr;
    for (const XTextSpan &span : line.spans)
        if (!tallest || span.box.Height() > tallest->box.Height())
            tallest = &span;
    return tallest ? tallest->style : nullptr;
}

float GapAbove(const XTextBlock &block, std::size_t k) {
    // Needs k of at least 1; the gap runs from the bottom of the line above to the bottom of line
    // k.
    return static_cast<float>(block.lines[k].box.y2 - block.lines[k - 1].box.y2);
}

bool IsNear(float gap, float average) {
    // For an average of 14, gaps from 13.3 to 14.7 count as near.
    return 0.95 * average <= gap && gap <= 1.05 * average;
}

std::vector<LineGap> CollectGaps(const std::vector<XTextBlock> &blocks) {
    std::vector<LineGap> gaps;
    for (const XTextBlock &block : blocks)
        for (std::size_t k = 1; k < block.lines.size(); ++k) {
            const float gap = GapAbove(block, k);
            // Gaps of zero or less, from overlapping lines or lines drawn upwards, are left out of
            // the statistics.
            if (gap <= 0)
                continue;
            const XTextStyle *style = TallestStyle(block.lines[k]);
            auto entry = std::find_if(gaps.begin(), gaps.end(), [&](const LineGap &g) {
                return g.style == style && IsNear(gap, g.average);
            });
            if (entry != gaps.end()) {
                // A running mean: an average of 14 over 2 gaps joined by 14.6 becomes 42.6 / 3 =
                // 14.2.
                entry->average = (entry->average * static_cast<float>(entry->count) + gap) /
                                 static_cast<float>(entry->count + 1);
                ++entry->count;
            } else {
                // A gap near no cluster of its style starts a new one, so one style can have
                // several clusters.
                gaps.push_back({style, gap, 1});
            }
        }
    // Only the most frequent gap of each style stays.
    std::vector<LineGap> usual;
    for (const LineGap &gap : gaps) {
        auto entry =
            std::find_if(usual.begin(), usual.end(), [&](const LineGap &g) { return g.style == gap.style; });
        // On equal counts the earlier cluster stays, because only a strictly larger count replaces
        // it.
        if (entry == usual.end())
            usual.push_back(gap);
        else if (gap.count > entry->count)
            *entry = gap;
    }
    return usual;
}

XRect LinesBox(const std::vector<XTextLine> &lines) {
    XRect box;
    for (const XTextLine &line : lines)
        box = XRect::Union(box, line.box);
    return box;
}

} // namespace

void XTextPage::SplitParagraphs() {
    const std::vector<LineGap> usual = CollectGaps(blocks);
    for (std::size_t b = 0; b < blocks.size(); ++b)
        for (std::size_t k = 1; k < blocks[b].lines.size(); ++k) {
            const XTextStyle *style = TallestStyle(blocks[b].lines[k]);
            auto entry =
                std::find_if(usual.begin(), usual.end(), [&](const LineGap &g) { return g.style == style; });
            // When the style has no usual gap, expected is 0, so any gap other than 0 splits the
            // block.
            const float expected = entry != usual.end() ? entry->average : 0;
            const float gap = GapAbove(blocks[b], k);
            if (!(gap < 0.95 * expected || gap > 1.05 * expected))
                continue;
            XTextBlock rest;
            std::vector<XTextLine> &lines = blocks[b].lines;
            rest.lines.assign(std::make_move_iterator(lines.begin() + static_cast<std::ptrdiff_t>(k)),
                              std::make_move_iterator(lines.end()));
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(k), lines.end());
            blocks[b].box = LinesBox(lines);
            rest.box = LinesBox(rest.lines);
            // The references into blocks[b] are not used after the insert, which may move the
            // blocks; the loop breaks right after it.
            XTextArrayMakeRoom(blocks, kFirstCapacity);
            blocks.insert(blocks.begin() + static_cast<std::ptrdiff_t>(b) + 1, std::move(rest));
            // The outer loop reaches the inserted block next, so the lines moved into it are
            // checked for further splits.
            break;
        }
}
