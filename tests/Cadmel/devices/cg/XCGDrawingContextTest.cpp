#include "PDFRaster.h"
#include "PDFTools.h"

#include "cg/XCGDrawingContext.h"
#include "cg/XCGPDFContext.h"
#include "color/XColorSpace.h"
#include "color/XDeviceColorSpaces.h"
#include "font/XFont.h"
#include "font/XFontLocks.h"
#include "font/XFreeTypeLibrary.h"
#include "font/XText.h"
#include "geometry/XPath.h"
#include "geometry/XStrokeState.h"
#include "shade/BuildShadeColorTable.h"
#include "shade/XShade.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>

namespace {

// Pages of 75 x 75 points: 100 x 100 pixels at 96 dpi, where kPageCtm makes one page unit one pixel.
constexpr double kPagePoints = 75;
constexpr double kPageUnits = 100;
constexpr XMatrix kPageCtm(0.75, 0, 0, 0.75, 0, 0);
constexpr std::array<double, 3> kRedRGB{1, 0, 0};
constexpr std::array<double, 3> kBlackRGB{0, 0, 0};

// A PDF written through the device into a scratch folder, one page of kPageUnits square page units.
class CGPDF {
public:
    explicit CGPDF(double points = kPagePoints, double pageUnits = kPageUnits)
        : m_Path(m_Folder.File("out.pdf")),
          m_PDF(XCGPDFContext::Create(m_Path.c_str(), {0, 0, points, points})) {
        m_PDF->BeginPage({0, 0, points, points});
        m_Device = std::make_unique<XCGDrawingContext>(m_PDF.get());
        m_Device->SetPageSize(pageUnits, pageUnits);
    }

    XCGDrawingContext &Device() { return *m_Device; }
    XCGPDFContext &Context() { return *m_PDF; }
    const std::string &Path() const { return m_Path; }

    // Destroys the device and completes the file; true when it was written whole.
    bool Finish() {
        m_Device.reset();
        return m_PDF->Close();
    }

    // The page's content stream as qpdf writes it uncompressed.
    std::string Content() {
        const std::string plain = m_Folder.File("plain.pdf");
        RunCommand("qpdf --qdf --object-streams=disable '" + m_Path + "' '" + plain + "'");
        return ReadFileBytes(plain);
    }

private:
    ScratchFolder m_Folder;
    std::string m_Path;
    std::unique_ptr<XCGPDFContext> m_PDF;
    std::unique_ptr<XCGDrawingContext> m_Device;
};

std::unique_ptr<XPath> Rectangle(double x0, double y0, double x1, double y1) {
    auto path = std::make_unique<XPath>();
    path->AddRect(XRect{x0, y0, x1, y1});
    return path;
}

void Fill(XCGDrawingContext &device, const XPath &path, std::span<const double> color,
          const XMatrix &ctm = kPageCtm) {
    device.FillPath(path, false, ctm, *GetDeviceRGB(), color, 1);
}

XStrokeState Stroke(double width, int cap, int join, double miterLimit = 10) {
    XStrokeState stroke;
    stroke.m_LineWidth = width;
    stroke.m_StartCap = stroke.m_EndCap = stroke.m_DashCap = cap;
    stroke.m_LineJoin = join;
    stroke.m_MiterLimit = miterLimit;
    return stroke;
}

class CGDevice : public testing::Test {};

} // namespace

TEST_F(CGDevice, PathPointsReachTheContextFlippedAgainstThePageHeight) {
    CGPDF pdf(600, 800);
    XPath path;
    path.MoveTo(10, 20);
    pdf.Device().AppendPath(path, 0, true);
    const XPoint point = pdf.Context().GetPathCurrentPoint();
    EXPECT_DOUBLE_EQ(point.x, 10);
    EXPECT_DOUBLE_EQ(point.y, 780);
}

TEST_F(CGDevice, FilledShapesLandWhereThePageHasThem) {
    // Under a ctm that scales, moves and rotates, as an element transform does.
    struct Case {
        XMatrix ctm;
        int x, y;
    };
    const Case cases[] = {
        {kPageCtm, 20, 30},
        {XMatrix(XMatrix::Translate(40, 10), kPageCtm), 60, 40},
        {XMatrix(XMatrix(0, 1, -1, 0, 0, 0), XMatrix(XMatrix::Translate(100, 0), kPageCtm)), 70, 20},
    };
    for (const Case &c : cases) {
        CGPDF pdf;
        Fill(pdf.Device(), *Rectangle(10, 20, 30, 40), kRedRGB, c.ctm);
        ASSERT_TRUE(pdf.Finish());
        EXPECT_TRUE(QpdfCheckIsClean(pdf.Path()));
        const Raster raster = Raster::Render(pdf.Path());
        ASSERT_EQ(raster.Width(), 100);
        EXPECT_TRUE(Near(raster.At(c.x, c.y), kRed)) << c.x << "," << c.y << " " << raster.At(c.x, c.y);
        EXPECT_EQ(raster.Count(0, 0, 100, 100, kRed, 40), 400);
    }
}

TEST_F(CGDevice, ThinStrokesAreWidenedToOneDeviceUnit) {
    struct Case {
        double width;
        const char *operatorText;
    };
    for (const Case &c : {Case{0.05, "\n1 w\n"}, Case{3, "\n3 w\n"}}) {
        CGPDF pdf;
        XPath line;
        line.MoveTo(10, 50);
        line.LineTo(90, 50);
        pdf.Device().StrokePath(line,
                                Stroke(c.width, XStrokeState::kCapFlat, XStrokeState::kJoinMiterOrBevel),
                                XMatrix(), *GetDeviceRGB(), kBlackRGB, 1);
        ASSERT_TRUE(pdf.Finish());
        EXPECT_NE(pdf.Content().find(c.operatorText), std::string::npos) << "width " << c.width;
    }
}

TEST_F(CGDevice, CapsAndJoinsReachTheStroke) {
    struct Case {
        int cap;
        int join;
        double miterLimit;
        std::vector<std::string> present;
    };
    const Case cases[] = {
        {XStrokeState::kCapRound, XStrokeState::kJoinRound, 10, {"\n1 J\n", "\n1 j\n"}},
        {XStrokeState::kCapSquare, XStrokeState::kJoinBevel, 10, {"\n2 J\n", "\n2 j\n"}},
        {XStrokeState::kCapTriangle, XStrokeState::kJoinMiterClipped, 4, {"\n4 M "}},
        {XStrokeState::kCapFlat, XStrokeState::kJoinMiterOrBevel, 3, {"\n3 M "}},
    };
    for (const Case &c : cases) {
        CGPDF pdf;
        XPath corner;
        corner.MoveTo(10, 10);
        corner.LineTo(50, 90);
        corner.LineTo(90, 10);
        pdf.Device().StrokePath(corner, Stroke(8, c.cap, c.join, c.miterLimit), kPageCtm, *GetDeviceRGB(),
                                kBlackRGB, 1);
        ASSERT_TRUE(pdf.Finish());
        EXPECT_TRUE(QpdfCheckIsClean(pdf.Path()));
        const std::string content = pdf.Content();
        for (const std::string &text : c.present)
            EXPECT_NE(content.find(text), std::string::npos)
                << "cap " << c.cap << " join " << c.join << ": " << text;
        // A triangle cap is no PDF cap: the stroke ends butt.
        if (c.cap == XStrokeState::kCapTriangle || c.cap == XStrokeState::kCapFlat) {
            EXPECT_EQ(content.find("\n1 J\n"), std::string::npos);
            EXPECT_EQ(content.find("\n2 J\n"), std::string::npos);
            EXPECT_EQ(content.find("\n1 j\n"), std::string::npos);
            EXPECT_EQ(content.find("\n2 j\n"), std::string::npos);
        }
    }
}

namespace {

// A two-stop DeviceRGB gradient with its colour table, each stop {r, g, b, alpha}.
std::unique_ptr<XShade> Gradient(int32_t type, std::array<double, 4> from, std::array<double, 4> to) {
    auto shade = std::make_unique<XShade>();
    GetDeviceRGB()->Retain();
    shade->m_ColorSpace = GetDeviceRGB();
    shade->m_Type = type;
    const double stops[] = {0, from[0], from[1], from[2], from[3], 1, to[0], to[1], to[2], to[3]};
    shade->SetStops(stops, 2);
    BuildShadeColorTable(*shade, stops, 2);
    return shade;
}

} // namespace

TEST_F(CGDevice, LinearGradientRunsAlongItsAxisAndPadsBeyondItsEnds) {
    CGPDF pdf;
    auto shade = Gradient(XShade::kLinear, {1, 0, 0, 1}, {0, 0, 1, 1});
    shade->SetGeometry(25, 0, 0, 75, 0, 0);
    pdf.Device().ClipPath(*Rectangle(0, 0, 100, 100), nullptr, false, kPageCtm);
    pdf.Device().FillShade(*shade, kPageCtm, 0, 1);
    pdf.Device().PopClip();
    ASSERT_TRUE(pdf.Finish());
    EXPECT_TRUE(QpdfCheckIsClean(pdf.Path()));
    const Raster raster = Raster::Render(pdf.Path());
    EXPECT_TRUE(Near(raster.At(5, 50), kRed, 12)) << raster.At(5, 50);
    EXPECT_TRUE(Near(raster.At(95, 50), kBlue, 12)) << raster.At(95, 50);
    const RGB middle = raster.At(50, 50);
    EXPECT_TRUE(Near(middle, RGB{128, 0, 128}, 20)) << middle;
}

TEST_F(CGDevice, RadialGradientRunsFromItsCentre) {
    CGPDF pdf;
    auto shade = Gradient(XShade::kRadial, {1, 0, 0, 1}, {0, 0, 1, 1});
    shade->SetGeometry(50, 50, 0, 50, 50, 40);
    pdf.Device().FillShade(*shade, kPageCtm, 0, 1);
    ASSERT_TRUE(pdf.Finish());
    const Raster raster = Raster::Render(pdf.Path());
    EXPECT_TRUE(Near(raster.At(50, 50), kRed, 20)) << raster.At(50, 50);
    EXPECT_TRUE(Near(raster.At(50, 5), kBlue, 20)) << raster.At(50, 5);
}

TEST_F(CGDevice, MaskLetsTheContentThroughWhereItWasDrawn) {
    CGPDF pdf;
    XDrawingContext &device = pdf.Device();
    device.BeginMask(XRect{0, 0, 75, 75}, false, nullptr, {}, XDrawingContext::kMaskVisual);
    Fill(pdf.Device(), *Rectangle(0, 0, 50, 100), kBlackRGB);
    device.EndMask();
    Fill(pdf.Device(), *Rectangle(0, 0, 100, 100), kRedRGB);
    device.PopMask();
    EXPECT_EQ(pdf.Device().SaveCount(), 0);
    ASSERT_TRUE(pdf.Finish());
    EXPECT_TRUE(QpdfCheckIsClean(pdf.Path()));
    const Raster raster = Raster::Render(pdf.Path());
    EXPECT_TRUE(Near(raster.At(25, 50), kRed)) << raster.At(25, 50);
    EXPECT_TRUE(Near(raster.At(75, 50), kWhite)) << raster.At(75, 50);
}

TEST_F(CGDevice, MaskOutsideThePageHidesItsContent) {
    CGPDF pdf;
    XDrawingContext &device = pdf.Device();
    device.BeginMask(XRect{200, 200, 300, 300}, false, nullptr, {}, XDrawingContext::kMaskVisual);
    Fill(pdf.Device(), *Rectangle(0, 0, 100, 100), kBlackRGB);
    device.EndMask();
    Fill(pdf.Device(), *Rectangle(0, 0, 100, 100), kRedRGB);
    device.PopMask();
    ASSERT_TRUE(pdf.Finish());
    EXPECT_TRUE(QpdfCheckIsClean(pdf.Path()));
    EXPECT_EQ(Raster::Render(pdf.Path()).Count(0, 0, 100, 100, kWhite), 100 * 100);
}

TEST_F(CGDevice, TileRepeatsItsCellOverTheArea) {
    CGPDF pdf;
    XDrawingContext &device = pdf.Device();
    // Cells of 20 page units whose top-left quarter is red, over the whole page.
    device.ClipPath(*Rectangle(0, 0, 100, 100), nullptr, false, kPageCtm);
    device.BeginTile(XRect{0, 0, 75, 75}, XRect{0, 0, 20, 20}, XMatrix(), XMatrix::Invert(kPageCtm), 1, 20,
                     20, 0, 0);
    Fill(pdf.Device(), *Rectangle(0, 0, 10, 10), kRedRGB, XMatrix());
    device.EndTile();
    device.PopClip();
    EXPECT_EQ(pdf.Device().SaveCount(), 0);
    ASSERT_TRUE(pdf.Finish());
    EXPECT_TRUE(QpdfCheckIsClean(pdf.Path()));
    const Raster raster = Raster::Render(pdf.Path());
    for (int cell = 0; cell < 5; ++cell) {
        const int at = cell * 20;
        EXPECT_TRUE(Near(raster.At(at + 5, at + 5), kRed))
            << "cell " << cell << " " << raster.At(at + 5, at + 5);
        EXPECT_TRUE(Near(raster.At(at + 15, at + 15), kWhite)) << "cell " << cell;
        EXPECT_TRUE(Near(raster.At(at + 15, at + 5), kWhite)) << "cell " << cell;
    }
}

TEST_F(CGDevice, TileThroughAStrokeClipPaintsOnlyTheStroke) {
    CGPDF pdf;
    XDrawingContext &device = pdf.Device();
    XPath line;
    line.MoveTo(0, 50);
    line.LineTo(100, 50);
    device.ClipStrokePath(line, nullptr, Stroke(10, XStrokeState::kCapFlat, XStrokeState::kJoinMiterOrBevel),
                          kPageCtm);
    device.BeginTile(XRect{0, 0, 75, 75}, XRect{0, 0, 20, 20}, XMatrix(), XMatrix::Invert(kPageCtm), 1, 20,
                     20, 0, 1);
    Fill(pdf.Device(), *Rectangle(0, 0, 20, 20), kRedRGB, XMatrix());
    device.EndTile();
    device.PopClip();
    ASSERT_TRUE(pdf.Finish());
    const Raster raster = Raster::Render(pdf.Path());
    EXPECT_TRUE(Near(raster.At(50, 50), kRed)) << raster.At(50, 50);
    EXPECT_TRUE(Near(raster.At(50, 40), kWhite)) << raster.At(50, 40);
    EXPECT_TRUE(Near(raster.At(50, 60), kWhite)) << raster.At(50, 60);
}

TEST_F(CGDevice, SaveCountIsPrintedAndNestedClipsBalance) {
    CGPDF pdf;
    XDrawingContext &device = pdf.Device();
    testing::internal::CaptureStdout();
    device.SaveState();
    device.ClipPath(*Rectangle(0, 0, 50, 50), nullptr, false, kPageCtm);
    Fill(pdf.Device(), *Rectangle(0, 0, 100, 100), kRedRGB);
    device.PopClip();
    device.RestoreState();
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(pdf.Device().SaveCount(), 0);
    ASSERT_TRUE(pdf.Finish());
    EXPECT_EQ(printed, "save count 1 \nsave count 2 \nActual count 1 \n");
    const Raster raster = Raster::Render(pdf.Path());
    EXPECT_TRUE(Near(raster.At(25, 25), kRed));
    EXPECT_TRUE(Near(raster.At(75, 75), kWhite));
}

namespace {

constexpr const char *kSansPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class CGText : public CGDevice {
protected:
    XFontPtr Load() {
        const std::string bytes = ReadFileBytes(kSansPath);
        XFontPtr font(new XFont);
        font->LoadFromMemory(m_Library, XFontData(std::vector<uint8_t>(bytes.begin(), bytes.end())), 0, false,
                             m_Locks);
        return font;
    }

    // A run of `text` with its first origin at (x, y) and an em of `em` page units.
    static std::unique_ptr<XText> Run(XFont *font, std::string_view text, double x, double y, double em) {
        auto run = std::make_unique<XText>(font, XMatrix(em, 0, 0, em, 0, 0), XMatrix(), em, false);
        FT_Face face = font->Face();
        for (char c : text) {
            const FT_UInt glyph = FT_Get_Char_Index(face, static_cast<FT_ULong>(c));
            run->AddGlyph(static_cast<int32_t>(glyph), c, x, y);
            if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE) == 0)
                x += em * face->glyph->advance.x / face->units_per_EM;
        }
        return run;
    }

    std::shared_ptr<XFreeTypeLibrary> m_Library = std::make_shared<XFreeTypeLibrary>();
    std::shared_ptr<XFontLocks> m_Locks = std::make_shared<XFontLocks>();
};

} // namespace

TEST_F(CGText, FilledGlyphsAreTextOfThePage) {
    XFontPtr font = Load();
    CGPDF pdf;
    auto run = Run(font.get(), "Hello", 5, 60, 24);
    pdf.Device().FillText(*run, kPageCtm, *GetDeviceRGB(), kBlackRGB, 1);
    ASSERT_TRUE(pdf.Finish());
    EXPECT_TRUE(QpdfCheckIsClean(pdf.Path()));
    EXPECT_NE(RunCommand("pdftotext '" + pdf.Path() + "' -").find("Hello"), std::string::npos);
    // Upright: the glyphs stand on the baseline at y = 60, not below it.
    const Raster raster = Raster::Render(pdf.Path());
    EXPECT_GT(raster.Count(0, 40, 100, 60, kBlack, 100), 20);
    EXPECT_EQ(raster.Count(0, 62, 100, 100, kBlack, 100), 0);
}

TEST_F(CGText, ClippingGlyphsLetOnlyTheirShapesThrough) {
    XFontPtr font = Load();
    CGPDF pdf;
    auto run = Run(font.get(), "I", 40, 80, 60);
    pdf.Device().ClipText(*run, kPageCtm, 0);
    Fill(pdf.Device(), *Rectangle(0, 0, 100, 100), kRedRGB);
    pdf.Device().PopClip();
    ASSERT_TRUE(pdf.Finish());
    const Raster raster = Raster::Render(pdf.Path());
    const int red = raster.Count(0, 0, 100, 100, kRed, 40);
    EXPECT_GT(red, 100);
    EXPECT_LT(red, 1500);
    EXPECT_TRUE(Near(raster.At(5, 5), kWhite));
}

TEST_F(CGDevice, ScaledMatrixMapsPageUnitsToPointsWithoutFlipping) {
    CGPDF pdf(600);
    EXPECT_EQ(pdf.Device().GetBaseMatrix(), XMatrix());
    const XMatrix m(2, 0, 0, 3, 10, 20);
    const XMatrix expected(1.5, 0, 0, 2.25, 7.5, 15);
    // Set twice, it stays the same.
    for (int i = 0; i < 2; ++i) {
        pdf.Device().SetMatrixScaled(m);
        const XMatrix &ctm = pdf.Context().GetCTM();
        for (auto [got, want] : {std::pair{ctm.a, expected.a}, {ctm.b, expected.b}, {ctm.c, expected.c},
                                 {ctm.d, expected.d}, {ctm.e, expected.e}, {ctm.f, expected.f}})
            EXPECT_NEAR(got, want, 1e-12);
    }
    // (4, 4) to (8, 8) under it is (13.5, 24) to (19.5, 33) points from the bottom-left corner of the
    // 600-point page.
    pdf.Context().SetFillColor(1, 0, 0, 1);
    pdf.Context().BeginPath();
    pdf.Context().MoveToPoint(4, 4);
    pdf.Context().AddLineToPoint(8, 4);
    pdf.Context().AddLineToPoint(8, 8);
    pdf.Context().AddLineToPoint(4, 8);
    pdf.Context().ClosePath();
    pdf.Context().DrawPath(XCGPathDrawingMode::Fill);
    ASSERT_TRUE(pdf.Finish());
    const Raster raster = Raster::Render(pdf.Path());
    const double pixels = 96.0 / 72;
    EXPECT_TRUE(Near(raster.At(int(16.5 * pixels), int((600 - 28.5) * pixels)), kRed));
    EXPECT_EQ(raster.Count(0, 0, raster.Width(), raster.Height(), kRed, 40), 8 * 12);
}
