#include "FontTestFiles.h"
#include "font/XFont.h"
#include "font/XFontLocks.h"
#include "font/XFreeTypeLibrary.h"
#include "font/XGlyphCache.h"
#include "geometry/XStrokeState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

namespace {

struct Fonts {
    std::shared_ptr<XFontLocks> locks = std::make_shared<XFontLocks>();
    std::shared_ptr<XFreeTypeLibrary> library = std::make_shared<XFreeTypeLibrary>();
    XFontData sans{ReadFontFile(kDejaVuSansPath)};

    XFontPtr Load() {
        XFontPtr font(new XFont);
        font->LoadFromMemory(library, sans, 0, true, locks);
        return font;
    }
};

std::int32_t GlyphOf(XFont &font, char c) {
    return static_cast<std::int32_t>(FT_Get_Char_Index(font.Face(), static_cast<FT_ULong>(c)));
}

// Glyph space (y up) to pixels at `size` pixels per em, y down.
XMatrix Device(double size, double e = 0, double f = 0) {
    return {size, 0, 0, -size, e, f};
}

struct Moments {
    double coverage = 0;
    double x = 0;
    double y = 0;
};

// Total coverage and its centre in device pixels.
Moments Measure(const XPixelMap &map) {
    Moments m;
    for (int32_t row = 0; row < map.m_Height; ++row)
        for (int32_t col = 0; col < map.m_Width; ++col) {
            const double v = map.m_Samples[int64_t{row} * map.m_Width + col];
            m.coverage += v;
            m.x += v * (map.m_X + col + 0.5);
            m.y += v * (map.m_Y + row + 0.5);
        }
    m.x /= m.coverage;
    m.y /= m.coverage;
    return m;
}

bool SameSamples(const XPixelMap &a, const XPixelMap &b) {
    return a.GetBounds() == b.GetBounds() && a.m_Channels == b.m_Channels &&
           std::equal(a.m_Samples, a.m_Samples + int64_t{a.m_Width} * a.m_Height, b.m_Samples);
}

} // namespace

TEST(XFontRenderGlyph, MasksFollowTheOriginAtTwentyFiveSubPixelPositions) {
    Fonts fonts;
    XFontPtr font = fonts.Load();
    const std::int32_t glyph = GlyphOf(*font, 'H');
    XMatrix origin = Device(24);
    XPixelMapPtr base = font->RenderGlyph(glyph, origin);
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->m_Channels, 1);
    const Moments reference = Measure(*base);
    ASSERT_GT(reference.coverage, 0);

    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j) {
            SCOPED_TRACE(testing::Message() << i << ", " << j);
            XMatrix m = Device(24, i / 5.0, j / 5.0);
            XPixelMapPtr mask = font->RenderGlyph(glyph, m);
            ASSERT_NE(mask, nullptr);
            // The translation comes back snapped to 1/256 pixel.
            EXPECT_EQ(m.e, std::trunc(i / 5.0 * 256) / 256);
            EXPECT_EQ(m.f, std::trunc(j / 5.0 * 256) / 256);
            const Moments moved = Measure(*mask);
            EXPECT_NEAR(moved.coverage / reference.coverage, 1.0, 0.01);
            // FreeType takes the offset in 1/64 pixel.
            EXPECT_NEAR(moved.x - reference.x, std::trunc(m.e * 64) / 64, 0.04);
            EXPECT_NEAR(moved.y - reference.y, std::trunc(m.f * 64) / 64, 0.04);
        }
    EXPECT_EQ(font->GlyphCache()->EntryCount(), 25);
}

TEST(XFontRenderGlyph, OneEntryServesEveryOriginWithTheSameFraction) {
    Fonts fonts;
    XFontPtr font = fonts.Load();
    const std::int32_t glyph = GlyphOf(*font, 'a');
    XMatrix first = Device(16, 3.25, 0.5);
    XMatrix second = Device(16, 40.25, 7.5);
    XPixelMapPtr one = font->RenderGlyph(glyph, first);
    XPixelMapPtr two = font->RenderGlyph(glyph, second);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one.get(), two.get());
    EXPECT_EQ(one->m_RefCount, 3);
    XGlyphCache *cache = font->GlyphCache();
    EXPECT_EQ(cache->EntryCount(), 1);
    EXPECT_EQ(cache->m_TotalPixels, one->m_Width * one->m_Height);
    const XGlyphCacheKey key = MakeGlyphCacheKey(glyph, second, 256);
    EXPECT_EQ(key[18], 64);
    EXPECT_EQ(key[19], 128);
    EXPECT_EQ(cache->Find(key), one.get());
}

TEST(XFontRenderGlyph, ScaleAndSizeDecideWhatIsCached) {
    Fonts fonts;
    XFontPtr font = fonts.Load();
    const std::int32_t h = GlyphOf(*font, 'H');
    const std::int32_t m = GlyphOf(*font, 'M');

    XMatrix at256 = Device(256);
    XPixelMapPtr large = font->RenderGlyph(h, at256);
    ASSERT_NE(large, nullptr);
    EXPECT_LE(large->m_Width, 255);
    EXPECT_EQ(font->GlyphCache()->EntryCount(), 1);

    XMatrix at257 = Device(257);
    EXPECT_EQ(font->RenderGlyph(h, at257), nullptr);
    // Such glyphs are filled as outlines.
    EXPECT_NE(font->OutlineGlyph(h, at257), nullptr);

    // Scale 245 but wider than 255 pixels: returned, not kept.
    XMatrix wide(400, 0, 0, -150, 0, 0);
    XPixelMapPtr uncached = font->RenderGlyph(m, wide);
    ASSERT_NE(uncached, nullptr);
    EXPECT_GT(uncached->m_Width, 255);
    EXPECT_EQ(uncached->m_RefCount, 1);
    EXPECT_EQ(font->GlyphCache()->EntryCount(), 1);
}

TEST(XFontRenderGlyph, AFullCacheIsEmptiedBeforeTheNextGlyph) {
    Fonts fonts;
    XFontPtr font = fonts.Load();
    XMatrix m = Device(12);
    XPixelMapPtr first = font->RenderGlyph(GlyphOf(*font, 'x'), m);
    ASSERT_NE(first, nullptr);
    XGlyphCache *cache = font->GlyphCache();
    cache->m_TotalPixels = 1048000;

    m = Device(60);
    XPixelMapPtr next = font->RenderGlyph(GlyphOf(*font, 'o'), m);
    ASSERT_NE(next, nullptr);
    ASSERT_GT(next->m_Width * next->m_Height, 576);
    EXPECT_EQ(cache->EntryCount(), 1);
    EXPECT_EQ(cache->m_TotalPixels, next->m_Width * next->m_Height);
    // The evicted map lives on with its holder's reference.
    EXPECT_EQ(first->m_RefCount, 1);
    EXPECT_GT(Measure(*first).coverage, 0);
}

TEST(XFontRenderGlyph, RefusedMatricesAndFontsGiveNoMask) {
    Fonts fonts;
    XFontPtr font = fonts.Load();
    const std::int32_t glyph = GlyphOf(*font, 'H');
    XMatrix nan(NAN, 0, 0, -12, 0, 0);
    EXPECT_EQ(font->RenderGlyph(glyph, nan), nullptr);
    XMatrix infinite(12, 0, 0, -12, INFINITY, 0);
    EXPECT_EQ(font->RenderGlyph(glyph, infinite), nullptr);
    XMatrix m = Device(12);
    EXPECT_EQ(font->RenderGlyph(-1, m), nullptr);
    EXPECT_EQ(font->RenderGlyph(70000, m), nullptr);

    XFontPtr empty(new XFont);
    EXPECT_EQ(empty->RenderGlyph(glyph, m), nullptr);
    EXPECT_EQ(empty->OutlineGlyph(glyph, m), nullptr);
    EXPECT_EQ(empty->GlyphCache(), nullptr);
}

TEST(XFontRenderGlyph, SimulatedItalicShearsMasksAndOutlines) {
    Fonts fonts;
    XFontPtr plain = fonts.Load();
    XFontPtr italic = fonts.Load();
    italic->SetFakeItalic(true);
    const std::int32_t glyph = GlyphOf(*plain, 'E');
    const XMatrix m = Device(20, 0.4, 0.6);

    XPixelMapPtr sheared = italic->RasterizeGlyph(glyph, m);
    XPixelMapPtr expected = plain->RasterizeGlyph(glyph, XMatrix(XMatrix(1, 0, 0.3f, 1, 0, 0), m));
    ASSERT_NE(sheared, nullptr);
    ASSERT_NE(expected, nullptr);
    EXPECT_TRUE(SameSamples(*sheared, *expected));

    std::unique_ptr<XPath> outline = italic->OutlineGlyph(glyph, m);
    std::unique_ptr<XPath> expectedOutline =
        plain->OutlineGlyph(glyph, XMatrix(XMatrix(1, 0, 0.36397f, 1, 0, 0), m));
    ASSERT_NE(outline, nullptr);
    ASSERT_NE(expectedOutline, nullptr);
    ASSERT_EQ(outline->GetLength(), expectedOutline->GetLength());
    EXPECT_EQ(outline->GetBounds(nullptr, XMatrix()), expectedOutline->GetBounds(nullptr, XMatrix()));
}

TEST(XFontRenderGlyph, OutlineBoundsMatchTheGlyphBounds) {
    Fonts fonts;
    XFontPtr font = fonts.Load();
    for (char c : {'O', 'g', 'W'}) {
        const std::int32_t glyph = GlyphOf(*font, c);
        const XMatrix m = Device(50, 10.5, 80.25);
        std::unique_ptr<XPath> outline = font->OutlineGlyph(glyph, m);
        ASSERT_NE(outline, nullptr);
        EXPECT_EQ(outline->GetItems()[0].command, XPath::kMoveTo);
        const XRect bounds = outline->GetBounds(nullptr, XMatrix());
        const XRect expected = font->ComputeGlyphBounds(glyph, m);
        EXPECT_NEAR(bounds.x1, expected.x1, 1e-3);
        EXPECT_NEAR(bounds.y1, expected.y1, 1e-3);
        EXPECT_NEAR(bounds.x2, expected.x2, 1e-3);
        EXPECT_NEAR(bounds.y2, expected.y2, 1e-3);
    }
}

TEST(XFontRenderGlyph, StrokedGlyphsWidenByTheLineAndDashesGiveNoMask) {
    Fonts fonts;
    XFontPtr font = fonts.Load();
    const std::int32_t glyph = GlyphOf(*font, 'I');
    XStrokeState state;
    state.m_LineWidth = 4;
    state.m_MiterLimit = 10;
    XMatrix m = Device(40);
    XPixelMapPtr filled = font->RenderGlyph(glyph, m);
    XPixelMapPtr stroked = font->RenderStrokedGlyph(glyph, m, XMatrix::Scale(0.5, 0.5), state);
    ASSERT_NE(filled, nullptr);
    ASSERT_NE(stroked, nullptr);
    // Half of the 4-unit line at device scale 0.5 lies outside the outline on each side.
    EXPECT_NEAR(stroked->m_Width - filled->m_Width, 2, 1);
    EXPECT_NEAR(stroked->m_Height - filled->m_Height, 2, 1);

    const double dashes[] = {1, 1};
    state.SetDashes(dashes);
    EXPECT_EQ(font->RenderStrokedGlyph(glyph, m, XMatrix(), state), nullptr);
}

TEST(XFontRenderGlyph, ThreadsSharingOneCacheGetTheSameMasks) {
    Fonts fonts;
    XFontPtr font = fonts.Load();
    XFontPtr reference = fonts.Load();
    struct Request {
        std::int32_t glyph;
        XMatrix m;
    };
    std::vector<Request> requests;
    for (std::int32_t glyph = 36; glyph < 60; ++glyph)
        for (int k = 0; k < 5; ++k)
            requests.push_back({glyph, Device(10 + 3 * k, k / 5.0, (4 - k) / 5.0)});
    std::vector<XPixelMapPtr> expected;
    for (Request request : requests)
        expected.push_back(reference->RasterizeGlyph(request.glyph, request.m));

    constexpr int kThreads = 6;
    std::vector<int> mismatches(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 4; ++round)
                for (std::size_t i = 0; i < requests.size(); ++i) {
                    const std::size_t k = (i + t * 7) % requests.size();
                    XMatrix m = requests[k].m;
                    XPixelMapPtr mask = font->RenderGlyph(requests[k].glyph, m);
                    if (mask == nullptr || expected[k] == nullptr || !SameSamples(*mask, *expected[k]))
                        ++mismatches[t];
                }
        });
    for (std::thread &thread : threads)
        thread.join();
    for (int count : mismatches)
        EXPECT_EQ(count, 0);
    EXPECT_EQ(font->GlyphCache()->EntryCount(), static_cast<int>(requests.size()));
}
