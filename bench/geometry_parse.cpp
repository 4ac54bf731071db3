// Parses a page of 100,000 paths with realistic "Data" strings: once as bare strings through the
// abbreviated-syntax reader, once as page markup through the XML reader and then the geometry reader, and
// once more as PathGeometry markup. Prints paths per second for each.
#include "ProgramUsage.h"
#include "render/XPSRenderInternal.h"

#include "xml/XXMLDocument.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

// Paths on each generated page; every timed round walks all of them.
constexpr int kPaths = 100000;
// Rounds per measurement; only the best is kept, so one slow round does not lower the printed
// rate.
constexpr int kRounds = 5;

// Makes path Data strings of six kinds, picked at random. The generator's seed is fixed, so every
// run builds the same pages and rates can be compared between runs.
class DataMaker {
public:
    std::string Make() {
        std::string data;
        // Six outcomes of the draw, one per case (the default takes the last), so each kind is
        // about a sixth of the paths.
        switch (m_Random() % 6) {
        case 0: // rectangle, as table rules and backgrounds are written
            Add(data, "M ", X(), ",", Y(), " L ", X(), ",", Y(), " ", X(), ",", Y(), " ", X(), ",", Y(),
                " Z");
            break;
        case 1: // glyph-like outline: a closed run of cubic curves and lines
            // In XPS abbreviated syntax, F1 selects the nonzero fill rule, so this kind also sets
            // the rule the reader reports through fillRule.
            data = "F1 M " + X() + "," + Y();
            // Between 6 and 25 segments; a draw of 1 or 2 modulo 3 gives a cubic, so about two of
            // three segments are curves.
            for (int i = 0, n = 6 + int(m_Random() % 20); i < n; ++i) {
                if (m_Random() % 3)
                    Add(data, " C ", X(), ",", Y(), " ", X(), ",", Y(), " ", X(), ",", Y());
                else
                    Add(data, " L ", X(), ",", Y());
            }
            data += " Z";
            break;
        case 2: // relative polyline, as chart exporters write
            // Lowercase l makes every following pair relative; 10 to 49 pairs follow.
            data = "M" + X() + "," + Y() + " l";
            for (int i = 0, n = 10 + int(m_Random() % 40); i < n; ++i)
                Add(data, " ", D(), ",", D());
            break;
        case 3: // rounded rectangle with arcs
            // Fixed numbers: this kind uses only the switch's draw.
            Add(data, "M 10,0 H 90 A 10,10 0 0 1 100,10 V 40 A 10,10 0 0 1 90,50 H 10 ",
                "A 10,10 0 0 1 0,40 V 10 A 10,10 0 0 1 10,0 Z");
            break;
        case 4: // smooth and quadratic curves
            Add(data, "M", X(), ",", Y(), " Q", X(), ",", Y(), " ", X(), ",", Y(), " S", X(), ",", Y(), " ",
                X(), ",", Y());
            break;
        default: // hairline
            Add(data, "M ", X(), ",", Y(), " L ", X(), ",", Y());
            break;
        }
        return data;
    }

private:
    // Fold expression: appends every part in order, string literals and std::string alike.
    template <typename... Parts> static void Add(std::string &data, const Parts &...parts) {
        ((data += parts), ...);
    }
    std::string Number(double v) {
        char buffer[32];
        // Two decimals, as exporters commonly write; the largest value drawn, 1056.00, fits the
        // buffer easily.
        std::snprintf(buffer, sizeof buffer, "%.2f", v);
        return buffer;
    }
    // The X and Y ranges match the FixedPage Width and Height written in main, so absolute points
    // fall on the page.
    std::string X() { return Number(std::uniform_real_distribution<double>(0, 816)(m_Random)); }
    std::string Y() { return Number(std::uniform_real_distribution<double>(0, 1056)(m_Random)); }
    // Small signed steps for the relative polyline.
    std::string D() { return Number(std::uniform_real_distribution<double>(-20, 20)(m_Random)); }

    std::mt19937 m_Random{12345};
};

// Best of a few rounds, in paths per second.
template <typename Work> double PathsPerSecond(Work work) {
    // The rate uses the count that work returns, so the markup rounds report the paths they
    // actually walked.
    double best = 0;
    for (int round = 0; round < kRounds; ++round) {
        const auto start = std::chrono::steady_clock::now();
        const size_t paths = work();
        const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
        best = std::max(best, double(paths) / seconds.count());
    }
    return best;
}

} // namespace

int main(int argc, char **argv) {
    const ProgramUsage usage(argc, argv, "geometry_parse");
    if (usage.HelpAsked() || !usage.Operands(0, 0))
        return usage.Refuse();
    DataMaker maker;
    std::vector<std::string> data;
    data.reserve(kPaths);
    size_t bytes = 0;
    // Both pages share this header and the same Fill, so they differ only in how the geometry is
    // written.
    std::string page = "<FixedPage Width=\"816\" Height=\"1056\" xml:lang=\"en-us\">";
    std::string geometryPage = page;
    for (int i = 0; i < kPaths; ++i) {
        data.push_back(maker.Make());
        bytes += data.back().size();
        page += "<Path Data=\"" + data.back() + "\" Fill=\"#FF1F3A5C\"/>";
        geometryPage += "<Path Fill=\"#FF1F3A5C\"><Path.Data><PathGeometry Figures=\"" + data.back() +
                        "\"/></Path.Data></Path>";
    }
    page += "</FixedPage>";
    geometryPage += "</FixedPage>";

    // Summed from every parsed path and printed at the end, so the parse results are used.
    int64_t checksum = 0;
    const double strings = PathsPerSecond([&] {
        for (const std::string &d : data) {
            // A fresh rule for each path, since the reader takes it by reference.
            XPSFillRule fillRule = XPSFillRule::EvenOdd;
            const auto path = ParseAbbreviatedGeometry(d, fillRule);
            // A path that fails to parse adds nothing but still counts toward the rate.
            checksum += path ? path->GetLength() : 0;
        }
        return data.size();
    });
    const double markup = PathsPerSecond([&] {
        // Parsing happens inside the timed work, so this rate includes the XML reading.
        XXMLDocument document;
        document.Parse(page.c_str(), page.size());
        size_t paths = 0;
        // The document's first child is FixedPage; its children are the Path elements, one per
        // path counted.
        for (const XXMLElement *e = document.firstChild->firstChild; e; e = e->nextSibling, ++paths) {
            XPSFillRule fillRule = XPSFillRule::EvenOdd;
            const auto path = ParseAbbreviatedGeometry(e->GetAttribute("Data"), fillRule);
            checksum += path ? path->GetLength() : 0;
        }
        return paths;
    });
    const double elements = PathsPerSecond([&] {
        XXMLDocument document;
        document.Parse(geometryPage.c_str(), geometryPage.size());
        size_t paths = 0;
        for (const XXMLElement *e = document.firstChild->firstChild; e; e = e->nextSibling, ++paths) {
            XPSFillRule fillRule = XPSFillRule::EvenOdd;
            const auto path =
                ParsePathGeometry(nullptr, *e->firstChild->firstChild, XPSGeometryMode::Fill, fillRule);
            checksum += path ? path->GetLength() : 0;
        }
        return paths;
    });

    // Average Data length: total bytes over kPaths.
    std::printf("%d paths, %zu bytes of Data (%.1f per path)\n", kPaths, bytes, double(bytes) / kPaths);
    std::printf("abbreviated syntax, strings only:       %.0f paths/s\n", strings);
    std::printf("page markup, XML reader + Data:         %.0f paths/s\n", markup);
    std::printf("page markup, XML reader + PathGeometry: %.0f paths/s\n", elements);
    std::printf("(checksum %lld)\n", static_cast<long long>(checksum));
    return 0;
}
