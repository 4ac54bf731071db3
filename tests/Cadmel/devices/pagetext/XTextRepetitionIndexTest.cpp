#include "pagetext/XTextRepetitionIndex.h"
#include "pagetext/XTextCharMatching.h"
#include "pagetext/XTextLine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace {

// The search by definition: every later character of the line in order.
bool FindByScan(const XTextLine &line, std::size_t s, int32_t i, std::size_t &span, int32_t &index) {
    for (std::size_t r = s; r < line.spans.size(); ++r)
        for (int32_t j = r == s ? i + 1 : 0; j < line.spans[r].Count(); ++j)
            if (IsDuplicateAt(line.spans[s], i, line.spans[r], j, true)) {
                span = r;
                index = j;
                return true;
            }
    return false;
}

// Boxes of a few sizes crowded into a small area, a few values, and now and then a box that is not
// ordinary: the infinite sentinel, inverted, not a number, infinite or very large.
XTextLine RandomLine(std::mt19937 &random) {
    XTextLine line;
    std::uniform_int_distribution<int> spans(1, 4), count(0, 40), value(0, 3), odd(0, 30);
    std::uniform_real_distribution<double> place(0, 40), size(0.5, 6);
    for (int s = spans(random); s > 0; --s) {
        XTextSpan &span = line.spans.emplace_back();
        for (int c = count(random); c > 0; --c) {
            const double x = place(random), y = place(random) / 8, w = size(random), h = size(random);
            XRect box{x, y, x + w, y + h};
            switch (odd(random)) {
            case 0:
                box = XRect::Infinite();
                break;
            case 1:
                box = {x + w, y, x, y + h};
                break;
            case 2:
                box.x1 = std::nan("");
                break;
            case 3:
                box.x2 = std::numeric_limits<double>::infinity();
                break;
            case 4:
                box = {-1e300, -1e300, 1e300, 1e300};
                break;
            case 5:
                box = {x, y, x + 400, y + 400};
                break;
            default:
                break;
            }
            span.chars.push_back({box, 'a' + value(random)});
        }
    }
    return line;
}

} // namespace

TEST(XTextRepetitionIndex, FindsWhatAScanOfTheWholeLineFindsAlsoAfterErasures) {
    std::mt19937 random(13);
    int found = 0;
    for (int round = 0; round < 400; ++round) {
        XTextLine line = RandomLine(random);
        XTextRepetitionIndex index(line);
        for (std::size_t s = 0; s < line.spans.size(); ++s) {
            XTextSpan &span = line.spans[s];
            for (int32_t i = 0; i < span.Count();) {
                std::size_t expectedSpan = 0, actualSpan = 0;
                int32_t expectedIndex = 0, actualIndex = 0;
                const bool expected = FindByScan(line, s, i, expectedSpan, expectedIndex);
                ASSERT_EQ(index.FindRepetition(line, s, i, actualSpan, actualIndex), expected)
                    << "round " << round << " span " << s << " at " << i;
                if (!expected) {
                    ++i;
                    continue;
                }
                ++found;
                ASSERT_EQ(actualSpan, expectedSpan);
                ASSERT_EQ(actualIndex, expectedIndex);
                // As the clean-up does: the repeated character goes and the next one moves into its place.
                span.chars.erase(span.chars.begin() + i);
                index.NoteErased(s);
            }
        }
    }
    EXPECT_GT(found, 1000);
}
