#include "GlyphFixtures.h"
#include "RenderFixtures.h"
#include "document/XPSDocumentInternal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <string>
#include <vector>

using GlyphFixtures::Draw;
using GlyphFixtures::GlyphList;
using GlyphFixtures::Glyphs;
using GlyphFixtures::kSansPart;
using RenderFixtures::Inner;

namespace {

using Lines = std::vector<std::string>;

const std::string kPageClip =
    "ClipPath scissor=none evenodd=1 ctm=[1 0 0 1 0 0] path=M 0 0 L 100 0 L 100 200 L 0 200 Z";
const std::string kBlackUpright =
    "FillText ctm=[1 0 0 1 0 0] cs=DeviceRGB color=[0 0 0] alpha=1 size=10 sideways=0 "
    "matrix=[10 0 0 10 0 0] orientation=[1 0 0 1 0 0] glyphs=";
// DejaVu Sans: A is glyph 36 with an advance of 1401/2048 em, B glyph 37 with 1405/2048; at 10 units per
// em and the single-precision hundredth, B follows A at 10 + 6.841.
const std::string kAB = "36:U+0041@10,20 37:U+0042@16.841,20";
// The font box {-2090, -948, 3673, 2524}/2048 em around an A at (10, 20), upright (y up in the font, down
// on the page), widened by 1.
const std::string kBoundsOfA = "[-1.205 6.676 28.935 25.629]";

class GlyphsElement : public ::testing::Test {
protected:
    void SetUp() override {
        m_Sans = ReadFileBytes(GlyphFixtures::kDejaVuSansPath);
        ASSERT_FALSE(m_Sans.empty()) << GlyphFixtures::kDejaVuSansPath;
    }

    GlyphFixtures::DrawnPage DrawWithSans(std::string_view content,
                                          std::vector<std::string> linkTargets = {}) {
        return Draw(content, {{std::string(kSansPart), m_Sans}}, std::move(linkTargets));
    }
    Lines InnerWithSans(std::string_view content) { return Inner(DrawWithSans(content).rendered); }
    // The glyphs of the single FillText the content draws.
    std::string RunOf(std::string_view content) {
        const Lines inner = InnerWithSans(content);
        if (inner.size() != 3 || !inner[1].starts_with("FillText"))
            return "unexpected log: " + testing::PrintToString(inner);
        return GlyphList(inner[1]);
    }

    std::string m_Sans;
};

} // namespace

TEST_F(GlyphsElement, UnicodeStringIsLaidOutWithTheFontsAdvances) {
    const auto page = DrawWithSans(Glyphs(R"(UnicodeString="AB")"));
    EXPECT_EQ(page.rendered.code, 0);
    EXPECT_EQ(page.rendered.output, "");
    EXPECT_TRUE(page.rendered.balance) << page.rendered.balance.message;
    EXPECT_EQ(page.rendered.log,
              (Lines{kPageClip, "SaveState", kBlackUpright + kAB, "RestoreState", "PopClip", "PageEnd"}));
}

TEST_F(GlyphsElement, IndicesGiveGlyphIdsAdvancesAndOffsets) {
    // A drawn with glyph 37 and an advance of 0.8 em; B looked up with its own advance; the next A with
    // the default advance, moved 0.2 em along and 0.1 em down.
    EXPECT_EQ(RunOf(Glyphs(R"(UnicodeString="ABA" Indices="37,80;;,,20,-10")")),
              "37:U+0041@10,20 37:U+0042@18,20 36:U+0041@26.86,21");
}

TEST_F(GlyphsElement, ClusterMapsAndLigatures) {
    struct Case {
        const char *attributes;
        std::string glyphs;
    };
    const Case cases[] = {
        // The fi ligature: two code points, one glyph, carrying the last code point.
        {R"~(UnicodeString="fi" Indices="(2:1)5042")~", "5042:U+0069@10,20"},
        // One code point drawn with two glyphs.
        {R"~(UnicodeString="AB" Indices="(1:2)36;37")~",
         "36:U+0041@10,20 37:U+0041@16.841,20 37:U+0042@23.701,20"},
        // A cluster reaching past the text takes what remains.
        {R"~(UnicodeString="AB" Indices="(5:1)")~", "37:U+0042@10,20"},
        // Glyphs beyond the text carry "?".
        {R"(UnicodeString="A" Indices="36;37")", "36:U+0041@10,20 37:U+003F@16.841,20"},
        // Indices alone draw their glyphs with "?".
        {R"(Indices="36")", "36:U+003F@10,20"},
        // Zero counts read as one.
        {R"~(UnicodeString="AB" Indices="(0:0)")~", kAB},
        // Reading stops at a character the syntax does not know; the rest of the text gets defaults.
        {R"(UnicodeString="AB" Indices="37 99")", "37:U+0041@10,20 37:U+0042@16.86,20"},
        // "{}" escapes a text that starts with a brace.
        {R"(UnicodeString="{}{a}")", "94:U+007B@10,20 68:U+0061@16.362,20 96:U+007D@22.49,20"},
        // A code point the font lacks is glyph 0.
        {R"(UnicodeString="&#x4E2D;")", "0:U+4E2D@10,20"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(RunOf(Glyphs(c.attributes)), c.glyphs) << c.attributes;
}

TEST_F(GlyphsElement, SidewaysGlyphsTurnAndAdvanceByTheVerticalAdvance) {
    // Rotated by -90 degrees; moved right by the ascender (1901/2048 em) and down by half the horizontal
    // advance; the pen moves by the vertical advance, which for this font is one em.
    const Lines inner = InnerWithSans(Glyphs(R"(IsSideways="true" UnicodeString="AB")"));
    ASSERT_EQ(inner.size(), 3u);
    EXPECT_EQ(inner[1], "FillText ctm=[1 0 0 1 0 0] cs=DeviceRGB color=[0 0 0] alpha=1 size=10 sideways=1 "
                        "matrix=[0 -10 10 0 0 0] orientation=[0 -1 1 0 0 0] "
                        "glyphs=36:U+0041@19.282,23.42 37:U+0042@29.282,23.43");
    EXPECT_EQ(RunOf(Glyphs(R"(IsSideways="True" UnicodeString="AB")")), kAB);
}

TEST_F(GlyphsElement, OddBidiLevelsRunRightToLeft) {
    struct Case {
        const char *attributes;
        std::string glyphs;
    };
    const Case cases[] = {
        // Each glyph stands left of the pen, which moves left by its advance.
        {R"(BidiLevel="1" UnicodeString="AB")", "36:U+0041@3.159,20 37:U+0042@-3.701,20"},
        {R"(BidiLevel="3" UnicodeString="AB")", "36:U+0041@3.159,20 37:U+0042@-3.701,20"},
        {R"(BidiLevel="-1" UnicodeString="AB")", "36:U+0041@3.159,20 37:U+0042@-3.701,20"},
        {R"(BidiLevel="2" UnicodeString="AB")", kAB},
        // An advance of half an em moves the pen left by 5.
        {R"(BidiLevel="1" UnicodeString="AB" Indices=",50")", "36:U+0041@3.159,20 37:U+0042@-1.86,20"},
        {R"(UnicodeString="AB" Indices=",50")", "36:U+0041@10,20 37:U+0042@15,20"},
        // The offset u moves the glyph further left.
        {R"(BidiLevel="1" UnicodeString="A" Indices=",,10")", "36:U+0041@2.159,20"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(RunOf(Glyphs(c.attributes)), c.glyphs) << c.attributes;
}

TEST_F(GlyphsElement, StyleSimulationsMakeFontsOfTheirOwnWithSyntheticStyles) {
    struct Case {
        const char *simulations;
        const char *key;
        bool bold;
        bool italic;
    };
    const Case cases[] = {
        {"BoldSimulation", "/Fonts/DejaVuSans.ttf#Bold", true, false},
        {"ItalicSimulation", "/Fonts/DejaVuSans.ttf#Italic", false, true},
        {"BoldItalicSimulation", "/Fonts/DejaVuSans.ttf#BoldItalic", true, true},
        {"None", "/Fonts/DejaVuSans.ttf", false, false},
        // Not a value of the schema, but a bold font all the same: it is kept apart from the plain one.
        {"Bolder", "/Fonts/DejaVuSans.ttf#Bold", true, false},
    };
    for (const Case &c : cases) {
        const auto page = DrawWithSans(
            Glyphs(R"(UnicodeString="AB")") +
            Glyphs(std::string(R"(UnicodeString="AB" StyleSimulations=")") + c.simulations + "\""));
        const Lines inner = Inner(page.rendered);
        ASSERT_EQ(inner.size(), 6u) << c.simulations;
        EXPECT_EQ(inner[4], kBlackUpright + kAB) << c.simulations;

        const XFontRegistryEntry *newest = page.doc->document.fontCache.get();
        ASSERT_NE(newest, nullptr);
        EXPECT_STREQ(newest->Name(), c.key) << c.simulations;
        EXPECT_EQ(newest->Font().FakeBold(), c.bold) << c.simulations;
        EXPECT_EQ(newest->Font().FakeItalic(), c.italic) << c.simulations;
        const bool simulated = c.bold || c.italic;
        ASSERT_EQ(newest->Next() != nullptr, simulated) << c.simulations;
        if (simulated) {
            EXPECT_FALSE(newest->Next()->Font().FakeBold());
            EXPECT_FALSE(newest->Next()->Font().FakeItalic());
        }
    }
}

TEST_F(GlyphsElement, FillColourTakesTheBrushOpacityAndTheElementOpacity) {
    const Lines inner = InnerWithSans(
        Glyphs(R"(UnicodeString="A" Opacity="0.5")",
               R"(<Glyphs.Fill><SolidColorBrush Color="#FF0000" Opacity="0.5"/></Glyphs.Fill>)"));
    ASSERT_EQ(inner.size(), 3u);
    EXPECT_EQ(inner[1], "FillText ctm=[1 0 0 1 0 0] cs=DeviceRGB color=[1 0 0] alpha=0.25 size=10 sideways=0 "
                        "matrix=[10 0 0 10 0 0] orientation=[1 0 0 1 0 0] glyphs=36:U+0041@10,20");
}

TEST_F(GlyphsElement, BrushFillPaintsThroughTheGlyphClip) {
    const auto page = DrawWithSans(R"(<Glyphs FontUri="/Fonts/DejaVuSans.ttf" FontRenderingEmSize="10" )"
                                   R"(OriginX="10" OriginY="20" UnicodeString="A">)"
                                   R"(<Glyphs.Fill><LinearGradientBrush/></Glyphs.Fill></Glyphs>)");
    EXPECT_TRUE(page.rendered.balance) << page.rendered.balance.message;
    EXPECT_EQ(Inner(page.rendered),
              (Lines{"SaveState",
                     "ClipText ctm=[1 0 0 1 0 0] accumulate=0 size=10 sideways=0 matrix=[10 0 0 10 0 0] "
                     "orientation=[1 0 0 1 0 0] glyphs=36:U+0041@10,20",
                     "PopClip", "RestoreState"}));
}

TEST_F(GlyphsElement, WithoutAFillNothingIsDrawn) {
    const std::string markup = R"(<Glyphs FontUri="/Fonts/DejaVuSans.ttf" FontRenderingEmSize="10" )"
                               R"(OriginX="10" OriginY="20" UnicodeString="A"/>)";
    EXPECT_EQ(InnerWithSans(markup), (Lines{"SaveState", "RestoreState"}));
}

TEST_F(GlyphsElement, PaintedMaskCoversTheRunsBounds) {
    const auto page = DrawWithSans(
        Glyphs(R"(UnicodeString="A")", R"(<Glyphs.OpacityMask><ImageBrush/></Glyphs.OpacityMask>)"));
    EXPECT_TRUE(page.rendered.balance) << page.rendered.balance.message;
    EXPECT_EQ(
        Inner(page.rendered),
        (Lines{"SaveState", "BeginMask bounds=" + kBoundsOfA + " luminosity=0 cs=none backdrop=[] kind=1",
               "EndMask", kBlackUpright + "36:U+0041@10,20", "PopMask", "RestoreState"}));
}

TEST_F(GlyphsElement, ClipAndTransformApplyToTheRun) {
    const auto page = DrawWithSans(Glyphs(
        R"(UnicodeString="A" RenderTransform="1,0,0,1,50,50" Clip="M 0,0 L 10,0 10,10 Z")",
        R"(<Glyphs.RenderTransform><MatrixTransform Matrix="2,0,0,2,5,0"/></Glyphs.RenderTransform>)"));
    EXPECT_TRUE(page.rendered.balance) << page.rendered.balance.message;
    EXPECT_EQ(
        Inner(page.rendered),
        (Lines{"SaveState", "ClipPath scissor=none evenodd=1 ctm=[2 0 0 2 5 0] path=M 0 0 L 10 0 L 10 10 Z",
               "FillText ctm=[2 0 0 2 5 0] cs=DeviceRGB color=[0 0 0] alpha=1 size=10 sideways=0 "
               "matrix=[10 0 0 10 0 0] orientation=[1 0 0 1 0 0] glyphs=36:U+0041@10,20",
               "PopClip", "RestoreState"}));
}

TEST_F(GlyphsElement, ResourceReferencesResolve) {
    const auto page = DrawWithSans(
        R"(<Canvas><Canvas.Resources><ResourceDictionary>)"
        R"(<SolidColorBrush x:Key="red" Color="#FF0000"/>)"
        R"(<MatrixTransform x:Key="shift" Matrix="1,0,0,1,3,4"/>)"
        R"(</ResourceDictionary></Canvas.Resources>)"
        R"(<Glyphs Fill="{StaticResource red}" RenderTransform="{StaticResource shift}" )"
        R"(FontUri="/Fonts/DejaVuSans.ttf" FontRenderingEmSize="10" OriginX="10" OriginY="20" UnicodeString="A"/>)"
        R"(</Canvas>)");
    const Lines inner = Inner(page.rendered);
    ASSERT_EQ(inner.size(), 5u);
    EXPECT_EQ(inner[2], "FillText ctm=[1 0 0 1 3 4] cs=DeviceRGB color=[1 0 0] alpha=1 size=10 sideways=0 "
                        "matrix=[10 0 0 10 0 0] orientation=[1 0 0 1 0 0] glyphs=36:U+0041@10,20");
}

// A name and a link cover the line of text: the A from (10, 20) as wide as its advance, 1401/2048 em, and
// from the face's ascender 1901/2048 em above the baseline to its descender 483/2048 em below, widened by 1.
TEST_F(GlyphsElement, NamedElementsAndLinksCoverTheLineOfTheRun) {
    auto page = DrawWithSans(
        Glyphs(R"(UnicodeString="A" Name="Title" FixedPage.NavigateUri="http://example.com/")"), {"Title"});
    const Lines inner = Inner(page.rendered);
    ASSERT_EQ(inner.size(), 4u);
    EXPECT_EQ(inner[1], "AddNamedDestination name=\"Title\" page=0 point=[9 9.718]");
    const XPSLinkTarget *target = page.doc->document.linkTargets.get();
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->placed, 1);
    EXPECT_NEAR(target->x1, 17.841, 1e-3);
    EXPECT_NEAR(target->y1, 23.358, 1e-3);

    const XPSPage &drawn = GetXPSPage(page.doc->document, 0);
    ASSERT_NE(drawn.links, nullptr);
    EXPECT_NEAR(drawn.links->x0, 9, 1e-3);
    EXPECT_NEAR(drawn.links->y0, 9.718, 1e-3);
    EXPECT_NEAR(drawn.links->x1, 17.841, 1e-3);
    EXPECT_NEAR(drawn.links->y1, 23.358, 1e-3);
}

TEST_F(GlyphsElement, MissingAttributesDrawNothing) {
    const char *cases[] = {
        R"(<Glyphs Fill="#000000" FontRenderingEmSize="10" OriginX="10" OriginY="20" UnicodeString="A"/>)",
        R"(<Glyphs Fill="#000000" FontUri="/Fonts/DejaVuSans.ttf" OriginX="10" OriginY="20" UnicodeString="A"/>)",
        R"(<Glyphs Fill="#000000" FontUri="/Fonts/DejaVuSans.ttf" FontRenderingEmSize="10" OriginY="20" UnicodeString="A"/>)",
        R"(<Glyphs Fill="#000000" FontUri="/Fonts/DejaVuSans.ttf" FontRenderingEmSize="10" OriginX="10" UnicodeString="A"/>)",
        R"(<Glyphs Fill="#000000" FontUri="/Fonts/DejaVuSans.ttf" FontRenderingEmSize="10" OriginX="10" OriginY="20"/>)",
    };
    for (const char *markup : cases) {
        const auto page = DrawWithSans(markup);
        EXPECT_EQ(Inner(page.rendered), (Lines{"SaveState", "RestoreState"})) << markup;
        EXPECT_EQ(page.doc->document.fontCache, nullptr) << markup;
    }
}

TEST_F(GlyphsElement, EmSizesAndPositionsWithoutAreaDrawNothing) {
    const char *cases[] = {
        R"(FontRenderingEmSize="0" UnicodeString="A")",
        R"(FontRenderingEmSize="abc" UnicodeString="A")",
        R"(FontRenderingEmSize="1e300" UnicodeString="A" RenderTransform="1e300,0,0,1e300,0,0")",
        R"(FontRenderingEmSize="NaN" UnicodeString="A")",
        R"(FontRenderingEmSize="INF" UnicodeString="A")",
        R"(UnicodeString="AB" Indices=",1e307;,1e307")",
    };
    for (const char *attributes : cases) {
        std::string markup = Glyphs(attributes);
        markup.replace(markup.find(R"(FontRenderingEmSize="10" )"), 25, "");
        if (!std::string_view(attributes).starts_with("FontRenderingEmSize"))
            markup.insert(8, R"(FontRenderingEmSize="1e300" )");
        const auto page = DrawWithSans(markup);
        EXPECT_EQ(page.rendered.code, 0) << attributes;
        EXPECT_TRUE(page.rendered.balance) << attributes;
        EXPECT_EQ(Inner(page.rendered), (Lines{"SaveState", "RestoreState"})) << attributes;
    }
}

TEST_F(GlyphsElement, HugeIndicesStayBounded) {
    struct Case {
        const char *indices;
        std::string glyphs;
    };
    const Case cases[] = {
        // A cluster claiming billions of glyphs gives at most one per byte of the texts, plus one.
        {"(99999999999:99999999999)", std::string()},
        // Glyph ids beyond the font are passed on as they are, held at the 32-bit range.
        {"99999999999", "2147483647:U+0041@10,20 37:U+0042@10,20"},
        {"-5", kAB},
        {"(-1:2)", kAB},
    };
    for (const Case &c : cases) {
        const std::string run =
            RunOf(Glyphs(std::string(R"(UnicodeString="AB" Indices=")") + c.indices + "\""));
        if (c.glyphs.empty())
            EXPECT_EQ(std::count(run.begin(), run.end(), '@'), long(std::string(c.indices).size() + 2 + 1))
                << c.indices;
        else
            EXPECT_EQ(run, c.glyphs) << c.indices;
    }
}

TEST_F(GlyphsElement, NumbersIgnoreTheProcessLocale) {
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    if (!std::setlocale(LC_ALL, "de_DE.utf8"))
        GTEST_SKIP() << "no decimal-comma locale";
    const auto page = DrawWithSans(
        R"(<Glyphs Fill="#000000" FontUri="/Fonts/DejaVuSans.ttf" FontRenderingEmSize="10.5" OriginX="0.5" )"
        R"(OriginY="1.25" UnicodeString="AB" Indices=",50.5"/>)");
    std::setlocale(LC_ALL, saved.c_str());
    const Lines inner = Inner(page.rendered);
    ASSERT_EQ(inner.size(), 3u);
    // 0.5 + 50.5 x 0.0099999998 x 10.5, just below 5.8025.
    EXPECT_EQ(GlyphList(inner[1]), "36:U+0041@0.5,1.25 37:U+0042@5.802,1.25");
}
