#include "raster/XMDrawingContext.h"

#include "../../pixmap/PixmapTestSupport.h"
#include "RasterPage.h"
#include "XException.h"
#include "color/XDeviceColorSpaces.h"
#include "font/XFont.h"
#include "font/XFontLocks.h"
#include "font/XText.h"
#include "geometry/XPath.h"
#include "geometry/XRect.h"
#include "geometry/XStrokeState.h"
#include "pixmap/Div255.h"
#include "raster/XSpanCompositors.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

using pixmaptest::MakeMap;
using pixmaptest::MapPtr;
using rastertest::kRed;
using rastertest::kWhitePixel;
using rastertest::Pixel;

namespace {

constexpr double kBlue[] = {0, 0, 1};
constexpr double kBlack[] = {0, 0, 0};

// A page of 20 x 20 pixels unless told otherwise.
struct Page : rastertest::Page {
    explicit Page(int32_t width = 20, int32_t height = 20) : rastertest::Page(width, height) {}
};

void Triangle(XPath &path, double x0, double y0, double size) {
    path.MoveTo(x0, y0);
    path.LineTo(x0 + size, y0);
    path.LineTo(x0, y0 + size);
    path.ClosePath();
}

// Channel value of an opaque colour `v` painted at alpha byte `a` over opaque white `d`.
int Over(int v, int a, int d = 255) {
    return (S256(a) * (v - d) + 256 * d) >> 8;
}

XStrokeState SolidStroke(double width) {
    XStrokeState s;
    s.m_LineJoin = 1;
    s.m_MiterLimit = 10;
    s.m_LineWidth = width;
    return s;
}

} // namespace

TEST(XMDrawingContext, StartsWithOneLevelOverTheDestination) {
    Page page(7, 5);
    const XMDrawingContext &device = *page.device;
    EXPECT_EQ(device.m_Top, 0);
    EXPECT_EQ(device.m_Capacity, XMDrawingContext::kInlineLevels);
    EXPECT_EQ(device.m_Stack[0].destination, page.map.get());
    EXPECT_EQ(device.m_Stack[0].scissor, (XIntRect{0, 0, 7, 5}));
    EXPECT_EQ(device.m_Stack[0].mask, nullptr);
    EXPECT_EQ(device.m_Stack[0].shape, nullptr);
    EXPECT_EQ(device.m_Stack[0].flags, 0);
}

TEST(XMDrawingContext, FillPathPaintsTheConvertedColourInsideThePath) {
    struct Case {
        const char *name;
        XColorSpace *space;
        std::vector<double> colour;
        double alpha;
        Pixel inside;
    };
    const Case cases[] = {
        {"opaque red", GetDeviceRGB(), {1, 0, 0}, 1, {255, 0, 0, 255}},
        {"gray 0.5", GetDeviceGray(), {0.5}, 1, {127, 127, 127, 255}},
        {"blue at half alpha", GetDeviceRGB(), {0, 0, 1}, 0.5, {Over(0, 127), Over(0, 127), 255, 255}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Page page;
        XPath path;
        path.AddRect({4, 4, 10, 12});
        page.device->FillPath(path, false, XMatrix(), *c.space, c.colour, c.alpha);
        EXPECT_EQ(page.At(4, 4), c.inside);
        EXPECT_EQ(page.At(9, 11), c.inside);
        EXPECT_EQ(page.At(3, 4), kWhitePixel);
        EXPECT_EQ(page.At(10, 4), kWhitePixel);
        EXPECT_EQ(page.At(4, 12), kWhitePixel);
    }
}

TEST(XMDrawingContext, FillPathHonoursTheFillRule) {
    for (bool evenOdd : {false, true}) {
        Page page;
        XPath path;
        path.AddRect({2, 2, 18, 18});
        path.AddRect({6, 6, 14, 14});
        page.device->FillPath(path, evenOdd, XMatrix(), *GetDeviceRGB(), kRed, 1);
        EXPECT_EQ(page.At(3, 3), (Pixel{255, 0, 0, 255}));
        EXPECT_EQ(page.At(10, 10), (evenOdd ? kWhitePixel : Pixel{255, 0, 0, 255})) << evenOdd;
    }
}

TEST(XMDrawingContext, RectangularClipNarrowsTheScissorWithoutMask) {
    Page page;
    XPath clip;
    clip.AddRect({5, 6, 9, 11});
    page.device->ClipPath(clip, nullptr, false, XMatrix());
    ASSERT_EQ(page.device->m_Top, 1);
    const XMDrawingState &level = page.device->Top();
    EXPECT_EQ(level.mask, nullptr);
    EXPECT_EQ(level.destination, page.map.get());
    EXPECT_EQ(level.scissor, (XIntRect{5, 6, 9, 11}));

    page.Fill({0, 0, 20, 20});
    page.device->PopClip();
    EXPECT_EQ(page.device->m_Top, 0);
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 0; x < 20; ++x)
            EXPECT_EQ(page.At(x, y),
                      ((x >= 5 && x < 9 && y >= 6 && y < 11) ? Pixel{255, 0, 0, 255} : kWhitePixel))
                << x << "," << y;
}

TEST(XMDrawingContext, ScissorRectCutsTheClip) {
    Page page;
    XPath clip;
    clip.AddRect({2, 2, 18, 18});
    const XRect scissor{0, 0, 10.5, 20};
    page.device->ClipPath(clip, &scissor, false, XMatrix());
    EXPECT_EQ(page.device->Top().scissor, (XIntRect{2, 2, 11, 18}));
    page.device->PopClip();
}

TEST(XMDrawingContext, PathClipCompositesThroughItsMask) {
    Page page;
    XPath clip;
    Triangle(clip, 0, 0, 16);
    page.device->ClipPath(clip, nullptr, false, XMatrix());
    const XMDrawingState &level = page.device->Top();
    ASSERT_NE(level.mask, nullptr);
    EXPECT_NE(level.destination, page.map.get());
    EXPECT_EQ(level.flags, XMDrawingState::kIsolated);
    EXPECT_EQ(level.scissor, (XIntRect{0, 0, 17, 17}));

    page.Fill({0, 0, 20, 20});
    // Nothing reaches the page before the clip is closed.
    EXPECT_TRUE(page.Untouched());
    page.device->PopClip();
    EXPECT_EQ(page.At(2, 2), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(page.At(12, 12), kWhitePixel);
    EXPECT_EQ(page.At(17, 1), kWhitePixel);
}

TEST(XMDrawingContext, StrokeClipCoversTheStrokeOutline) {
    Page page;
    XPath line;
    line.MoveTo(2, 10.5);
    line.LineTo(18, 10.5);
    page.device->ClipStrokePath(line, nullptr, SolidStroke(3), XMatrix());
    ASSERT_NE(page.device->Top().mask, nullptr);
    page.Fill({0, 0, 20, 20});
    page.device->PopClip();
    EXPECT_EQ(page.At(10, 10), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(page.At(10, 9), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(page.At(10, 6), kWhitePixel);
    EXPECT_EQ(page.At(10, 14), kWhitePixel);
}

TEST(XMDrawingContext, ClipOutsideTheScissorHidesEverythingUntilPopClip) {
    const std::vector<std::pair<const char *, std::function<void(XMDrawingContext &)>>> clips = {
        {"path clip",
         [](XMDrawingContext &device) {
             XPath path;
             Triangle(path, -50, -50, 10);
             device.ClipPath(path, nullptr, false, XMatrix());
         }},
        {"stroke clip",
         [](XMDrawingContext &device) {
             XPath path;
             path.MoveTo(30, 40);
             path.LineTo(60, 45);
             device.ClipStrokePath(path, nullptr, SolidStroke(2), XMatrix());
         }},
    };
    for (const auto &[name, clip] : clips) {
        SCOPED_TRACE(name);
        Page page;
        clip(*page.device);
        ASSERT_EQ(page.device->m_Top, 1);
        EXPECT_EQ(page.device->Top().mask, nullptr);
        page.Fill({0, 0, 20, 20});
        XPath line;
        line.MoveTo(0, 5);
        line.LineTo(20, 5);
        page.device->StrokePath(line, SolidStroke(4), XMatrix(), *GetDeviceRGB(), kRed, 1);
        EXPECT_TRUE(page.Untouched());
        page.device->PopClip();
        page.Fill({0, 0, 1, 1});
        EXPECT_EQ(page.At(0, 0), (Pixel{255, 0, 0, 255}));
    }
}

TEST(XMDrawingContext, ClosingsOnAFreshDeviceChangeNothing) {
    const std::vector<std::pair<const char *, std::function<void(XMDrawingContext &)>>> closings = {
        {"EndKnockout", [](XMDrawingContext &d) { d.EndKnockout(); }},
        {"PopClip", [](XMDrawingContext &d) { d.PopClip(); }},
        {"EndMask", [](XMDrawingContext &d) { d.EndMask(); }},
        {"EndGroup", [](XMDrawingContext &d) { d.EndGroup(); }},
        {"EndTile", [](XMDrawingContext &d) { d.EndTile(); }},
    };
    for (const auto &[name, close] : closings) {
        SCOPED_TRACE(name);
        Page page;
        testing::internal::CaptureStdout();
        close(*page.device);
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(printed, std::string(name) == "EndKnockout" ? "unexpected knockout end" : "");
        EXPECT_EQ(page.device->m_Top, 0);
        EXPECT_EQ(page.device->m_Stack[0].scissor, (XIntRect{0, 0, 20, 20}));
        EXPECT_TRUE(page.Untouched());
    }
}

TEST(XMDrawingContext, ShapeTakesTheAlphaByteOfFillsAndFullValueOfStrokes) {
    Page page;
    // A group at alpha below 1 keeps a shape map.
    page.device->BeginGroup({0, 0, 20, 20}, 0, 0, 0, 0.5);
    const XPixelMap *shape = page.device->Top().shape;
    ASSERT_NE(shape, nullptr);
    page.Fill({0, 0, 6, 6}, kRed, 0.5);
    XPath line;
    line.MoveTo(10, 15);
    line.LineTo(18, 15);
    page.device->StrokePath(line, SolidStroke(2), XMatrix(), *GetDeviceRGB(), kRed, 0.5);
    // The alpha byte 127 painted as coverage onto an empty shape: (s256(127) x 255) >> 8.
    EXPECT_EQ(*shape->PixelAt(2, 2), (S256(127) * 255) >> 8);
    EXPECT_EQ(*shape->PixelAt(12, 14), 255);
    EXPECT_EQ(*shape->PixelAt(12, 10), 0);
    page.device->EndGroup();
    EXPECT_EQ(page.device->m_Top, 0);
}

TEST(XMDrawingContext, ThinStrokesAreOneDevicePixelWide) {
    struct Case {
        const char *name;
        double width;
        XMatrix ctm;
    };
    const Case cases[] = {
        {"hairline", 0, XMatrix()},
        {"narrow", 0.05, XMatrix()},
        {"narrow after scaling", 0.02, XMatrix::Scale(2, 2)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Page page;
        XPath line;
        // Centred on the middle of device row 10.
        const double y = 10.5 / c.ctm.d;
        line.MoveTo(2 / c.ctm.a, y);
        line.LineTo(18 / c.ctm.a, y);
        XStrokeState stroke = SolidStroke(c.width);
        stroke.m_StartCap = stroke.m_EndCap = 0;
        page.device->StrokePath(line, stroke, c.ctm, *GetDeviceRGB(), kBlack, 1);
        EXPECT_EQ(page.At(10, 10), (Pixel{0, 0, 0, 255}));
        EXPECT_EQ(page.At(10, 9), kWhitePixel);
        EXPECT_EQ(page.At(10, 11), kWhitePixel);
    }
}

TEST(XMDrawingContext, DrawGlyphPaintsCoverageInsideTheScissor) {
    // A 3 x 2 glyph mask at (1, 1), drawn moved by (4, 5): it covers columns 5-7 of rows 6-7.
    MapPtr glyph = MakeMap(nullptr, 3, 2, {255, 128, 0, 64, 255, 255});
    glyph->m_X = 1;
    glyph->m_Y = 1;
    MapPtr page = MakeMap(GetDeviceRGB(), 10, 10, std::vector<uint8_t>(400, 255));
    const uint8_t red[] = {255, 0, 0, 255};
    XMDrawingContext::DrawGlyph(red, *page, *glyph, 4, 5, {0, 0, 7, 10});
    auto at = [&](int x, int y) {
        const uint8_t *p = page->PixelAt(x, y);
        return Pixel{p[0], p[1], p[2], p[3]};
    };
    EXPECT_EQ(at(5, 6), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(at(6, 6), (Pixel{255, Over(0, 128), Over(0, 128), 255}));
    EXPECT_EQ(at(5, 7), (Pixel{255, Over(0, 64), Over(0, 64), 255}));
    // Column 7 lies outside the scissor.
    EXPECT_EQ(at(7, 7), kWhitePixel);
    EXPECT_EQ(at(4, 6), kWhitePixel);

    MapPtr coverage(new XPixelMap(nullptr, 10, 10, nullptr));
    XMDrawingContext::DrawGlyph(nullptr, *coverage, *glyph, 4, 5, {0, 0, 10, 10});
    EXPECT_EQ(*coverage->PixelAt(6, 6), 128);
    EXPECT_EQ(*coverage->PixelAt(7, 7), 255);
    EXPECT_EQ(*coverage->PixelAt(4, 6), 0);
}

TEST(XMDrawingContextDeathTest, DrawGlyphRequiresAOneChannelMask) {
    MapPtr glyph(new XPixelMap(GetDeviceGray(), 2, 2, nullptr));
    MapPtr page(new XPixelMap(GetDeviceRGB(), 4, 4, nullptr));
    EXPECT_DEATH(XMDrawingContext::DrawGlyph(nullptr, *page, *glyph, 0, 0, {0, 0, 4, 4}),
                 "msk->GetChannels\\(\\) == 1");
}

TEST(XMDrawingContext, MasksStartFromTheirBackdrop) {
    struct Case {
        const char *name;
        bool luminosity;
        std::vector<double> backdrop;
        int gray, alpha;
        // Page pixel after a red fill drawn through the finished mask.
        Pixel result;
    };
    const Case cases[] = {
        {"luminosity, white backdrop", true, {1}, 255, 255, {255, 0, 0, 255}},
        {"luminosity, black backdrop", true, {0}, 0, 255, kWhitePixel},
        {"alpha", false, {}, 0, 0, kWhitePixel},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Page page;
        page.device->BeginMask({2, 2, 8, 8}, c.luminosity, c.backdrop.empty() ? nullptr : GetDeviceGray(),
                               c.backdrop, XDrawingContext::kMaskSolidColor);
        const XPixelMap *mask = page.device->Top().destination;
        ASSERT_EQ(mask->m_Channels, 2);
        EXPECT_EQ(mask->GetBounds(), (XIntRect{2, 2, 8, 8}));
        EXPECT_EQ(mask->PixelAt(5, 5)[0], c.gray);
        EXPECT_EQ(mask->PixelAt(5, 5)[1], c.alpha);
        page.device->EndMask();
        ASSERT_NE(page.device->Top().mask, nullptr);
        page.Fill({0, 0, 20, 20});
        page.device->PopClip();
        EXPECT_EQ(page.device->m_Top, 0);
        EXPECT_EQ(page.At(5, 5), c.result);
        EXPECT_EQ(page.At(9, 9), kWhitePixel);
    }
}

TEST(XMDrawingContext, AlphaMaskContentSetsTheOpacity) {
    Page page;
    page.device->BeginMask({0, 0, 20, 20}, false, nullptr, {}, XDrawingContext::kMaskSolidColor);
    // Mask content: gray at alpha 0.5 over the left half.
    page.Fill({0, 0, 10, 20}, kBlack, 0.5);
    page.device->EndMask();
    page.Fill({0, 0, 20, 20}, kBlue, 1);
    page.device->PopClip();
    // The mask holds the fill's alpha, (k x 255) >> 8 with k = s256(127). The opaque blue layer goes
    // through it onto white: m = s256(mask), t = s256(255 - (m x 255 >> 8)), sample (m s >> 8) + (d t >> 8).
    const int m = S256((S256(127) * 255) >> 8), t = S256(255 - ((m * 255) >> 8));
    auto through = [&](int s, int d) { return ((m * s) >> 8) + ((d * t) >> 8); };
    EXPECT_EQ(page.At(3, 3), (Pixel{through(0, 255), through(0, 255), through(255, 255), through(255, 255)}));
    EXPECT_EQ(page.At(15, 3), kWhitePixel);
}

TEST(XMDrawingContext, TileAreaIsCoveredByWholeCells) {
    // A one-pixel cell repeated over (0, 0)-(100, 50) with steps 30 and 20: 4 columns and 3 rows.
    Page page(200, 100);
    const XRect area{0, 0, 100, 50};
    page.device->BeginTile(area, {0, 0, 1, 1}, XMatrix(), XMatrix(), 0, 30, 20, 0, 0);
    EXPECT_EQ(page.device->Top().destination->GetBounds(), (XIntRect{0, 0, 1, 1}));
    page.Fill({0, 0, 1, 1});
    page.device->EndTile();
    EXPECT_EQ(page.device->m_Top, 0);
    int painted = 0;
    for (int32_t y = 0; y < 100; ++y) {
        for (int32_t x = 0; x < 200; ++x) {
            const bool cell = x % 30 == 0 && y % 20 == 0 && x < 120 && y < 60;
            EXPECT_EQ(page.At(x, y), (cell ? Pixel{255, 0, 0, 255} : kWhitePixel)) << x << "," << y;
            painted += cell;
        }
    }
    EXPECT_EQ(painted, 12);
}

TEST(XMDrawingContext, TileCellOutsideThePageIsStillRepeatedOntoIt) {
    // The cell is drawn at (-10, -10) and placed by the steps onto the page.
    Page page;
    const XMatrix ctm = XMatrix::Translate(-10, -10);
    page.device->BeginTile({0, 0, 40, 40}, {0, 0, 2, 2}, ctm, XMatrix(), 0, 5, 5, 0, 0);
    EXPECT_EQ(page.device->Top().scissor, (XIntRect{-10, -10, -8, -8}));
    page.Fill({0, 0, 2, 2}, kRed, 1, ctm);
    page.device->EndTile();
    EXPECT_EQ(page.At(0, 0), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(page.At(16, 11), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(page.At(17, 12), kWhitePixel);
}

TEST(XMDrawingContext, TilesWithoutUsableStepsPaintNothing) {
    for (double step : {0.0, -5.0, std::numeric_limits<double>::infinity(), std::nan("")}) {
        Page page;
        page.device->BeginTile({0, 0, 20, 20}, {0, 0, 2, 2}, XMatrix(), XMatrix(), 0, step, step, 0, 0);
        page.Fill({0, 0, 2, 2});
        page.device->EndTile();
        EXPECT_EQ(page.device->m_Top, 0);
        EXPECT_TRUE(page.Untouched()) << step;
    }
}

TEST(XMDrawingContext, HugeTileFailsWithACode) {
    Page page;
    XPath path;
    path.AddRect({0, 0, 20, 20});
    page.device->ClipPath(path, nullptr, false, XMatrix());
    const std::string printed = pixmaptest::ExpectThrowsCode(kAllocationFailed, [&] {
        page.device->BeginTile({0, 0, 1e9, 1e9}, {0, 0, 1, 1}, XMatrix::Scale(1e7, 1e7), XMatrix(), 0, 1, 1,
                               0, 0);
    });
    EXPECT_EQ(printed, "");
    EXPECT_EQ(page.device->m_Top, 1);
    page.device->PopClip();
    EXPECT_EQ(page.device->m_Top, 0);
}

TEST(XMDrawingContext, LevelsBeyondTheInlineStackSurviveTheMove) {
    Page page(200, 200);
    XPath triangle;
    Triangle(triangle, 0, 0, 200);
    page.device->ClipPath(triangle, nullptr, false, XMatrix());
    const XMDrawingState *inlineStack = page.device->m_Stack;
    // 96 rectangle clips above it, each one pixel narrower: 97 levels above the first.
    for (int i = 1; i <= 96; ++i) {
        XPath rect;
        rect.AddRect({double(i), 0, 200, 200});
        page.device->ClipPath(rect, nullptr, false, XMatrix());
    }
    EXPECT_EQ(page.device->m_Top, 97);
    EXPECT_NE(page.device->m_Stack, inlineStack);
    EXPECT_EQ(page.device->m_Capacity, 2 * XMDrawingContext::kInlineLevels);
    page.Fill({0, 0, 200, 200});
    for (int i = 96; i >= 1; --i) {
        EXPECT_EQ(page.device->Top().scissor, (XIntRect{i, 0, 200, 200})) << i;
        page.device->PopClip();
    }
    EXPECT_EQ(page.device->Top().scissor, (XIntRect{0, 0, 200, 200}));
    ASSERT_NE(page.device->Top().mask, nullptr);
    page.device->PopClip();
    EXPECT_EQ(page.device->m_Top, 0);
    EXPECT_EQ(page.At(100, 10), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(page.At(95, 10), kWhitePixel);
    EXPECT_EQ(page.At(150, 150), kWhitePixel);
}

TEST(XMDrawingContext, GroupsBlendOntoTheBackdrop) {
    // An opaque blue-ish source over an opaque backdrop in an isolated group: the result is B(s, b).
    const int s[] = {51, 102, 204}, b[] = {230, 128, 26};
    struct Case {
        const char *name;
        int32_t mode;
        std::function<int(int, int)> blend;
    };
    const Case cases[] = {
        {"normal", 0, [](int s, int) { return s; }},
        {"multiply", 1, [](int s, int b) { return Mul255(s, b); }},
        {"screen", 2, [](int s, int b) { return s + b - Mul255(s, b); }},
        {"darken", 4, [](int s, int b) { return std::min(s, b); }},
        {"difference", 10, [](int s, int b) { return std::abs(s - b); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Page page;
        const double backdrop[] = {b[0] / 255.0 + 1e-9, b[1] / 255.0 + 1e-9, b[2] / 255.0 + 1e-9};
        page.Fill({0, 0, 20, 20}, backdrop);
        page.device->BeginGroup({0, 0, 10, 10}, 0, 0, c.mode, 1);
        EXPECT_EQ(page.device->Top().destination->GetBounds(), (XIntRect{0, 0, 10, 10}));
        const double source[] = {s[0] / 255.0 + 1e-9, s[1] / 255.0 + 1e-9, s[2] / 255.0 + 1e-9};
        page.Fill({0, 0, 20, 20}, source);
        page.device->EndGroup();
        EXPECT_EQ(page.device->m_Top, 0);
        EXPECT_EQ(page.At(5, 5), (Pixel{c.blend(s[0], b[0]), c.blend(s[1], b[1]), c.blend(s[2], b[2]), 255}));
        EXPECT_EQ(page.At(15, 15), (Pixel{b[0], b[1], b[2], 255}));
    }
}

TEST(XMDrawingContext, GroupOpacityScalesTheGroup) {
    Page page;
    page.device->BeginGroup({0, 0, 20, 20}, 0, 0, 0, 0.5);
    page.Fill({0, 0, 10, 10}, kRed, 1);
    page.device->EndGroup();
    // Isolated blend at 127: the opaque red (255, 0, 0, 255) is scaled to a_s = scale(255), then
    // composited over white with f = div255(a_s x 255) = a_s.
    auto scale = [](int c) { return (((127 * c + 128) >> 8) + 127 * c + 128) >> 8; };
    const int as = scale(255);
    auto over = [&](int cs, int s) { return Div255(255 * (255 - as)) + Div255(as * s) + Div255(cs * 0); };
    EXPECT_EQ(page.At(5, 5), (Pixel{over(scale(255), 255), over(0, 0), over(0, 0), as + 255 - as}));
    EXPECT_EQ(page.At(15, 15), kWhitePixel);
}

TEST(XMDrawingContext, KnockoutGroupReplacesEarlierElements) {
    Page page;
    page.device->BeginGroup({0, 0, 20, 20}, 0, 0, 0, 1);
    page.device->Top().flags = XMDrawingState::kKnockout;
    page.Fill({0, 0, 12, 20}, kBlue, 0.5);
    EXPECT_EQ(page.device->m_Top, 1);
    page.Fill({8, 0, 20, 20}, kRed, 0.5);
    page.device->EndGroup();
    EXPECT_EQ(page.device->m_Top, 0);
    // In the overlap the red replaces the blue: both lie on the white backdrop alone.
    const Pixel blue{Over(0, 127), Over(0, 127), 255, 255}, red{255, Over(0, 127), Over(0, 127), 255};
    EXPECT_EQ(page.At(4, 4), blue);
    EXPECT_EQ(page.At(10, 4), red);
    EXPECT_EQ(page.At(16, 4), red);
}

TEST(XMDrawingContext, LevelWhoseMapsCannotBeMadeDrawsNothingAndStaysBalanced) {
    using Operation = std::function<void(XMDrawingContext &)>;
    const std::vector<std::tuple<const char *, Operation, Operation>> cases = {
        {"group",
         [](XMDrawingContext &d) {
             d.BeginGroup({0, 0, 1e7, 1e7}, 0, 0, 1, 1);
         },
         [](XMDrawingContext &d) { d.EndGroup(); }},
        {"mask",
         [](XMDrawingContext &d) {
             d.BeginMask({0, 0, 1e7, 1e7}, true, nullptr, {}, XDrawingContext::kMaskSolidColor);
         },
         [](XMDrawingContext &d) {
             d.EndMask();
             d.PopClip();
         }},
    };
    for (const auto &[name, open, close] : cases) {
        SCOPED_TRACE(name);
        Page page;
        // A scissor beyond the pixel budget, as a page larger than the budget would give.
        page.device->Top().scissor = {0, 0, 1 << 20, 1 << 20};
        testing::internal::CaptureStdout();
        open(*page.device);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error Code : -122");
        EXPECT_EQ(page.device->m_Top, 1);
        page.Fill({0, 0, 20, 20});
        close(*page.device);
        EXPECT_EQ(page.device->m_Top, 0);
        EXPECT_TRUE(page.Untouched());
        page.device->Top().scissor = {0, 0, 20, 20};
        page.Fill({0, 0, 1, 1});
        EXPECT_EQ(page.At(0, 0), (Pixel{255, 0, 0, 255}));
    }
}

TEST(XMDrawingContext, ClipWhoseMapsCannotBeMadeFailsWithACode) {
    Page page;
    page.device->Top().scissor = {0, 0, 1 << 20, 1 << 20};
    XPath path;
    Triangle(path, 0, 0, 1e6);
    pixmaptest::ExpectThrowsCode(kAllocationFailed,
                                 [&] { page.device->ClipPath(path, nullptr, false, XMatrix()); });
    EXPECT_EQ(page.device->m_Top, 0);
}

TEST(XMDrawingContext, StrokedTextClipCoversTheRunBounds) {
    Page page;
    // A font without face: every glyph's box is its origin, so the run's bounds are the origins widened
    // by one.
    XFont *font = new XFont;
    font->Init("F", true, 10, std::make_shared<XFontLocks>());
    XText run(font, XMatrix(), XMatrix(), 10, false);
    run.AddGlyph(1, 'a', 5, 5);
    run.AddGlyph(2, 'b', 12.5, 8);
    page.device->ClipStrokeText(run, SolidStroke(1), XMatrix());
    ASSERT_EQ(page.device->m_Top, 1);
    const XMDrawingState &level = page.device->Top();
    EXPECT_EQ(level.scissor, (XIntRect{4, 4, 14, 9}));
    EXPECT_EQ(level.flags, XMDrawingState::kIsolated);
    ASSERT_NE(level.mask, nullptr);
    page.device->PopClip();
    EXPECT_EQ(page.device->m_Top, 0);
    font->Release();
}
