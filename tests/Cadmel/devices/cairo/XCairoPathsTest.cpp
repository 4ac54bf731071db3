/*
 * Tests how the cairo drawing device turns paths, fills, strokes, clips and matrices into PDF
 * content. Most tests draw on a CairoPDF, finish it, and check either pixels rendered through
 * Raster, at the same coordinates the drawing used, or the uncompressed content stream for
 * particular operators. Others feed unusable numbers, unbalanced state calls or a decimal-comma
 * locale, and expect the context to stay at CAIRO_STATUS_SUCCESS. The last two compare fills sent
 * through the surface's queue and helper thread with direct cairo calls, and follow a failing
 * write into /dev/full through the device and the surface.
 */
#include "CairoTestSupport.h"
#include "StarPolygon.h"
#include "ThreadStartFailures.h"

#include "color/XDeviceColorSpaces.h"
#include "geometry/XPath.h"
#include "geometry/XPoint.h"
#include "geometry/XStrokeState.h"
#include "pdf/XCairoCommandQueue.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <array>
#include <clocale>
#include <cmath>
#include <limits>
#include <optional>
#include <regex>
#include <vector>

namespace {

// Flat end caps by default and a miter limit of 10; the other fields keep the XStrokeState
// defaults.
XStrokeState Stroke(double width, int endCap = XStrokeState::kCapFlat) {
    XStrokeState stroke;
    stroke.m_LineWidth = width;
    stroke.m_EndCap = endCap;
    stroke.m_MiterLimit = 10;
    return stroke;
}

// The squares (10, 10)-(90, 90) and (30, 30)-(70, 70), both drawn the same way round.
std::unique_ptr<XPath> NestedSquares() {
    auto path = std::make_unique<XPath>();
    // Inset 10 gives the outer square and 30 the inner one; because both wind the same way, a
    // nonzero fill covers the inner square and an even-odd fill leaves it empty.
    for (double inset : {10.0, 30.0}) {
        path->MoveTo(inset, inset);
        path->LineTo(100 - inset, inset);
        path->LineTo(100 - inset, 100 - inset);
        path->LineTo(inset, 100 - inset);
        path->ClosePath();
    }
    return path;
}

} // namespace

TEST(CairoPaths, FillRuleDecidesWhetherAnInnerSquareIsFilled) {
    for (bool evenOdd : {false, true}) {
        CairoPDF pdf;
        Fill(pdf.Device(), *NestedSquares(), kRedRGB, 1, evenOdd);
        EXPECT_EQ(pdf.Device().Status(), CAIRO_STATUS_SUCCESS);
        ASSERT_TRUE(pdf.Finish());
        EXPECT_TRUE(QpdfCheckIsClean(pdf.Path()));
        const Raster raster = Raster::Render(pdf.Path());
        ASSERT_EQ(raster.Width(), kPagePixels);
        // (20, 50) lies between the squares and (50, 50) inside the inner one; only the latter
        // depends on the fill rule.
        EXPECT_TRUE(Near(raster.At(20, 50), kRed)) << raster.At(20, 50);
        EXPECT_TRUE(Near(raster.At(50, 50), evenOdd ? kWhite : kRed)) << "even-odd " << evenOdd;
        EXPECT_TRUE(Near(raster.At(5, 5), kWhite));
    }
}

TEST(CairoPaths, FillAlphaBlendsWithThePage) {
    CairoPDF pdf;
    Fill(pdf.Device(), *RectanglePath(0, 0, 100, 100), kRedRGB, 0.5);
    ASSERT_TRUE(pdf.Finish());
    const Raster raster = Raster::Render(pdf.Path());
    // Red at alpha 0.5 over white keeps red at 255 and leaves green and blue near half of 255; 3
    // levels of tolerance allow for rounding.
    EXPECT_TRUE(Near(raster.At(50, 50), RGB{255, 128, 128}, 3)) << raster.At(50, 50);
}

TEST(CairoPaths, NonRGBColoursAreConvertedToDeviceRGB) {
    CairoPDF pdf;
    const std::array<double, 1> gray{0.5};
    // Grey 0.5 must render as mid-grey 128 on the left half.
    pdf.Device().FillPath(*RectanglePath(0, 0, 50, 100), false, kPageCtm, *GetDeviceGray(), gray, 1);
    const std::array<double, 4> cyan{1, 0, 0, 0};
    pdf.Device().FillPath(*RectanglePath(50, 0, 100, 100), false, kPageCtm, *GetDeviceCMYK(), cyan, 1);
    ASSERT_TRUE(pdf.Finish());
    const Raster raster = Raster::Render(pdf.Path());
    EXPECT_TRUE(Near(raster.At(25, 50), RGB{128, 128, 128}, 3)) << raster.At(25, 50);
    // The check on cyan is loose: red below 100 and blue above 150.
    const RGB right = raster.At(75, 50);
    EXPECT_LT(right.r, 100) << right;
    EXPECT_GT(right.b, 150) << right;
}

TEST(CairoPaths, EndCapShapesBothEndsAndStartCapIsIgnored) {
    struct Case {
        int startCap;
        int endCap;
        bool pastTheEnds;
    };
    // The line runs from x 20 to 80 with width 10, so a cap reaching past an end covers x 17 and
    // 82 within its 5 units; triangle caps are expected not to, and a square start cap with a flat
    // end cap leaves both ends bare.
    const Case cases[] = {
        {XStrokeState::kCapFlat, XStrokeState::kCapFlat, false},
        {XStrokeState::kCapFlat, XStrokeState::kCapSquare, true},
        {XStrokeState::kCapFlat, XStrokeState::kCapRound, true},
        {XStrokeState::kCapFlat, XStrokeState::kCapTriangle, false},
        {XStrokeState::kCapSquare, XStrokeState::kCapFlat, false},
    };
    for (const Case &c : cases) {
        CairoPDF pdf;
        XStrokeState stroke = Stroke(10, c.endCap);
        // The last case, a square start cap, shows the start cap has no effect.
        stroke.m_StartCap = c.startCap;
        pdf.Device().StrokePath(*LinePath(20, 50, 80, 50), stroke, kPageCtm, *GetDeviceRGB(), kBlackRGB, 1);
        ASSERT_TRUE(pdf.Finish());
        const Raster raster = Raster::Render(pdf.Path());
        SCOPED_TRACE(testing::Message() << "start " << c.startCap << " end " << c.endCap);
        EXPECT_TRUE(Near(raster.At(50, 50), kBlack));
        EXPECT_TRUE(Near(raster.At(17, 50), c.pastTheEnds ? kBlack : kWhite)) << raster.At(17, 50);
        EXPECT_TRUE(Near(raster.At(82, 50), c.pastTheEnds ? kBlack : kWhite)) << raster.At(82, 50);
    }
}

TEST(CairoPaths, DashesAlternateAndDoNotCarryOverToASolidStroke) {
    CairoPDF pdf;
    XStrokeState dashed = Stroke(4);
    const double dashes[] = {10, 10};
    // 10 on, 10 off from x 10: dashes cover 10-20, 30-40 and so on, gaps 20-30, 40-50, and the
    // sample points hit the middle of each.
    dashed.SetDashes(dashes);
    pdf.Device().StrokePath(*LinePath(10, 30, 90, 30), dashed, kPageCtm, *GetDeviceRGB(), kBlackRGB, 1);
    // A fresh stroke state drawn after the dashed one must not inherit its pattern.
    pdf.Device().StrokePath(*LinePath(10, 70, 90, 70), Stroke(4), kPageCtm, *GetDeviceRGB(), kBlackRGB, 1);
    ASSERT_TRUE(pdf.Finish());
    const Raster raster = Raster::Render(pdf.Path());
    for (int x : {15, 35, 55, 75})
        EXPECT_TRUE(Near(raster.At(x, 30), kBlack)) << "dash at " << x;
    for (int x : {25, 45, 65, 85})
        EXPECT_TRUE(Near(raster.At(x, 30), kWhite)) << "gap at " << x;
    for (int x : {25, 45, 65, 85})
        EXPECT_TRUE(Near(raster.At(x, 70), kBlack)) << "solid at " << x;
}

TEST(CairoPaths, UnusableDashesStrokeSolid) {
    const std::vector<std::vector<double>> patterns = {
        {0, 0}, {10, -5}, {std::numeric_limits<double>::quiet_NaN(), 10}};
    for (const std::vector<double> &pattern : patterns) {
        CairoPDF pdf;
        XStrokeState stroke = Stroke(4);
        stroke.SetDashes(pattern);
        pdf.Device().StrokePath(*LinePath(10, 50, 90, 50), stroke, kPageCtm, *GetDeviceRGB(), kBlackRGB, 1);
        EXPECT_EQ(pdf.Device().Status(), CAIRO_STATUS_SUCCESS);
        ASSERT_TRUE(pdf.Finish());
        const Raster raster = Raster::Render(pdf.Path());
        // Pixels 12 through 87 on row 50, 76 of them, must all be black: the stroke is solid along
        // its inner length.
        EXPECT_EQ(raster.Count(12, 50, 88, 51, kBlack), 76);
    }
}

TEST(CairoPaths, HairlineIsOneOutputUnitWide) {
    CairoPDF pdf;
    // Width 0 asks for a hairline.
    pdf.Device().StrokePath(*LinePath(10, 10, 90, 90), Stroke(0), kPageCtm, *GetDeviceRGB(), kBlackRGB, 1);
    ASSERT_TRUE(pdf.Finish());
    const std::string content = UncompressedPDF(pdf.Path());
    // The whitespace on both sides keeps "0.1 w" or "11 w" from matching.
    EXPECT_TRUE(std::regex_search(content, std::regex(R"(\s1 w\s)")));
}

TEST(CairoPaths, MiterLimitIsSetByStrokePathOnly) {
    CairoPDF pdf;
    XStrokeState stroke = Stroke(4);
    // A miter join with limit 4 must appear as "0 j" and "4 M" in the content.
    stroke.m_LineJoin = XStrokeState::kJoinMiterOrBevel;
    stroke.m_MiterLimit = 4;
    XPath corner;
    corner.MoveTo(10, 90);
    corner.LineTo(50, 10);
    corner.LineTo(90, 90);
    pdf.Device().StrokePath(corner, stroke, kPageCtm, *GetDeviceRGB(), kBlackRGB, 1);
    ASSERT_TRUE(pdf.Finish());
    const std::string content = UncompressedPDF(pdf.Path());
    EXPECT_NE(content.find("\n0 j\n"), std::string::npos);
    EXPECT_NE(content.find("4 M"), std::string::npos);
}

TEST(CairoPaths, AFillWritesNoClosingForItsLastFigureAndKeepsBoxesAsRectangles) {
    // Each shape is filled red; its operators from the colour to the fill, and its pixels.
    struct Case {
        const char *shape;
        std::vector<XPoint> corners; // one closed figure through these points; the nested squares when empty
        int closings;                // "h" operators written
        int lines;                   // "l" operators written
        bool rectangle;              // written as "re"
        // A pixel expected red; `outside` is one expected white.
        XPoint inside;
        XPoint outside;
    };
    const Case cases[] = {
        {"triangle", {{10, 10}, {90, 10}, {50, 90}}, 0, 2, false, {50, 30}, {15, 80}},
        {"triangle back to its start",
         {{10, 10}, {90, 10}, {50, 90}, {10, 10}},
         0,
         2,
         false,
         {50, 30},
         {15, 80}},
        {"box", {{10, 10}, {90, 10}, {90, 90}, {10, 90}}, 0, 0, true, {50, 50}, {5, 5}},
        {"box back to its start",
         {{10, 10}, {90, 10}, {90, 90}, {10, 90}, {10, 10}},
         0,
         0,
         true,
         {50, 50},
         {5, 5}},
        {"diamond", {{50, 5}, {95, 50}, {50, 95}, {5, 50}}, 0, 3, false, {50, 50}, {10, 10}},
        {"hexagon",
         {{30, 10}, {70, 10}, {90, 50}, {70, 90}, {30, 90}, {10, 50}},
         0,
         5,
         false,
         {50, 50},
         {12, 12}},
        {"nested squares", {}, 1, 6, false, {20, 50}, {50, 50}},
    };
    // Captures the operators between setting the red fill colour and the fill operator, f or f*
    // for even-odd; the capture holds no f, so it stops at the first fill.
    const std::regex fill(R"(\n1 0 0 rg ([^f]*) f\*?\n)");
    const auto count = [](const std::string &operators, const char *name) {
        // Counts whole-word occurrences only, so an h or l inside another token is not counted.
        const std::regex word(std::string(R"((^|\s))") + name + R"((\s|$))");
        return std::distance(std::sregex_iterator(operators.begin(), operators.end(), word),
                             std::sregex_iterator());
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.shape);
        // An empty corner list selects the nested squares, whose first figure is closed explicitly
        // and whose last is left to the fill, giving 1 h and 3+3 l.
        std::unique_ptr<XPath> path = c.corners.empty() ? NestedSquares() : std::make_unique<XPath>();
        for (size_t i = 0; i < c.corners.size(); ++i)
            i == 0 ? path->MoveTo(c.corners[i].x, c.corners[i].y)
                   : path->LineTo(c.corners[i].x, c.corners[i].y);
        if (!c.corners.empty())
            path->ClosePath();
        CairoPDF pdf;
        // Even-odd, so the nested squares leave their middle white, which the case's outside point
        // (50, 50) checks.
        Fill(pdf.Device(), *path, kRedRGB, 1, true);
        ASSERT_TRUE(pdf.Finish());
        EXPECT_TRUE(QpdfCheckIsClean(pdf.Path()));
        const std::string content = UncompressedPDF(pdf.Path());
        std::smatch match;
        ASSERT_TRUE(std::regex_search(content, match, fill)) << content;
        const std::string operators = match[1].str();
        EXPECT_EQ(count(operators, "h"), c.closings) << operators;
        EXPECT_EQ(count(operators, "l"), c.lines) << operators;
        // A box must come out as a single re operator and no l.
        EXPECT_EQ(operators.ends_with(" re"), c.rectangle) << operators;
        const Raster raster = Raster::Render(pdf.Path());
        EXPECT_TRUE(Near(raster.At(int(c.inside.x), int(c.inside.y)), kRed));
        EXPECT_TRUE(Near(raster.At(int(c.outside.x), int(c.outside.y)), kWhite));
    }
}

TEST(CairoPaths, NestedClipsIntersectAndPopInnermostFirst) {
    CairoPDF pdf;
    XCairoDrawingContext &device = pdf.Device();
    // Clips to x 10..60, then to x 40..90; each clip pushes a state, hence depth 2, and their
    // intersection is x 40..60.
    device.ClipPath(*RectanglePath(10, 10, 60, 90), nullptr, false, kPageCtm);
    device.ClipPath(*RectanglePath(40, 10, 90, 90), nullptr, false, kPageCtm);
    EXPECT_EQ(device.StateDepth(), 2);
    Fill(device, *RectanglePath(0, 0, 100, 50), kRedRGB);
    // Popping the inner clip leaves x 10..60, so the blue lower half shows at x 30 but not at 70.
    device.PopClip();
    Fill(device, *RectanglePath(0, 50, 100, 100), kBlueRGB);
    device.PopClip();
    EXPECT_EQ(device.StateDepth(), 0);
    // With both clips popped, this strip reaches across the whole page.
    Fill(device, *RectanglePath(0, 95, 100, 100), kRedRGB);
    EXPECT_EQ(device.Status(), CAIRO_STATUS_SUCCESS);
    ASSERT_TRUE(pdf.Finish());
    EXPECT_TRUE(QpdfCheckIsClean(pdf.Path()));
    const Raster raster = Raster::Render(pdf.Path());
    EXPECT_TRUE(Near(raster.At(50, 30), kRed));
    EXPECT_TRUE(Near(raster.At(30, 30), kWhite));
    EXPECT_TRUE(Near(raster.At(70, 30), kWhite));
    EXPECT_TRUE(Near(raster.At(30, 70), kBlue));
    EXPECT_TRUE(Near(raster.At(70, 70), kWhite));
    EXPECT_TRUE(Near(raster.At(5, 97), kRed));
}

TEST(CairoPaths, EvenOddClipLeavesTheHoleOut) {
    CairoPDF pdf;
    pdf.Device().ClipPath(*NestedSquares(), nullptr, true, kPageCtm);
    Fill(pdf.Device(), *RectanglePath(0, 0, 100, 100), kBlueRGB);
    pdf.Device().PopClip();
    ASSERT_TRUE(pdf.Finish());
    const Raster raster = Raster::Render(pdf.Path());
    EXPECT_TRUE(Near(raster.At(20, 50), kBlue));
    EXPECT_TRUE(Near(raster.At(50, 50), kWhite));
}

TEST(CairoPaths, UnusableMatricesAndCoordinatesDrawNothingAndLeaveCairoWorking) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Zero, singular (1*4 - 2*2 = 0), NaN, infinite translation, and a scale of 1e-200.
    const XMatrix matrices[] = {XMatrix(0, 0, 0, 0, 0, 0), XMatrix(1, 2, 2, 4, 0, 0),
                                XMatrix(nan, 0, 0, 1, 0, 0), XMatrix(1, 0, 0, 1, inf, 0),
                                XMatrix(1e-200, 0, 0, 1e-200, 0, 0)};
    for (const XMatrix &m : matrices) {
        CairoPDF pdf;
        XCairoDrawingContext &device = pdf.Device();
        Fill(device, *RectanglePath(0, 0, 100, 100), kRedRGB, 1, false, m);
        device.StrokePath(*LinePath(0, 0, 100, 100), Stroke(5), m, *GetDeviceRGB(), kRedRGB, 1);
        // The context's own matrix is also set and concatenated with the unusable values, after
        // which later fills must still work.
        device.SetMatrix(m);
        device.ConcatMatrix(m);
        // A clip whose shape cannot be made hides what it encloses.
        device.ClipPath(*RectanglePath(0, 0, 100, 100), nullptr, false, m);
        Fill(device, *RectanglePath(0, 0, 100, 100), kRedRGB);
        device.PopClip();
        // Drawn after all of the above; being visible at (5, 5) shows the device still draws.
        Fill(device, *RectanglePath(0, 0, 10, 10), kBlueRGB);
        // An error status in the cairo context would stop all later drawing on it.
        EXPECT_EQ(device.Status(), CAIRO_STATUS_SUCCESS);
        ASSERT_TRUE(pdf.Finish());
        const Raster raster = Raster::Render(pdf.Path());
        EXPECT_EQ(raster.Count(0, 0, 100, 100, kRed), 0);
        EXPECT_TRUE(Near(raster.At(5, 5), kBlue));
    }
}

TEST(CairoPaths, PathWithCoordinatesThatAreNotFiniteIsSkipped) {
    CairoPDF pdf;
    XPath path;
    path.MoveTo(10, 10);
    // A single infinite coordinate drops the whole path, not just that point: no red pixel is
    // expected.
    path.LineTo(std::numeric_limits<double>::infinity(), 10);
    path.LineTo(10, 90);
    path.ClosePath();
    Fill(pdf.Device(), path, kRedRGB);
    EXPECT_EQ(pdf.Device().Status(), CAIRO_STATUS_SUCCESS);
    ASSERT_TRUE(pdf.Finish());
    EXPECT_EQ(Raster::Render(pdf.Path()).Count(0, 0, 100, 100, kRed), 0);
}

TEST(CairoPaths, RestoreWithoutSaveIsReportedAndHarmless) {
    CairoPDF pdf;
    XCairoDrawingContext &device = pdf.Device();
    testing::internal::CaptureStdout();
    // RestoreState without a matching SaveState prints one report and changes nothing.
    device.RestoreState();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Failed to restore\n");
    testing::internal::CaptureStdout();
    // PopClip with no clip pushed is expected to print the report twice.
    device.PopClip();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Failed to restore\nFailed to restore\n");
    testing::internal::CaptureStdout();
    // A balanced pair prints nothing and leaves the depth at 0.
    device.SaveState();
    device.RestoreState();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(device.StateDepth(), 0);
    Fill(device, *RectanglePath(0, 0, 100, 100), kRedRGB);
    EXPECT_EQ(device.Status(), CAIRO_STATUS_SUCCESS);
    ASSERT_TRUE(pdf.Finish());
    EXPECT_TRUE(Near(Raster::Render(pdf.Path()).At(50, 50), kRed));
}

TEST(CairoPaths, ConcatMatrixAppliesBeforeTheCurrentMatrix) {
    CairoPDF pdf;
    XCairoDrawingContext &device = pdf.Device();
    device.SetMatrix(kPageCtm);
    // The translation applies before kPageCtm: x0 = 0.75 * 50 + 0 = 37.5, and xx stays 0.75.
    device.ConcatMatrix(XMatrix(1, 0, 0, 1, 50, 0));
    cairo_matrix_t m;
    cairo_get_matrix(pdf.Context(), &m);
    EXPECT_DOUBLE_EQ(m.x0, 37.5);
    EXPECT_DOUBLE_EQ(m.xx, 0.75);
    ASSERT_TRUE(pdf.Finish());
}

TEST(CairoPaths, NumbersIgnoreADecimalCommaLocale) {
    // The returned string is copied because later setlocale calls may overwrite it.
    const char *previous = std::setlocale(LC_ALL, nullptr);
    const std::string saved = previous ? previous : "C";
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "no de_DE.UTF-8 locale";
    CairoPDF pdf;
    // Fractional coordinates and alphas, which would be written with commas if number formatting
    // followed the locale.
    Fill(pdf.Device(), *RectanglePath(10.5, 10.25, 60.75, 60.125), kRedRGB, 0.5);
    pdf.Device().StrokePath(*LinePath(10.5, 80.5, 90.25, 80.5), Stroke(3.5), kPageCtm, *GetDeviceRGB(),
                            kBlueRGB, 0.75);
    const bool finished = pdf.Finish();
    // The locale is restored before any ASSERT can return early, so a failure does not leave later
    // tests under de_DE.
    std::setlocale(LC_ALL, saved.c_str());
    ASSERT_TRUE(finished);
    EXPECT_TRUE(QpdfCheckIsClean(pdf.Path()));
    const Raster raster = Raster::Render(pdf.Path());
    EXPECT_TRUE(Near(raster.At(30, 30), RGB{255, 128, 128}, 3)) << raster.At(30, 30);
    // Blue at 0.75 alpha over white leaves red and green equal and low.
    EXPECT_EQ(raster.At(50, 80).r, raster.At(50, 80).g);
    EXPECT_LT(raster.At(50, 80).r, 100);
}

namespace {

// Two pages of many small fills, each in a state of its own inside the page clip, with a stroke (which
// calls cairo at once) now and then, on `device`, whose PDF surface is `surface`. The second page is larger
// than a PDF page can be, so that the surface scales what is drawn on it.
void DrawManyFills(XCairoPDFSurface &surface, XCairoDrawingContext &device) {
    const std::array<double, 3> colours[] = {kRedRGB, kBlueRGB, kBlackRGB};
    for (int page = 0; page < 2; ++page) {
        if (page > 0) {
            // The caller begins the first page; each later page ends the previous one and begins
            // at 30000 by 30000.
            surface.EndPage();
            surface.BeginPage(30000, 30000);
        }
        // An even-odd clip over the whole page, popped after the loop.
        device.ClipPath(*RectanglePath(0, 0, 100, 100), nullptr, true, kPageCtm);
        for (int i = 0; i < 3000; ++i) {
            // Positions cycle through 0..96; for i 1 on page 0, x is 7 and y is 13.
            const double x = (i * 7 + page * 3) % 97, y = (i * 13) % 97;
            auto triangle = std::make_unique<XPath>();
            triangle->MoveTo(x, y);
            triangle->LineTo(x + 2.5, y + 0.125 * (i % 9));
            triangle->LineTo(x + 0.5, y + 3);
            triangle->ClosePath();
            // Every third fill (i % 3 == 0) is a rectangle, the rest triangles.
            const std::unique_ptr<XPath> path =
                i % 3 ? std::move(triangle) : RectanglePath(x, y, x + 2, y + 1.5);
            device.SaveState();
            // Even i fill even-odd; with i % 4 the x offset steps 0, 0.25, 0.5, 0.75 and alpha
            // 0.25, 0.5, 0.75, 1.
            device.FillPath(*path, i % 2 == 0, XMatrix(XMatrix(1, 0, 0, 1, 0.25 * (i % 4), 0), kPageCtm),
                            *GetDeviceRGB(), colours[i % 3], 0.25 + 0.25 * (i % 4));
            // A point beyond cairo's range but for the scale of the second page.
            if (page == 1 && i == 2000) {
                auto far = LinePath(10, 10, 20, 10);
                far->LineTo(1.5e7, 20);
                far->ClosePath();
                device.FillPath(*far, false, kPageCtm, *GetDeviceRGB(), kBlackRGB, 1);
            }
            // At i 999, 1999 and 2999 a stroke breaks the run of fills.
            if (i % 1000 == 999)
                device.StrokePath(*LinePath(0, y, 100, y), Stroke(0.5), kPageCtm, *GetDeviceRGB(), kBlueRGB,
                                  1);
            // Now and then a polygon of many corners: as many as a chart's has, and, once, more than a batch
            // of the queue holds (3 path items a corner).
            if (i % 1000 == 500) {
                // At i 500, 1500 and 2500; on page 0 at i 1500 the polygon has one corner more
                // than a batch holds, at 3 items a corner.
                const int corners = page == 0 && i == 1500
                                        ? int(XCairoCommandQueue::kBatchPathBytes / sizeof(XPathItem) / 3) + 1
                                        : 2500;
                device.FillPath(*StarPolygon(x, y, 5, 16, corners), false, kPageCtm, *GetDeviceRGB(),
                                colours[i % 3], 0.5);
            }
            device.RestoreState();
        }
        device.PopClip();
    }
}

// The objects of a PDF, streams decoded, without its dates and identifiers.
std::string DecodedObjects(const std::string &pdf) {
    // --qdf with object streams off and generalized decoding makes the output readable text;
    // stderr is kept so that a qpdf error shows in the result.
    std::string text =
        RunCommand("qpdf --qdf --object-streams=disable --decode-level=generalized '" + pdf + "' - 2>&1");
    // Dates and identifiers differ between runs, so they are removed before files are compared.
    return std::regex_replace(text, std::regex("(/CreationDate|/ModDate|/ID) [^\n]*"), "");
}

} // namespace

TEST(CairoPaths, FillsThroughTheSurfacesQueueWriteWhatDirectCallsWrite) {
    // Without the surface, the device calls cairo itself.
    ScratchFolder folder;
    const std::string path = folder.File("direct.pdf");
    std::unique_ptr<XCairoPDFSurface> surface =
        XCairoPDFSurface::Create(path.c_str(), kPagePoints, kPagePoints);
    ASSERT_TRUE(surface);
    surface->BeginPage(kPagePoints, kPagePoints);
    cairo_t *cr = cairo_create(surface->Surface());
    // A null second argument gives a device with no surface, so it calls cairo itself.
    auto device = std::make_unique<XCairoDrawingContext>(cr, nullptr);
    DrawManyFills(*surface, *device);
    EXPECT_EQ(device->StateDepth(), 0);
    EXPECT_EQ(device->Status(), CAIRO_STATUS_SUCCESS);
    // The device goes first, then the context, before the surface is finished.
    device.reset();
    cairo_destroy(cr);
    ASSERT_TRUE(surface->Finish());
    const std::string expected = DecodedObjects(path);
    // "%QDF" marks real qpdf output rather than an error message.
    ASSERT_NE(expected.find("%QDF"), std::string::npos) << expected.substr(0, 200);

    // The device on a PDF surface hands long runs of fills to the surface's helper thread; where no thread
    // can start, as under a limit on the user's processes, the device makes them itself.
    for (const bool threadsStart : {true, false}) {
        SCOPED_TRACE(threadsStart ? "helper thread" : "no thread can start");
        std::optional<ThreadStartFailures> refusals;
        // Only the pass without threads keeps a ThreadStartFailures alive for the iteration; its
        // Refused() count must be above 0 afterwards.
        if (!threadsStart)
            refusals.emplace(0);
        CairoPDF queued;
        DrawManyFills(queued.Surface(), queued.Device());
        ASSERT_TRUE(FinishedCleanly(queued));
        if (refusals) {
            EXPECT_GT(refusals->Refused(), 0);
        }
        // Both passes must write the same objects as the direct run.
        EXPECT_TRUE(DecodedObjects(queued.Path()) == expected);
        EXPECT_TRUE(QpdfCheckIsClean(queued.Path()));
    }
}

TEST(CairoPaths, AWriteThatFailsUnderQueuedFillsFailsTheDeviceAndTheFile) {
    struct stat full {};
    // Skipped where /dev/full is missing or is not a character device.
    if (::stat("/dev/full", &full) != 0 || !S_ISCHR(full.st_mode)) {
        GTEST_SKIP() << "no /dev/full";
    }
    // Every write into /dev/full fails, as on a full disk; cairo writes each page on the surface's helper
    // thread while the device hands it the fills of the next.
    for (const bool throughWriter : {false, true}) {
        SCOPED_TRACE(throughWriter ? "through the PDF writer" : "straight into the file");
        std::unique_ptr<XCairoPDFSurface> surface =
            XCairoPDFSurface::Create("/dev/full", kPagePoints, kPagePoints, throughWriter);
        ASSERT_TRUE(surface);
        surface->BeginPage(kPagePoints, kPagePoints);
        cairo_t *cr = cairo_create(surface->Surface());
        // Passing the surface makes the device hand its fills to the surface's queue.
        auto device = std::make_unique<XCairoDrawingContext>(cr, surface.get());
        // Pages of fills only, so that each page is written on the helper thread.
        for (int page = 0; page < 8; ++page) {
            if (page > 0) {
                surface->EndPage();
                surface->BeginPage(kPagePoints, kPagePoints);
            }
            device->ClipPath(*RectanglePath(0, 0, 100, 100), nullptr, true, kPageCtm);
            for (int i = 0; i < 3000; ++i) {
                const double x = (i * 7 + page) % 97 + 0.001 * i, y = (i * 13) % 97;
                Fill(*device, *RectanglePath(x, y, x + 1.5, y + 1.25), kRedRGB, 0.5);
            }
            device->PopClip();
        }
        // The PDF writer reports a failed write when the file is finished.
        if (!throughWriter) {
            // Written straight into the file, the failure already shows in the device's cairo
            // status before finishing.
            EXPECT_EQ(device->Status(), CAIRO_STATUS_WRITE_ERROR);
        }
        device.reset();
        cairo_destroy(cr);
        // Finish must fail in both modes.
        EXPECT_FALSE(surface->Finish());
        EXPECT_FALSE(surface->WriterFailed());
    }
}
