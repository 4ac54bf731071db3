// Lines of characters crowded into a small area for the tests of the search for characters drawn twice,
// and that search done the plain way.
#pragma once

#include "pagetext/XTextCharMatching.h"
#include "pagetext/XTextLine.h"

#include <cmath>
#include <limits>
#include <random>

// The search by definition: every later character of the line in order.
inline bool FindRepetitionByScan(const XTextLine &line, std::size_t s, int32_t i, std::size_t &span,
                                 int32_t &index) {
    for (std::size_t r = s; r < line.spans.size(); ++r)
        for (int32_t j = r == s ? i + 1 : 0; j < line.spans[r].Count(); ++j)
            if (IsDuplicateAt(line.spans[s], i, line.spans[r], j, true)) {
                span = r;
                index = j;
                return true;
            }
    return false;
}

// Boxes of a few sizes crowded into a small area, a few values and spaces, and now and then a box that is
// not ordinary: the infinite sentinel, inverted, not a number, infinite or very large.
inline XTextLine RandomTextLine(std::mt19937 &random) {
    XTextLine line;
    std::uniform_int_distribution<int> spans(1, 4), count(0, 40), value(0, 4), odd(0, 30);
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
            const int v = value(random);
            span.chars.push_back({box, v == 4 ? 32 : 'a' + v});
        }
    }
    return line;
}
