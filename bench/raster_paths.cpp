// Fills the shapes of the path-heavy benchmark document straight into page pixel maps with the raster
// code: fill flattening, the anti-aliased scan converter and the row compositors, one white RGB page at
// a time. The floor of the raster road's time for that document; prints the page count, the wall time
// and the peak memory, and writes the first page as a PNG when an output is given. Sets the malloc
// thresholds of the application. With the output standard output, only the PNG goes there and the result
// line goes to standard error.
//
// raster_paths [--resolution R] [FIRST_PAGE.png]

#include "HarnessArguments.h"
#include "HarnessFailures.h"
#include "PathDocumentShapes.h"
#include "ProgramUsage.h"
#include "StandardOutputFile.h"

#include "FVProgramEntry.h"
#include "XException.h"
#include "color/XDeviceColorSpaces.h"
#include "geometry/XPath.h"
#include "pixmap/XPixelMap.h"
#include "raster/XClippingsContext.h"
#include "raster/XStroker.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

namespace {

void FillPage(XClippingsContext &cc, XPixelMap &page, const XMatrix &ctm, int pageIndex,
              PathDocument::ShapeMaker &maker) {
    page.ClearWithValue(255);
    const double flatness = 0.3 / std::sqrt(std::fabs(ctm.a * ctm.d - ctm.b * ctm.c));
    PathDocument::Shape shape;
    for (int i = 0; i < PathDocument::PathsOnPage(pageIndex); ++i) {
        maker.Next(shape);
        XPath path;
        path.MoveTo(PathDocument::Coordinate(shape.x[0]), PathDocument::Coordinate(shape.y[0]));
        for (int k = 1; k < shape.pointCount; ++k)
            path.LineTo(PathDocument::Coordinate(shape.x[size_t(k)]),
                        PathDocument::Coordinate(shape.y[size_t(k)]));
        path.ClosePath();
        cc.Reset(page.GetBounds());
        FlattenFillPath(path, cc, ctm, flatness);
        cc.SortEdges();
        const XIntRect clip = XIntRect::Intersect(cc.GetBounds(), page.GetBounds());
        if (clip.IsEmpty() || clip.x2 <= clip.x1 || clip.y2 <= clip.y1)
            continue;
        const auto channel = [&](int shift) { return uint8_t((shape.color >> shift) & 0xFF); };
        const uint8_t colour[4] = {channel(16), channel(8), channel(0), channel(24)};
        cc.ScanConvert(true, clip, page, colour);
    }
}

} // namespace

int main(int argc, char **argv) {
    const ProgramUsage usage(argc, argv, "raster_paths [--resolution R] [FIRST_PAGE.png]");
    if (usage.HelpAsked())
        return usage.Help();
    double resolution = 150;
    const char *named = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--resolution" && i + 1 < argc) {
            if (!ParseNumber(argv[++i], resolution) || resolution <= 0)
                return usage.Wrong();
        } else if (!named && !arg.starts_with("--")) {
            named = argv[i];
        } else {
            return usage.Wrong();
        }
    }
    const std::string output = named ? KeepStandardOutputForFile(named) : std::string();
    SetProgramMallocThresholds();
    CatchFileSizeLimit();
    const double scale = resolution / 96;
    const XMatrix ctm = XMatrix::Scale(scale, scale);
    return RunAndPrintCountedResult("pages", [&] {
        try {
            XPixelMapPtr page(new XPixelMap(GetDeviceRGB(),
                                            int32_t(std::ceil(PathDocument::kPageWidth * scale)),
                                            int32_t(std::ceil(PathDocument::kPageHeight * scale)), nullptr));
            XClippingsContext cc;
            PathDocument::ShapeMaker maker;
            for (int p = 0; p < PathDocument::kPages; ++p) {
                FillPage(cc, *page, ctm, p, maker);
                if (p == 0 && named)
                    page->WritePNG(output.c_str(), 0);
            }
        } catch (const XException &error) {
            // A page image that could not be written says why, else the code of the failure.
            const int cause =
                named ? UnreportedWriteError(std::filesystem::absolute(output).parent_path()) : 0;
            if (cause != 0)
                PrintFailure("raster_paths",
                             "cannot write " + std::string(named) + ": " + std::strerror(cause));
            else
                PrintFailure("raster_paths", "code " + std::to_string(error.code));
            return CountedResult{"failed", PathDocument::kPages};
        }
        return CountedResult{"ok", PathDocument::kPages};
    });
}
