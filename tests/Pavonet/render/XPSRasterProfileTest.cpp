// The element renderer's sequence for the raster device's profile, next to the page-description devices'
// sequence for the same markup.
#include "BrushFixtures.h"
#include "FileBytes.h"
#include "GlyphFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

using namespace BrushFixtures;

namespace {

// The part name the ImageBrush markup points at; each test pairs it with the image bytes to
// render.
const std::string kImagePart = "/Resources/img.png";

// The operation names of a log (its first words), without the final "PageEnd".
Lines Operations(const Lines &log) {
    Lines names;
    for (const std::string &line : log)
        if (line != "PageEnd")
            names.push_back(line.substr(0, line.find(' ')));
    return names;
}

// Concatenates lines `times` times; zero or fewer gives an empty list.
Lines Repeat(const Lines &lines, int times) {
    Lines all;
    for (int i = 0; i < times; ++i)
        all.insert(all.end(), lines.begin(), lines.end());
    return all;
}

// A path (10, 20)-(60, 80) filled with a tiled 4 x 2 image whose viewbox is (0, 0, 0.5, 0.25) and whose
// viewport is `viewport`.
std::string TiledImagePath(std::string_view viewport, std::string_view mode = "Tile") {
    // The brush scale is the viewport width over the 0.5 viewbox width, e.g. 30 / 0.5 = 60, and 10
    // / 0.5 = 20.
    return FilledPath(R"(<ImageBrush ImageSource="/Resources/img.png" Viewbox="0,0,0.5,0.25" )"
                      R"(ViewboxUnits="Absolute" ViewportUnits="Absolute" Viewport=")" +
                      std::string(viewport) + "\" TileMode=\"" + std::string(mode) + "\"/>");
}

// Start circle x0, y0, r0 and end circle x1, y1, r1 of a shade, with its two extend flags as
// logged, 0 or 1.
struct ShadeGeometry {
    double x0, y0, r0, x1, y1, r1;
    int extendStart, extendEnd;
};

// The geometry and extend flags of every FillShade line of a BrushDevice log.
std::vector<ShadeGeometry> Shades(const Lines &log) {
    // Compiled once; groups 1 and 2 are the extend flags and 3 to 8 the geometry, so the push
    // below reorders them into field order.
    static const std::regex pattern(
        R"(extend=\[(\d) (\d)\].* geometry=\[(\S+) (\S+) (\S+) (\S+) (\S+) (\S+)\])");
    std::vector<ShadeGeometry> shades;
    for (const std::string &line : log) {
        std::smatch m;
        // FillShade lines that don't match the pattern are skipped rather than failing the test.
        if (line.starts_with("FillShade") && std::regex_search(line, m, pattern))
            shades.push_back({std::stod(m[3]), std::stod(m[4]), std::stod(m[5]), std::stod(m[6]),
                              std::stod(m[7]), std::stod(m[8]), std::stoi(m[1]), std::stoi(m[2])});
    }
    return shades;
}

} // namespace

// The vector device gets save and restore pairs, nested clips and one recorded tile. The raster
// profile drops those pairs and collapses the canvas case to one clip. With a 10 x 5 viewport it
// still records a tile, with the cell clip inside. A 30 x 15 viewport over 50 x 60 bounds gives 2
// columns by 4 rows, 8 explicit cells. A covering viewport gives one cell, and FlipXY gives four
// copies.
TEST(RasterProfile, EachProfileIssuesItsOwnSequence) {
    struct Case {
        std::string name;
        std::string content;
        Lines vector;
        Lines raster;
    };
    const std::string mask =
        R"(<Path.OpacityMask><LinearGradientBrush StartPoint="0,0" EndPoint="1,0">)"
        R"(<LinearGradientBrush.GradientStops><GradientStop Offset="0" Color="#00000000"/>)"
        R"(<GradientStop Offset="1" Color="#FF000000"/></LinearGradientBrush.GradientStops>)"
        R"(</LinearGradientBrush></Path.OpacityMask>)";
    const Case cases[] = {
        {"canvas with a clip",
         R"(<Canvas Clip="M 0,0 L 10,0 10,10 Z"><Path Data="M 1,1 L 5,1 5,5 Z" Fill="#FF0000"/></Canvas>)",
         {"ClipPath", "SaveState", "ClipPath", "SaveState", "FillPath", "RestoreState", "PopClip",
          "RestoreState", "PopClip"},
         {"ClipPath", "FillPath", "PopClip"}},
        {"painted opacity mask",
         R"(<Path Data="M 10,20 L 60,20 60,80 10,80 Z" Fill="#FF0000">)" + mask + "</Path>",
         {"ClipPath", "SaveState", "BeginMask", "ClipPath", "FillShade", "PopClip", "EndMask", "FillPath",
          "PopMask", "RestoreState", "PopClip"},
         {"BeginMask", "FillShade", "EndMask", "FillPath", "PopClip"}},
        {"tiled image below the scale of explicit cells",
         TiledImagePath("10,20,10,5"),
         {"ClipPath", "SaveState", "ClipPath", "BeginTile", "SetMatrix", "SetMatrix", "FillImage", "EndTile",
          "PopClip", "RestoreState", "PopClip"},
         {"ClipPath", "BeginTile", "ClipPath", "FillImage", "PopClip", "EndTile", "PopClip"}},
        {"tiled image at a scale of 60",
         TiledImagePath("10,20,30,15"),
         {"ClipPath", "SaveState", "ClipPath", "BeginTile", "SetMatrix", "SetMatrix", "FillImage", "EndTile",
          "PopClip", "RestoreState", "PopClip"},
         [] {
             Lines lines{"ClipPath"};
             const Lines cells = Repeat({"ClipPath", "FillImage", "PopClip"}, 2 * 4);
             lines.insert(lines.end(), cells.begin(), cells.end());
             lines.push_back("PopClip");
             return lines;
         }()},
        {"tiled image at a scale of 60 that one cell covers",
         TiledImagePath("5,10,60,80"),
         {"ClipPath", "SaveState", "ClipPath", "BeginTile", "SetMatrix", "SetMatrix", "FillImage", "EndTile",
          "PopClip", "RestoreState", "PopClip"},
         {"ClipPath", "ClipPath", "FillImage", "PopClip", "PopClip"}},
        {"flipped image at a scale of 60 that one cell covers",
         TiledImagePath("5,10,60,80", "FlipXY"),
         {"ClipPath",  "SaveState", "ClipPath",     "BeginTile", "SetMatrix", "ClipPath",  "SetMatrix",
          "FillImage", "PopClip",   "ClipPath",     "SetMatrix", "FillImage", "PopClip",   "ClipPath",
          "SetMatrix", "FillImage", "PopClip",      "ClipPath",  "SetMatrix", "FillImage", "PopClip",
          "EndTile",   "PopClip",   "RestoreState", "PopClip"},
         [] {
             Lines lines{"ClipPath"};
             const Lines copies = Repeat({"ClipPath", "FillImage", "PopClip"}, 4);
             lines.insert(lines.end(), copies.begin(), copies.end());
             lines.push_back("PopClip");
             return lines;
         }()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both renders get a fresh 4 x 2 PNG; the third argument true selects the raster profile.
        const Rendered vector = RenderContent(c.content, {{kImagePart, MakePNG(4, 2)}});
        EXPECT_EQ(vector.code, 0);
        EXPECT_EQ(Operations(vector.log), c.vector);
        const Rendered raster = RenderContent(c.content, {{kImagePart, MakePNG(4, 2)}}, true);
        EXPECT_EQ(raster.code, 0);
        EXPECT_EQ(Operations(raster.log), c.raster);
    }
}

// The log holds the path's ClipPath, three lines per cell for 8 cells, the closing PopClip and the
// final PageEnd. Column 1 starts at x = 10 + 30 = 40, and row 1 starts at y = 20 + 15 = 35. The
// image ctm is the scale times its size, 60 * 4 = 240 by 60 * 2 = 120.
TEST(RasterProfile, ExplicitCellsAndCopiesAreEachClippedToTheViewbox) {
    // Brush ctm: scale 60 from the viewbox, moved to the viewport's corner; the image's 4 x 2 pixels at
    // 96 dpi are 4 x 2 viewbox units, clipped to the 0.5 x 0.25 viewbox.
    const Rendered raster = RenderContent(TiledImagePath("10,20,30,15"), {{kImagePart, MakePNG(4, 2)}}, true);
    ASSERT_EQ(raster.log.size(), 2u + 3 * 8 + 1);
    EXPECT_EQ(raster.log[1], "ClipPath scissor=none evenodd=0 ctm=[60 0 0 60 10 20] path=M 0 0 L 0.5 0 L 0.5 "
                             "0.25 L 0 0.25 Z");
    EXPECT_EQ(raster.log[2], "FillImage ctm=[240 0 0 120 10 20] reserved=0 alpha=1 image=/Resources/img.png "
                             "size=4x2 res=[96 96]");
    // Row 0, column 1, then row 1, column 0.
    EXPECT_TRUE(raster.log[4].starts_with("ClipPath scissor=none evenodd=0 ctm=[60 0 0 60 40 20]"))
        << raster.log[4];
    EXPECT_TRUE(raster.log[7].starts_with("ClipPath scissor=none evenodd=0 ctm=[60 0 0 60 10 35]"))
        << raster.log[7];
    // Below the scale: one recorded cell, in brush space, under the brush ctm.
    const Rendered tiled = RenderContent(TiledImagePath("10,20,10,5"), {{kImagePart, MakePNG(4, 2)}}, true);
    // The area is the path's 50 x 60 bounds at scale 20, 2.5 x 3 brush units, and the steps equal
    // the viewbox size.
    ASSERT_GE(tiled.log.size(), 2u);
    EXPECT_EQ(tiled.log[1], "BeginTile area=[0 0 2.5 3] view=[0 0 0.5 0.25] ctm=[20 0 0 20 10 20] "
                            "tile=[20 0 0 20 10 20] mode=1 xstep=0.5 ystep=0.25 imagetile=1 stroke=0");
    // A FlipX copy is mirrored and shifted in viewbox units before the brush ctm.
    const Rendered flipped =
        RenderContent(TiledImagePath("5,10,60,80", "FlipX"), {{kImagePart, MakePNG(4, 2)}}, true);
    // FlipX over a covering viewport gives two copies. The second is mirrored into the next
    // viewbox width, x' = 2 * 0.5 - x. Its ctm therefore has a = -120 and e = 5 + 120 * 1 = 125.
    ASSERT_EQ(flipped.log.size(), 2u + 3 * 2 + 1);
    EXPECT_TRUE(flipped.log[4].starts_with("ClipPath scissor=none evenodd=0 ctm=[-120 0 0 320 125 10]"))
        << flipped.log[4];
}

// The raster profile splits Repeat and Reflect into unextended shades, one per axis length. The
// 12.5-unit axis covers the 50-unit bounds in four, each shifted by 12.5. Reflect alternates
// direction, so its second shade runs from 35 back to 22.5.
TEST(RasterProfile, RepeatedAndReflectedGradientsAreExpandedIntoShadesWithoutExtension) {
    // A linear gradient from x = 10 to x = 22.5 over the path's bounds 10..60: four axis lengths.
    const auto gradient = [](std::string_view spread) {
        return FilledPath(
            R"(<LinearGradientBrush MappingMode="Absolute" StartPoint="10,0" EndPoint="22.5,0" )"
            R"(SpreadMethod=")" +
            std::string(spread) +
            R"("><LinearGradientBrush.GradientStops><GradientStop Offset="0" Color="#FF0000"/>)"
            R"(<GradientStop Offset="1" Color="#0000FF"/></LinearGradientBrush.GradientStops>)"
            R"(</LinearGradientBrush>)");
    };
    const Rendered repeat = RenderContent(gradient("Repeat"), {}, true);
    const std::vector<ShadeGeometry> repeated = Shades(repeat.log);
    ASSERT_EQ(repeated.size(), 4u);
    for (size_t k = 0; k < repeated.size(); ++k) {
        EXPECT_DOUBLE_EQ(repeated[k].x0, 10 + 12.5 * double(k));
        EXPECT_DOUBLE_EQ(repeated[k].x1, 22.5 + 12.5 * double(k));
        EXPECT_EQ(repeated[k].extendStart + repeated[k].extendEnd, 0);
    }
    // Reflect: forward, backward, forward, backward.
    const std::vector<ShadeGeometry> reflected = Shades(RenderContent(gradient("Reflect"), {}, true).log);
    ASSERT_EQ(reflected.size(), 4u);
    const double starts[] = {10, 35, 35, 60};
    const double ends[] = {22.5, 22.5, 47.5, 47.5};
    for (size_t k = 0; k < reflected.size(); ++k) {
        EXPECT_DOUBLE_EQ(reflected[k].x0, starts[k]) << k;
        EXPECT_DOUBLE_EQ(reflected[k].x1, ends[k]) << k;
        EXPECT_EQ(reflected[k].extendStart + reflected[k].extendEnd, 0);
    }
    // The colour table alone: no stop list, the table in use.
    EXPECT_NE(repeat.log[1].find(" stops=0 "), std::string::npos) << repeat.log[1];
    EXPECT_NE(repeat.log[1].find(" function=1 "), std::string::npos) << repeat.log[1];
    // Pad: one shade with both ends extended, as the page-description devices get it.
    const std::vector<ShadeGeometry> pad = Shades(RenderContent(gradient("Pad"), {}, true).log);
    ASSERT_EQ(pad.size(), 1u);
    EXPECT_EQ(pad[0].extendStart + pad[0].extendEnd, 2);
    // Without the raster flag, Repeat is not expanded and stays one shade.
    EXPECT_EQ(Shades(RenderContent(gradient("Repeat")).log).size(), 1u);
}

TEST(RasterProfile, RadialRepeatDrawsRingsFromTheOutermostIn) {
    // Radius 10 about (35, 50); the farthest corner of the bounds (10..60, 20..80) is 39.05 away: 4 rings.
    const std::string content =
        FilledPath(R"(<RadialGradientBrush MappingMode="Absolute" Center="35,50" GradientOrigin="35,50" )"
                   R"(RadiusX="10" RadiusY="10" SpreadMethod="Repeat"><RadialGradientBrush.GradientStops>)"
                   R"(<GradientStop Offset="0" Color="#FF0000"/><GradientStop Offset="1" Color="#0000FF"/>)"
                   R"(</RadialGradientBrush.GradientStops></RadialGradientBrush>)");
    const std::vector<ShadeGeometry> rings = Shades(RenderContent(content, {}, true).log);
    ASSERT_EQ(rings.size(), 4u);
    // Ring i runs from 10 * (3 - i) to 10 * (4 - i), so the first shade is the outer 30 to 40 ring
    // and the last is the disc 0 to 10; 39.05 / 10 rounds up to 4.
    for (size_t i = 0; i < rings.size(); ++i) {
        EXPECT_DOUBLE_EQ(rings[i].r0, 10.0 * double(3 - i));
        EXPECT_DOUBLE_EQ(rings[i].r1, 10.0 * double(4 - i));
        EXPECT_EQ(rings[i].extendStart + rings[i].extendEnd, 0);
    }
}

// The part holds a short header padded with zeros to 64 bytes; the raster log keeps only the path
// clip, with no FillImage, and the render still reports success.
TEST(RasterProfile, JPEGXRImagesDrawNothing) {
    std::string jxr = "II\xBC\x01";
    jxr.resize(64, '\0');
    const std::string content = TiledImagePath("10,20,60,80", "None");
    const std::vector<std::pair<std::string, std::string>> parts{{kImagePart, jxr}};
    const Rendered raster = RenderContent(content, parts, true);
    EXPECT_EQ(raster.code, 0);
    EXPECT_EQ(Operations(raster.log), (Lines{"ClipPath", "PopClip"}));
}

// The raster matrix negates the text matrix's second column, c and d: 10 0 0 10 becomes 10 0 0
// -10, and 0 -10 10 0 becomes 0 -10 -10 0, while orientation is the same on both devices.
TEST(RasterProfile, GlyphRunsCarryTheTextMatrixFlippedForTheRaster) {
    struct Case {
        std::string attributes;
        std::string vector;
        std::string raster;
    };
    const Case cases[] = {
        {R"(UnicodeString="A")", "matrix=[10 0 0 10 0 0] orientation=[1 0 0 1 0 0]",
         "matrix=[10 0 0 -10 0 0] orientation=[1 0 0 1 0 0]"},
        {R"(UnicodeString="A" IsSideways="true")", "matrix=[0 -10 10 0 0 0] orientation=[0 -1 1 0 0 0]",
         "matrix=[0 -10 -10 0 0 0] orientation=[0 -1 1 0 0 0]"},
    };
    const std::vector<std::pair<std::string, std::string>> parts{
        {std::string(GlyphFixtures::kSansPart), ReadFileBytes(GlyphFixtures::kDejaVuSansPath)}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.attributes);
        const std::string content = GlyphFixtures::Glyphs(c.attributes);
        for (const bool raster : {false, true}) {
            const Rendered rendered = RenderContent(content, parts, raster);
            // Only the first FillText line of each log is checked.
            const auto text =
                std::find_if(rendered.log.begin(), rendered.log.end(),
                             [](const std::string &line) { return line.starts_with("FillText"); });
            ASSERT_NE(text, rendered.log.end());
            EXPECT_NE(text->find(raster ? c.raster : c.vector), std::string::npos) << *text;
        }
    }
}
