// The shapes of the path-heavy benchmark document, made from a fixed seed so that the program writing
// the document and the program drawing the same shapes straight through cairo see the same sequence.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>

namespace PathDocument {

constexpr int kPages = 36;
constexpr int kPaths = 600000;
constexpr int kPathsPerPage = 16667;
constexpr int kPageWidth = 816;
constexpr int kPageHeight = 1056;
constexpr uint32_t kSeed = 20240611;

// Paths on the 0-based page `page`: the same number on every page, the last one the rest.
constexpr int PathsOnPage(int page) {
    return page + 1 < kPages ? kPathsPerPage : kPaths - (kPages - 1) * kPathsPerPage;
}

// Fill colours as written in the markup, #AARRGGBB.
constexpr std::array<uint32_t, 5> kColors = {0xFF3366CC, 0xFFE07A5F, 0xCC2E8B57, 0xFF3D405B, 0x80F2CC8F};

// A closed polygon of 3 to 6 corners; coordinates in hundredths of a page unit.
struct Shape {
    static constexpr int kMaxPoints = 6;
    int pointCount = 0;
    std::array<int32_t, kMaxPoints> x{};
    std::array<int32_t, kMaxPoints> y{};
    uint32_t color = 0;
};

class ShapeMaker {
public:
    // The next shape: an axis-aligned rectangle (as rules and cell backgrounds are written) or an
    // irregular polygon around a centre (as chart markers and map areas are).
    void Next(Shape &shape) {
        const int32_t cx = Uniform(500, kPageWidth * 100 - 500);
        const int32_t cy = Uniform(500, kPageHeight * 100 - 500);
        shape.color = kColors[size_t(Uniform(0, int32_t(kColors.size()) - 1))];
        if (Uniform(0, 2) == 0) {
            const int32_t w = Uniform(20, 480);
            const int32_t h = Uniform(20, 480);
            shape.pointCount = 4;
            shape.x = {cx, cx + w, cx + w, cx};
            shape.y = {cy, cy, cy + h, cy + h};
            return;
        }
        shape.pointCount = Uniform(3, Shape::kMaxPoints);
        const double step = 2 * 3.141592653589793 / shape.pointCount;
        for (int i = 0; i < shape.pointCount; ++i) {
            const double radius = Uniform(100, 480);
            shape.x[size_t(i)] = cx + int32_t(std::lround(radius * std::cos(step * i)));
            shape.y[size_t(i)] = cy + int32_t(std::lround(radius * std::sin(step * i)));
        }
    }

private:
    int32_t Uniform(int32_t low, int32_t high) {
        return low + int32_t(m_Random() % uint32_t(high - low + 1));
    }

    std::mt19937 m_Random{kSeed};
};

// A coordinate in page units as an exporter writes it: no trailing zeros, no point for whole numbers.
inline void AppendCoordinate(std::string &out, int32_t hundredths) {
    out += std::to_string(hundredths / 100);
    const int32_t fraction = hundredths % 100;
    if (fraction != 0) {
        out += '.';
        out += char('0' + fraction / 10);
        if (fraction % 10 != 0)
            out += char('0' + fraction % 10);
    }
}

// The value the markup's coordinate stands for.
inline double Coordinate(int32_t hundredths) {
    return hundredths / 100.0;
}

} // namespace PathDocument
