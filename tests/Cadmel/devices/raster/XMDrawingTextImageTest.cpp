/*
 * Tests the raster drawing context's text, image and shade drawing by painting into small pages
 * and checking each pixel against an expected value worked out separately. Text tests load DejaVu
 * Sans through Fonts, build glyph runs with Run, and keep each run in a RunHolder so the font
 * reference the run retained is released. Expected glyph coverage comes from GlyphMask at the same
 * sub-pixel offsets, probed through CoverageAt. Image tests use HeldImage, which returns a map the
 * test owns and records the size the device asked for. The shade test builds its expected page by
 * painting the shade into a layer and compositing that layer onto white.
 */
#include "raster/XMDrawingContext.h"

#include "../../font/FontTestFiles.h"
#include "../../pixmap/PixmapTestSupport.h"
#include "RasterPage.h"
#include "color/XColorSpace.h"
#include "color/XDeviceColorSpaces.h"
#include "font/XFont.h"
#include "font/XFontLocks.h"
#include "font/XFreeTypeLibrary.h"
#include "font/XText.h"
#include "geometry/XPath.h"
#include "geometry/XRect.h"
#include "geometry/XStrokeState.h"
#include "image/XImage.h"
#include "raster/XSpanCompositors.h"
#include "shade/BuildShadeColorTable.h"
#include "shade/XShade.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <array>
#include <vector>

using pixmaptest::MakeMap;
using pixmaptest::MapPtr;
using rastertest::Pixel;

namespace {

constexpr Pixel kWhite = {255, 255, 255, 255};
constexpr Pixel kRedPixel = {255, 0, 0, 255};
constexpr double kBlackRGB[] = {0, 0, 0};

// A page of 60 x 50 pixels.
struct Page : rastertest::Page {
    Page() : rastertest::Page(60, 50) {}
};

// DejaVu Sans and runs of it at 20 pixels per em (glyph space y up, device y down).
struct Fonts {
    // The locks and library are shared with the font loaded in the constructor, so they must
    // outlive it.
    std::shared_ptr<XFontLocks> locks = std::make_shared<XFontLocks>();
    std::shared_ptr<XFreeTypeLibrary> library = std::make_shared<XFreeTypeLibrary>();
    XFontData sans{ReadFontFile(kDejaVuSansPath)};
    // This holds the reference taken by new, which the destructor releases; each Run adds one more
    // reference for its XText.
    XFont *font = nullptr;

    Fonts() {
        font = new XFont;
        font->LoadFromMemory(library, sans, 0, true, locks);
    }
    ~Fonts() { font->Release(); }
    int32_t Glyph(char c) const {
        return static_cast<int32_t>(FT_Get_Char_Index(font->Face(), static_cast<FT_ULong>(c)));
    }
    // Each glyph sits at a device position; the 20, -20 matrix maps glyph space (y up) onto the
    // page (y down) at 20 pixels per em.
    std::unique_ptr<XText> Run(std::initializer_list<std::tuple<char, double, double>> glyphs) {
        // The XText takes over this extra reference, and RunHolder releases it, so the count
        // balances with the destructor's Release.
        font->Retain();
        auto run = std::make_unique<XText>(font, XMatrix(20, 0, 0, -20, 0, 0), XMatrix(), 20, false);
        for (const auto &[c, x, y] : glyphs)
            run->AddGlyph(Glyph(c), c, x, y);
        return run;
    }
};

// Releases the font reference a run holds.
struct RunHolder {
    std::unique_ptr<XText> run;
    ~RunHolder() { run->m_Font->Release(); }
};

// The glyph's mask as the device asks for it: sub-pixel offsets as the translation.
MapPtr GlyphMask(XFont &font, int32_t glyph, double dx, double dy) {
    // This uses the same per-em matrix as Run, so the mask matches the one the device renders for
    // a glyph whose sub-pixel offset equals dx, dy.
    XMatrix m(20, 0, 0, -20, dx, dy);
    return MapPtr(font.RenderGlyph(glyph, m).release());
}

int CoverageAt(const XPixelMap &mask, int32_t x, int32_t y) {
    // Bounds are half-open, and any point outside reads as zero coverage, so callers can probe
    // every page pixel.
    const XIntRect b = mask.GetBounds();
    if (x < b.x1 || x >= b.x2 || y < b.y1 || y >= b.y2)
        return 0;
    return *mask.PixelAt(x, y);
}

// An image resource over a map the test keeps.
class HeldImage : public XImage {
public:
    explicit HeldImage(MapPtr map) : m_Map(std::move(map)) {
        // The image reports the map's own size, so the device sees its native dimensions.
        m_Width = m_Map->m_Width;
        m_Height = m_Map->m_Height;
    }
    XPixelMap *GetPixmap(int32_t width, int32_t height) override {
        // This records the requested size and returns the same map whatever is asked.
        m_Asked = {width, height};
        return m_Map.get();
    }
    void *GetAuxiliary() override { return nullptr; }
    MapPtr m_Map;
    std::array<int32_t, 2> m_Asked{};
};

// Two-by-two DeviceRGB image with nearest sampling: red, green / blue, black, all opaque.
MapPtr Quadrants() {
    // The samples are RGBA rows, top row first.
    MapPtr map =
        MakeMap(GetDeviceRGB(), 2, 2, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 0, 0, 0, 255});
    // Nearest sampling keeps each quadrant a solid block once it is scaled up.
    map->m_Interpolate = 0;
    return map;
}

} // namespace

TEST(XMDrawingContextText, FillTextDrawsEachGlyphAtItsWholePixelWithTheFifthsInTheMask) {
    Fonts fonts;
    const RunHolder holder{fonts.Run({{'H', 10.37, 30}, {'o', 30.9, 30.5}})};
    Page page;
    page.device->FillText(*holder.run, XMatrix(), *GetDeviceRGB(), kBlackRGB, 1);
    // 10.37 gives origin 10 and offset 0.2; 30.9 gives 30 and 0.8, 30.5 gives 30 and 0.4.
    const MapPtr first = GlyphMask(*fonts.font, fonts.Glyph('H'), 0.2, 0);
    const MapPtr second = GlyphMask(*fonts.font, fonts.Glyph('o'), 0.8, 0.4);
    ASSERT_TRUE(first && second);
    int inked = 0;
    for (int32_t y = 0; y < 50; ++y) {
        for (int32_t x = 0; x < 60; ++x) {
            // Mask coordinates are relative to each glyph's whole-pixel origin, (10, 30) and (30,
            // 30).
            int cover = CoverageAt(*first, x - 10, y - 30);
            // Black is blended over white by the first mask's coverage, and a pixel with no
            // coverage stays 255.
            int value = cover ? (S256(cover) * (0 - 255) + 256 * 255) >> 8 : 255;
            const int cover2 = CoverageAt(*second, x - 30, y - 30);
            if (cover2)
                value = (S256(cover2) * (0 - value) + 256 * value) >> 8;
            ASSERT_EQ(page.At(x, y), (Pixel{value, value, value, 255})) << x << "," << y;
            inked += value < 255;
        }
    }
    // This guards against both masks being empty, because then an all-white page would pass every
    // comparison.
    EXPECT_GT(inked, 40);
}

TEST(XMDrawingContextText, TextClipsKeepOnlyTheGlyphs) {
    struct Case {
        const char *name;
        std::vector<int32_t> accumulate;
    };
    // The two-run case passes accumulate values 1 then 2 to ClipText and expects them to form a
    // single clip level holding both glyphs.
    const Case cases[] = {{"single run", {0}}, {"runs forming one clip", {1, 2}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Fonts fonts;
        const RunHolder left{fonts.Run({{'I', 10, 30}})};
        const RunHolder right{fonts.Run({{'I', 40, 30}})};
        Page page;
        page.device->ClipText(*left.run, XMatrix(), c.accumulate[0]);
        if (c.accumulate.size() > 1)
            page.device->ClipText(*right.run, XMatrix(), c.accumulate[1]);
        // Both cases leave exactly one clip level open.
        EXPECT_EQ(page.device->m_Top, 1);
        page.FillAll();
        page.device->PopClip();
        EXPECT_EQ(page.device->m_Top, 0);
        const MapPtr stem = GlyphMask(*fonts.font, fonts.Glyph('I'), 0, 0);
        // A pixel in the middle of the stem of each I.
        const XIntRect b = stem->GetBounds();
        const int32_t sx = (b.x1 + b.x2) / 2, sy = (b.y1 + b.y2) / 2;
        // The probe pixel must be fully covered, so the clipped fill has to show exact red there.
        ASSERT_EQ(CoverageAt(*stem, sx, sy), 255);
        EXPECT_EQ(page.At(10 + sx, 30 + sy), kRedPixel);
        EXPECT_EQ(page.At(40 + sx, 30 + sy), c.accumulate.size() > 1 ? kRedPixel : kWhite);
        // (25, 25) lies between the two glyphs, outside both.
        EXPECT_EQ(page.At(25, 25), kWhite);
    }
}

TEST(XMDrawingContextText, StrokedTextInksOnlyAroundItsGlyphs) {
    Fonts fonts;
    const RunHolder holder{fonts.Run({{'O', 10, 30}})};
    Page page;
    XStrokeState stroke;
    stroke.m_LineWidth = 0.05;
    stroke.m_MiterLimit = 10;
    page.device->StrokeText(*holder.run, stroke, XMatrix(), *GetDeviceRGB(), rastertest::kRed, 1);
    // Any inked pixel outside the run's integer device bounds fails the test.
    const XIntRect bounds = XRect::ToIntRect(XText::GetBounds(*holder.run, XMatrix()));
    int inked = 0;
    for (int32_t y = 0; y < 50; ++y) {
        for (int32_t x = 0; x < 60; ++x) {
            const bool inside = x >= bounds.x1 && x < bounds.x2 && y >= bounds.y1 && y < bounds.y2;
            if (page.At(x, y) != kWhite) {
                ++inked;
                EXPECT_TRUE(inside) << x << "," << y;
            }
        }
    }
    // This checks the stroke actually inked something.
    EXPECT_GT(inked, 20);
    // The inside of the O stays clear.
    EXPECT_EQ(page.At((bounds.x1 + bounds.x2) / 2, (bounds.y1 + bounds.y2) / 2), kWhite);
}

TEST(XMDrawingContextImage, FillImagePlacesTheUnitSquare) {
    HeldImage image(Quadrants());
    Page page;
    // The matrix maps the unit square to x and y 5 to 15, ten pixels each way.
    page.device->FillImage(image, XMatrix(10, 0, 0, 10, 5, 5), 0, 1);
    // The device asks for the image at its device size of 10 by 10.
    EXPECT_EQ(image.m_Asked, (std::array<int32_t, 2>{10, 10}));
    // Each source pixel covers a 5-pixel block: red over 5 to 9 in both axes, green to its right,
    // blue below.
    EXPECT_EQ(page.At(6, 6), kRedPixel);
    EXPECT_EQ(page.At(13, 6), (Pixel{0, 255, 0, 255}));
    EXPECT_EQ(page.At(6, 13), (Pixel{0, 0, 255, 255}));
    EXPECT_EQ(page.At(14, 14), (Pixel{0, 0, 0, 255}));
    // (4, 4) and (15, 15) fall just outside the square.
    EXPECT_EQ(page.At(4, 4), kWhite);
    EXPECT_EQ(page.At(15, 15), kWhite);
}

TEST(XMDrawingContextImage, ShrinkingImagesAreReducedAndGrayDrawsOntoRGB) {
    struct Case {
        const char *name;
        XColorSpace *space;
        std::vector<uint8_t> pixel;
        Pixel drawn;
    };
    const Case cases[] = {
        {"RGB", GetDeviceRGB(), {40, 120, 200, 255}, {40, 120, 200, 255}},
        {"gray", GetDeviceGray(), {90, 255}, {90, 90, 90, 255}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> samples;
        // Each pixel repeats c.pixel, so the gray map carries two samples per pixel (gray and
        // alpha) and the RGB map four.
        for (int i = 0; i < 40 * 40; ++i)
            samples.insert(samples.end(), c.pixel.begin(), c.pixel.end());
        HeldImage image(MakeMap(c.space, 40, 40, samples));
        Page page;
        // A 40 by 40 image drawn over 10 by 10 pixels (x 20 to 29, y 10 to 19) is reduced by four
        // each way, and a uniform image must keep its exact value.
        page.device->FillImage(image, XMatrix(10, 0, 0, 10, 20, 10), 0, 1);
        EXPECT_EQ(page.At(20, 10), c.drawn);
        EXPECT_EQ(page.At(29, 19), c.drawn);
        EXPECT_EQ(page.At(30, 10), kWhite);
        EXPECT_EQ(page.At(19, 10), kWhite);
    }
}

TEST(XMDrawingContextImage, ImageMasksFillAndClip) {
    // The map has no color space, so it is a mask; samples 255, 0, 0, 255 mark the top-left and
    // bottom-right cells.
    MapPtr maskMap = MakeMap(nullptr, 2, 2, {255, 0, 0, 255});
    maskMap->m_Interpolate = 0;
    HeldImage mask(std::move(maskMap));
    const XMatrix ctm(10, 0, 0, 10, 5, 5);
    {
        Page page;
        page.device->FillImageMask(mask, ctm, *GetDeviceRGB(), rastertest::kRed, 1);
        EXPECT_EQ(page.At(6, 6), kRedPixel);
        EXPECT_EQ(page.At(13, 6), kWhite);
        EXPECT_EQ(page.At(14, 14), kRedPixel);
    }
    {
        Page page;
        page.device->ClipImageMask(mask, XRect::Infinite(), ctm);
        // The scissor is limited to the mask's device square, 5 to 15.
        EXPECT_EQ(page.device->Top().scissor, (XIntRect{5, 5, 15, 15}));
        page.FillAll();
        page.device->PopClip();
        EXPECT_EQ(page.device->m_Top, 0);
        EXPECT_EQ(page.At(6, 6), kRedPixel);
        EXPECT_EQ(page.At(13, 6), kWhite);
        EXPECT_EQ(page.At(14, 14), kRedPixel);
        // (20, 20) is outside the scissor, so FillAll leaves it white.
        EXPECT_EQ(page.At(20, 20), kWhite);
    }
}

TEST(XMDrawingContextImage, ImagesWithoutPixelsOpenAnEmptyClip) {
    HeldImage empty(MakeMap(GetDeviceRGB(), 0, 0, {}));
    Page page;
    // A zero-size image draws nothing.
    page.device->FillImage(empty, XMatrix(10, 0, 0, 10, 0, 0), 0, 1);
    // The clip is still pushed, with an empty scissor, so the fill after it paints nothing and
    // PopClip has a level to remove.
    page.device->ClipImageMask(empty, XRect::Infinite(), XMatrix(10, 0, 0, 10, 0, 0));
    EXPECT_EQ(page.device->Top().scissor, XIntRect::Empty());
    page.FillAll();
    page.device->PopClip();
    EXPECT_EQ(page.At(0, 0), kWhite);
}

TEST(XMDrawingContextShade, ShadesPaintInsideTheClipAtTheirOpacity) {
    struct Case {
        const char *name;
        double alpha;
        bool background;
    };
    const Case cases[] = {{"opaque", 1, false}, {"half opacity", 0.5, false}, {"with background", 1, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Red to blue across x 4 to 14, not extended; the background (green) fills the rest.
        XShade shade;
        shade.m_ColorSpace = GetDeviceRGB();
        shade.m_ColorSpace->Retain();
        shade.m_Type = XShade::kLinear;
        shade.m_BBox = XRect::Infinite();
        const double stops[] = {0, 1, 0, 0, 1, 1, 0, 0, 1, 1};
        BuildShadeColorTable(shade, stops, 2);
        shade.SetGeometry(4, 0, 0, 14, 0, 0);
        shade.m_UseBackground = c.background ? 1 : 0;
        // The green background is used only when m_UseBackground is set.
        shade.m_Background[1] = 1;

        // The expected page: the shade painted on its own over the clip's pixels, composited onto white.
        const XIntRect clip{2, 2, 12, 10};
        MapPtr expected(new XPixelMap(GetDeviceRGB(), 20, 20, nullptr));
        expected->ClearWithValue(255);
        MapPtr layer(new XPixelMap(GetDeviceRGB(), clip, nullptr));
        // With a background, the clip's layer pixels start as opaque green (channel 1 and alpha
        // channel 3), and the shade paints over them.
        for (int32_t y = clip.y1; c.background && y < clip.y2; ++y)
            for (int32_t x = clip.x1; x < clip.x2; ++x) {
                uint8_t *p = layer->PixelAt(x, y);
                p[1] = p[3] = 255;
            }
        shade.Paint(XMatrix(), *layer, clip);
        // Opacity is truncated to a byte: 0.5 gives 127.
        layer->Paint(expected.get(), static_cast<int>(c.alpha * 255));

        rastertest::Page page(20, 20);
        XPath rect;
        rect.AddRect(XIntRect::ToRect(clip));
        // The clip covers x 2 to 12 and y 2 to 10.
        page.device->ClipPath(rect, nullptr, false, XMatrix());
        page.device->FillShade(shade, XMatrix(), 0, c.alpha);
        page.device->PopClip();
        int shaded = 0;
        for (int32_t y = 0; y < 20; ++y) {
            for (int32_t x = 0; x < 20; ++x) {
                const uint8_t *e = expected->PixelAt(x, y);
                ASSERT_EQ(page.At(x, y), (Pixel{e[0], e[1], e[2], e[3]})) << x << "," << y;
                shaded += page.At(x, y) != kWhite;
            }
        }
        // The clip holds 10 by 8, which is 80 pixels; without a background only the shade's span x
        // 4 to 14, clipped to 4 to 12, inks 8 columns by 8 rows, which is 64.
        EXPECT_EQ(shaded, c.background ? 80 : 8 * 8);
    }
}
