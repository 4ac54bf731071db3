// Test helpers that write a path as text ("M0,0 L10,0 C1,2 3,4 5,6 Z", coordinates rounded to three
// decimals) and list its points.
#pragma once

#include "geometry/XPath.h"

#include <charconv>
#include <cmath>
#include <string>
#include <vector>

// Rounds to three decimals, then writes the number in fixed form and strips trailing zeros and a
// bare point. For example, 2.5 becomes "2.500" and then "2.5", and 6.66666 becomes "6.667".
inline std::string RoundedNumber(double v) {
    double r = std::round(v * 1000) / 1000;
    // A value that rounds to negative zero, such as -0.0001, compares equal to 0; assigning 0
    // makes it print as "0" rather than "-0".
    if (r == 0)
        r = 0;
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, r, std::chars_format::fixed, 3);
    std::string s(buffer, result.ptr);
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0')
            s.pop_back();
        if (s.back() == '.')
            s.pop_back();
    }
    return s;
}

inline std::string PathText(const XPath &path) {
    // Indexed by the command value of each item.
    static const char letters[] = {'M', 'L', 'C', 'Z'};
    std::string text;
    const XPathItem *items = path.GetItems();
    // Each command item is followed by its coordinates: six for a curve, none for a close path and
    // two for any other command. The index therefore advances by 1 + count.
    for (int32_t i = 0; i < path.GetLength();) {
        const int32_t command = items[i].command;
        const int32_t count = command == XPath::kCurveTo ? 6 : command == XPath::kClosePath ? 0 : 2;
        if (!text.empty())
            text += ' ';
        text += letters[command];
        for (int32_t k = 0; k < count; ++k) {
            // Within a pair the coordinates are joined by a comma, and pairs are joined by a
            // space, giving "C1,2 3,4 5,6".
            if (k > 0)
                text += k % 2 ? ',' : ' ';
            text += RoundedNumber(items[i + 1 + k].coord);
        }
        i += 1 + count;
    }
    return text;
}

struct PathStep {
    int32_t command;
    XPoint end;
};

// Each command with its end point (the point itself for moves and lines; (0, 0) for close path).
inline std::vector<PathStep> PathSteps(const XPath &path) {
    std::vector<PathStep> steps;
    const XPathItem *items = path.GetItems();
    for (int32_t i = 0; i < path.GetLength();) {
        const int32_t command = items[i].command;
        const int32_t count = command == XPath::kCurveTo ? 6 : command == XPath::kClosePath ? 0 : 2;
        XPoint end(0, 0);
        // The end point is the last coordinate pair, at items i + count - 1 and i + count.
        if (count > 0)
            end = XPoint(items[i + count - 1].coord, items[i + count].coord);
        steps.push_back({command, end});
        i += 1 + count;
    }
    return steps;
}

// Whether every coordinate of the path is finite.
inline bool PathIsFinite(const XPath &path) {
    const XPathItem *items = path.GetItems();
    for (int32_t i = 0; i < path.GetLength();) {
        const int32_t command = items[i].command;
        const int32_t count = command == XPath::kCurveTo ? 6 : command == XPath::kClosePath ? 0 : 2;
        for (int32_t k = 1; k <= count; ++k)
            if (!std::isfinite(items[i + k].coord))
                return false;
        i += 1 + count;
    }
    return true;
}
