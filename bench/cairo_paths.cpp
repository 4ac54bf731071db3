// Draws the shapes of the path-heavy benchmark document straight through cairo into a PDF, making the
// cairo calls the conversion's drawing device makes for that document, through the PDF surface's command
// queue as the device does (so cairo records and writes a page on the queue's helper thread while the next
// shapes are made): the PDF surface's pages, the page clip, then for every path a saved state, the matrix,
// the path, the fill rule, the colour and the fill. The floor for the conversion's time; prints the page
// count, the wall time and the peak memory. Sets the malloc thresholds of the application and, where our PDF
// writer knows cairo, CAIRO_DEBUG_PDF, as the application does. With OUTPUT standard output, only the PDF
// goes there and the result line goes to standard error. The PDF is written into a temporary file that takes
// OUTPUT's place once whole: a run that fails (a full disk, a file-size limit) says why and leaves OUTPUT as
// it was.
//
// cairo_paths OUTPUT

#include "PathDocumentShapes.h"

#include "FVProgramEntry.h"
#include "HarnessFailures.h"
#include "ProgramUsage.h"
#include "StandardOutputFile.h"
#include "geometry/XPath.h"
#include "pdf/XCairoCommandQueue.h"
#include "pdf/XCairoPDFFile.h"
#include "pdf/XCairoPDFSurface.h"
#include "stream/XSafeOutputFile.h"

#include <cairo.h>
#include <sys/resource.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <memory>
#include <span>
#include <string>

namespace {

void DrawShape(XCairoCommandQueue &queue, cairo_t *cr, const cairo_matrix_t &matrix,
               const PathDocument::Shape &shape) {
    XPath path;
    path.MoveTo(PathDocument::Coordinate(shape.x[0]), PathDocument::Coordinate(shape.y[0]));
    for (int i = 1; i < shape.pointCount; ++i)
        path.LineTo(PathDocument::Coordinate(shape.x[size_t(i)]),
                    PathDocument::Coordinate(shape.y[size_t(i)]));
    // The device leaves out the closing of a filled figure, except for a box, which cairo writes as a
    // rectangle.
    const auto &x = shape.x;
    const auto &y = shape.y;
    if (shape.pointCount == 4 && ((y[0] == y[1] && x[1] == x[2] && y[2] == y[3] && x[3] == x[0]) ||
                                  (x[0] == x[1] && y[1] == y[2] && x[2] == x[3] && y[3] == y[0])))
        path.ClosePath();
    const auto channel = [&](int shift) { return ((shape.color >> shift) & 0xFF) / 255.0; };
    queue.Save(cr);
    queue.Path(cr, &matrix, XCairoCommandQueue::PathUse::kFill,
               std::span<const XPathItem>(path.GetItems(), size_t(path.GetLength())),
               CAIRO_FILL_RULE_EVEN_ODD, {channel(16), channel(8), channel(0), channel(24)});
    queue.Restore(cr, 1);
}

void DrawPage(XCairoCommandQueue &queue, cairo_t *cr, int page, PathDocument::ShapeMaker &maker) {
    constexpr double width = PathDocument::kPageWidth;
    constexpr double height = PathDocument::kPageHeight;
    cairo_matrix_t matrix;
    cairo_matrix_init_identity(&matrix);

    XPath clip;
    clip.AddRect({0, 0, width, height});
    queue.Save(cr);
    queue.Path(cr, &matrix, XCairoCommandQueue::PathUse::kClip,
               std::span<const XPathItem>(clip.GetItems(), size_t(clip.GetLength())),
               CAIRO_FILL_RULE_EVEN_ODD);

    PathDocument::Shape shape;
    for (int i = 0; i < PathDocument::PathsOnPage(page); ++i) {
        maker.Next(shape);
        DrawShape(queue, cr, matrix, shape);
    }
    queue.Restore(cr, 1);
}

} // namespace

int main(int argc, char **argv) {
    const ProgramUsage usage(argc, argv, "cairo_paths OUTPUT");
    const auto files = usage.Operands(1, 1);
    if (usage.HelpAsked() || !files)
        return usage.Refuse();
    SetProgramMallocThresholds();
    CatchFileSizeLimit();
    XCairoPDFFile::LeaveStreamsToWriter();
    const std::string output = KeepStandardOutputForFile(files->front());
    const auto start = std::chrono::steady_clock::now();
    // Written into a temporary file that takes the output's place once whole, as the conversion does.
    XSafeOutputFile file;
    std::unique_ptr<XCairoPDFSurface> pdf;
    if (file.TryOpen(output))
        pdf = XCairoPDFSurface::Create(file.WritePath().c_str(), PathDocument::kPageWidth,
                                       PathDocument::kPageHeight);
    if (!pdf) {
        PrintWriteFailure("cairo_paths", files->front(), file.Error() != 0 ? file.Error() : errno, file);
        return 1;
    }
    cairo_t *cr = cairo_create(pdf->Surface());
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_BEST);
    cairo_set_tolerance(cr, 0.0);
    XCairoCommandQueue &queue = pdf->Commands();
    queue.EnableHelper();
    PathDocument::ShapeMaker maker;
    for (int page = 0; page < PathDocument::kPages; ++page) {
        pdf->BeginPage(PathDocument::kPageWidth, PathDocument::kPageHeight);
        DrawPage(queue, cr, page, maker);
        pdf->EndPage();
    }
    queue.Sync();
    cairo_destroy(cr);
    bool ok = pdf->Finish();
    if (!ok)
        PrintWriteFailure("cairo_paths", files->front(), pdf->WriteError(), file);
    else if (!file.Commit()) {
        PrintWriteFailure("cairo_paths", files->front(), file.Error(), file);
        ok = false;
    }
    const auto wall =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    rusage resources{};
    getrusage(RUSAGE_SELF, &resources);
    std::printf("pages=%d result=%s wall_ms=%lld peak_rss_kb=%ld\n", PathDocument::kPages,
                ok ? "ok" : "failed", static_cast<long long>(wall.count()), resources.ru_maxrss);
    return ok ? 0 : 1;
}
