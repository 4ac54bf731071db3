// Writes a benchmark document of long paths, PAGES pages of 816 x 1056:
//   polygons: each page fills 2,000 random polygons of 2,500 corners, each its own Path;
//   geometry: each page keeps one geometry of 5,000 line segments in its resources and fills it 400 times,
//             in a grid of smaller copies.
// The shapes come from a fixed seed, so every run writes the same document. With OUTPUT standard output,
// only the document goes there and the line printed goes to standard error.
//
// make_long_path_document polygons|geometry PAGES OUTPUT

#include "FVProgramEntry.h"
#include "HarnessArguments.h"
#include "PathDocumentShapes.h"
#include "ProgramUsage.h"
#include "StandardOutputFile.h"
#include "XPSPackageBuilder.h"

#include <cmath>
#include <cstdio>
#include <exception>
#include <random>
#include <string>
#include <string_view>

namespace {

constexpr int kPolygonsPerPage = 2000;
constexpr int kPolygonCorners = 2500;
constexpr int kGeometrySegments = 5000;
constexpr int kGeometryUses = 400;
constexpr int kGeometryColumns = 20;
constexpr int kMaxPages = 1000;

class Random {
public:
    int32_t Uniform(int32_t low, int32_t high) {
        return low + int32_t(m_Random() % uint32_t(high - low + 1));
    }

private:
    std::mt19937 m_Random{PathDocument::kSeed};
};

// Appends " x,y".
void AppendPoint(std::string &markup, int32_t x, int32_t y) {
    markup += ' ' + std::to_string(x) + ',' + std::to_string(y);
}

// A closed polygon of `corners` points at random distances around a centre, in whole units (a page of
// polygons stays within the size a page part may have).
std::string PolygonFigures(Random &random, int corners, int32_t cx, int32_t cy, int32_t radius) {
    std::string figures = "M";
    const double step = 2 * 3.141592653589793 / corners;
    for (int i = 0; i < corners; ++i) {
        const double r = random.Uniform(radius / 4, radius);
        AppendPoint(figures, cx + int32_t(std::lround(r * std::cos(step * i))),
                    cy + int32_t(std::lround(r * std::sin(step * i))));
        if (i == 0)
            figures += " L";
    }
    return figures + " Z";
}

std::string ColorText(Random &random) {
    const uint32_t argb =
        PathDocument::kColors[size_t(random.Uniform(0, int32_t(PathDocument::kColors.size()) - 1))];
    char text[10];
    std::snprintf(text, sizeof text, "#%08X", unsigned(argb));
    return text;
}

std::string PolygonPage(Random &random) {
    std::string content = "\n";
    for (int i = 0; i < kPolygonsPerPage; ++i) {
        const int32_t cx = random.Uniform(50, PathDocument::kPageWidth - 50);
        const int32_t cy = random.Uniform(50, PathDocument::kPageHeight - 50);
        content += "<Path Data=\"" + PolygonFigures(random, kPolygonCorners, cx, cy, 50) + "\" Fill=\"" +
                   ColorText(random) + "\"/>\n";
    }
    return content;
}

std::string GeometryPage(Random &random) {
    // The geometry spans 0 to 1,000 units; each use scales it into its cell of the grid.
    const int32_t side = 1000;
    std::string content = "\n<FixedPage.Resources><ResourceDictionary "
                          "xmlns:x=\"http://schemas.microsoft.com/xps/2005/06/"
                          "resourcedictionary-key\"><PathGeometry x:Key=\"g\" "
                          "Figures=\"" +
                          PolygonFigures(random, kGeometrySegments, side / 2, side / 2, side / 2) +
                          "\"/></ResourceDictionary></FixedPage.Resources>\n";
    const int rows = kGeometryUses / kGeometryColumns;
    const double cellWidth = double(PathDocument::kPageWidth) / kGeometryColumns;
    const double cellHeight = double(PathDocument::kPageHeight) / rows;
    const double scale = std::min(cellWidth, cellHeight) / side;
    for (int i = 0; i < kGeometryUses; ++i) {
        char transform[96];
        std::snprintf(transform, sizeof transform, "%.4f,0,0,%.4f,%.2f,%.2f", scale, scale,
                      (i % kGeometryColumns) * cellWidth, (i / kGeometryColumns) * cellHeight);
        content += "<Path Data=\"{StaticResource g}\" RenderTransform=\"" + std::string(transform) +
                   "\" Fill=\"" + ColorText(random) + "\"/>\n";
    }
    return content;
}

} // namespace

int main(int argc, char **argv) {
    const ProgramUsage usage(argc, argv, "make_long_path_document polygons|geometry PAGES OUTPUT");
    const auto operands = usage.Operands(3, 3);
    if (usage.HelpAsked() || !operands)
        return usage.Refuse();
    const std::string_view kind = (*operands)[0];
    int pages = 0;
    if ((kind != "polygons" && kind != "geometry") || !ParseNumber((*operands)[1], pages) || pages < 1 ||
        pages > kMaxPages)
        return usage.Wrong();
    const std::string output = KeepStandardOutputForFile((*operands)[2]);
    CatchFileSizeLimit();

    XPSDocumentParts document;
    XPSFixedDocumentParts &fixed = document.documents.emplace_back();
    fixed.pageWidth = std::to_string(PathDocument::kPageWidth);
    fixed.pageHeight = std::to_string(PathDocument::kPageHeight);
    Random random;
    for (int page = 0; page < pages; ++page) {
        const std::string content = kind == "polygons" ? PolygonPage(random) : GeometryPage(random);
        fixed.pages.emplace_back(
            XPSPackageBuilder::FixedPage(XPSFlavor::XPS, content, fixed.pageWidth, fixed.pageHeight));
    }
    XPSPackageBuilder builder;
    builder.AddDocument(document);
    try {
        builder.WriteTo(output);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "make_long_path_document: %s\n", e.what());
        return 1;
    }
    std::printf("kind=%s pages=%d\n", std::string(kind).c_str(), pages);
    return 0;
}
