#include "CairoTestSupport.h"
#include "FontDamage.h"

#include "color/XDeviceColorSpaces.h"
#include "font/XFont.h"
#include "font/XFontLocks.h"
#include "font/XFreeTypeLibrary.h"
#include "font/XText.h"
#include "geometry/XPath.h"
#include "geometry/XStrokeState.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <iterator>
#include <string_view>

namespace {

constexpr const char *kSansPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char *kObliquePath = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Oblique.ttf";

class CairoText : public testing::Test {
protected:
    static std::vector<std::uint8_t> Read(const char *path) {
        std::ifstream file(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }

    // The device opens its faces over the font's bytes, so the font is loaded from memory.
    XFontPtr Load(const char *path) { return Load(Read(path)); }
    XFontPtr Load(std::vector<std::uint8_t> bytes) {
        XFontPtr font(new XFont);
        font->LoadFromMemory(m_Library, XFontData(std::move(bytes)), 0, false, m_Locks);
        return font;
    }

    // A run of `text` in `font` with its first glyph origin at (x, y) and an em of `em` page units.
    static std::unique_ptr<XText> Run(XFont *font, std::string_view text, double x, double y, double em) {
        auto run = std::make_unique<XText>(font, XMatrix(em, 0, 0, em, 0, 0), XMatrix(), em, false);
        FT_Face face = font->Face();
        for (char c : text) {
            const FT_UInt glyph = face ? FT_Get_Char_Index(face, static_cast<FT_ULong>(c)) : 0;
            run->AddGlyph(static_cast<int32_t>(glyph), c, x, y);
            if (face && FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE) == 0)
                x += em * face->glyph->advance.x / face->units_per_EM;
        }
        return run;
    }

    // The leftmost dark pixel of row y, or -1.
    static int LeftmostDark(const Raster &raster, int y) {
        for (int x = 0; x < raster.Width(); ++x)
            if (raster.At(x, y).r < 128)
                return x;
        return -1;
    }

    // The pixels dark in both pages, and those dark in either.
    static std::pair<int, int> DarkInBothAndEither(const Raster &one, const Raster &two) {
        int both = 0, either = 0;
        for (int y = 0; y < kPagePixels; ++y)
            for (int x = 0; x < kPagePixels; ++x) {
                const bool first = one.At(x, y).r < 128;
                const bool second = two.At(x, y).r < 128;
                both += first && second;
                either += first || second;
            }
        return {both, either};
    }

    std::shared_ptr<XFontLocks> m_Locks = std::make_shared<XFontLocks>();
    std::shared_ptr<XFreeTypeLibrary> m_Library = std::make_shared<XFreeTypeLibrary>();
};

} // namespace

TEST_F(CairoText, FilledRunIsTextThePDFReaderFinds) {
    XFontPtr font = Load(kSansPath);
    ASSERT_NE(font->Face(), nullptr);
    {
        CairoPDF pdf;
        pdf.Device().FillText(*Run(font.get(), "Hello", 5, 60, 24), kPageCtm, *GetDeviceRGB(), kBlackRGB, 1);
        EXPECT_EQ(font->RefCount(), 2);
        EXPECT_EQ(pdf.Device().Status(), CAIRO_STATUS_SUCCESS);
        ASSERT_TRUE(pdf.Finish());
        EXPECT_EQ(font->RefCount(), 1);
        EXPECT_TRUE(QpdfCheckIsClean(pdf.Path()));
        EXPECT_NE(RunCommand("pdftotext '" + pdf.Path() + "' - 2>/dev/null").find("Hello"),
                  std::string::npos);
        const Raster raster = Raster::Render(pdf.Path());
        EXPECT_GT(raster.Count(0, 35, 100, 62, kBlack, 60), 50);
        EXPECT_EQ(raster.Count(0, 0, 100, 30, kBlack, 60), 0);
    }
}

TEST_F(CairoText, OneFaceServesEveryPageAndItsFontSubsetIsEmbeddedOnce) {
    XFontPtr font = Load(kSansPath);
    CairoPDF pdf;
    for (int page = 0; page < 3; ++page) {
        if (page > 0)
            pdf.NextPage();
        pdf.Device().FillText(*Run(font.get(), "Page", 5, 60, 20), kPageCtm, *GetDeviceRGB(), kBlackRGB, 1);
    }
    EXPECT_EQ(font->RefCount(), 2);
    ASSERT_TRUE(pdf.Finish());
    const std::string fonts = RunCommand("pdffonts '" + pdf.Path() + "' 2>/dev/null");
    size_t count = 0;
    for (size_t at = fonts.find("DejaVu"); at != std::string::npos; at = fonts.find("DejaVu", at + 1))
        ++count;
    EXPECT_EQ(count, 1u) << fonts;
}

TEST_F(CairoText, SimulatedItalicShearsTheGlyphs) {
    XFontPtr font = Load(kSansPath);
    int slant[2] = {};
    for (bool italic : {false, true}) {
        font->SetFakeItalic(italic);
        CairoPDF pdf;
        pdf.Device().FillText(*Run(font.get(), "l", 40, 90, 80), kPageCtm, *GetDeviceRGB(), kBlackRGB, 1);
        ASSERT_TRUE(pdf.Finish());
        const Raster raster = Raster::Render(pdf.Path());
        const int top = LeftmostDark(raster, 40);
        const int bottom = LeftmostDark(raster, 85);
        ASSERT_GE(top, 0);
        ASSERT_GE(bottom, 0);
        slant[italic] = top - bottom;
    }
    EXPECT_LE(std::abs(slant[0]), 1);
    // 0.342 of the 45 rows between the two measures.
    EXPECT_NEAR(slant[1], 15, 2);
}

TEST_F(CairoText, ClipOfARealItalicFaceIsShapedLikeItsFill) {
    XFontPtr font = Load(kObliquePath);
    ASSERT_NE(font->Face(), nullptr);
    Raster rasters[2];
    for (int clip = 0; clip < 2; ++clip) {
        CairoPDF pdf;
        std::unique_ptr<XText> run = Run(font.get(), "lI", 20, 85, 70);
        if (clip) {
            pdf.Device().ClipText(*run, kPageCtm, 0);
            pdf.Device().FillPath(*RectanglePath(0, 0, 100, 100), false, kPageCtm, *GetDeviceRGB(), kBlackRGB,
                                  1);
            pdf.Device().PopClip();
        } else {
            pdf.Device().FillText(*run, kPageCtm, *GetDeviceRGB(), kBlackRGB, 1);
        }
        EXPECT_EQ(pdf.Device().StateDepth(), 0);
        ASSERT_TRUE(pdf.Finish());
        rasters[clip] = Raster::Render(pdf.Path());
    }
    const auto [both, either] = DarkInBothAndEither(rasters[0], rasters[1]);
    ASSERT_GT(either, 200);
    EXPECT_GT(both * 100 / either, 90);
}

TEST_F(CairoText, StrokedRunOutlinesItsGlyphs) {
    XFontPtr font = Load(kSansPath);
    CairoPDF pdf;
    XStrokeState stroke;
    stroke.m_LineWidth = 1;
    pdf.Device().StrokeText(*Run(font.get(), "O", 10, 90, 100), stroke, kPageCtm, *GetDeviceRGB(), kBlackRGB,
                            1);
    ASSERT_TRUE(pdf.Finish());
    const Raster raster = Raster::Render(pdf.Path());
    EXPECT_GT(raster.Count(0, 0, 100, 100, kBlack, 100), 50);
    // The counter of the O and the inside of its thick ring both stay white.
    EXPECT_TRUE(Near(raster.At(48, 55), kWhite));
}

TEST_F(CairoText, FontWithoutFaceDrawsNothingAndItsClipHidesEverything) {
    XFontPtr font(new XFont);
    font->Init("Missing", false, 0, m_Locks);
    CairoPDF pdf;
    XCairoDrawingContext &device = pdf.Device();
    XText run(font.get(), XMatrix(20, 0, 0, 20, 0, 0), XMatrix(), 20, false);
    run.AddGlyph(3, 'A', 10, 50);
    device.FillText(run, kPageCtm, *GetDeviceRGB(), kBlackRGB, 1);
    device.ClipText(run, kPageCtm, 0);
    device.FillPath(*RectanglePath(0, 0, 100, 100), false, kPageCtm, *GetDeviceRGB(), kBlackRGB, 1);
    device.PopClip();
    ASSERT_TRUE(FinishedCleanly(pdf));
    EXPECT_EQ(Raster::Render(pdf.Path()).Count(0, 0, 100, 100, kBlack, 100), 0);
}

TEST_F(CairoText, GlyphsTheFontLacksAreLeftOut) {
    XFontPtr font = Load(kSansPath);
    CairoPDF pdf;
    std::unique_ptr<XText> run = Run(font.get(), "Hi", 5, 60, 24);
    run->AddGlyph(-1, 'x', 40, 60);
    run->AddGlyph(1 << 30, 'y', 50, 60);
    pdf.Device().FillText(*run, kPageCtm, *GetDeviceRGB(), kBlackRGB, 1);
    EXPECT_EQ(pdf.Device().Status(), CAIRO_STATUS_SUCCESS);
    ASSERT_TRUE(pdf.Finish());
    EXPECT_TRUE(QpdfCheckIsClean(pdf.Path()));
    EXPECT_NE(RunCommand("pdftotext '" + pdf.Path() + "' - 2>/dev/null").find("Hi"), std::string::npos);
}

TEST_F(CairoText, RunTooLargeForFreeTypeIsDrawnAsOutlinesAndTheRestIsKept) {
    XFontPtr font = Load(kSansPath);
    CairoPDF pdf;
    // The stem of an I at an em of 10^6 page units covers the page.
    pdf.Device().FillText(*Run(font.get(), "I", -130000, 300000, 1e6), kPageCtm, *GetDeviceRGB(), kBlackRGB,
                          1);
    pdf.Device().FillText(*Run(font.get(), "Hello", 5, 60, 24), kPageCtm, *GetDeviceRGB(), kBlackRGB, 1);
    EXPECT_EQ(pdf.Device().Status(), CAIRO_STATUS_SUCCESS);
    ASSERT_TRUE(pdf.Finish());
    EXPECT_TRUE(QpdfCheckIsClean(pdf.Path()));
    EXPECT_NE(RunCommand("pdftotext '" + pdf.Path() + "' - 2>/dev/null").find("Hello"), std::string::npos);
    EXPECT_EQ(Raster::Render(pdf.Path()).Count(0, 0, 100, 100, kBlack, 60), kPagePixels * kPagePixels);
}

TEST_F(CairoText, FontThatFailsValidationIsDrawnAsOutlinesNotEmbedded) {
    const std::vector<std::uint8_t> sans = Read(kSansPath);
    const struct {
        const char *name;
        std::vector<std::uint8_t> font;
    } cases[] = {
        // Glyph data moved against its loca near the end of glyf: the first glyphs keep their shapes.
        {"glyph data moved", DuplicateGlyphChunk(sans, FindSfntTable(sans, "glyf")->length - 8192)},
        // A family name the PDF writer reads when it embeds the font.
        {"family name past the name table", PointNamesPastTable(sans, 1)},
    };
    // Fills, strokes and clips a run in the font; the PDF's font list and its rendering.
    const auto draw = [](XFont *font) {
        CairoPDF pdf;
        std::unique_ptr<XText> run = Run(font, "Hi", 5, 60, 40);
        pdf.Device().FillText(*run, kPageCtm, *GetDeviceRGB(), kBlackRGB, 1);
        pdf.Device().StrokeText(*run, XStrokeState(), kPageCtm, *GetDeviceRGB(), kBlackRGB, 1);
        pdf.Device().ClipText(*run, kPageCtm, 0);
        pdf.Device().PopClip();
        EXPECT_TRUE(FinishedCleanly(pdf));
        EXPECT_TRUE(QpdfCheckIsClean(pdf.Path()));
        return std::pair(RunCommand("pdffonts '" + pdf.Path() + "' 2>/dev/null"), Raster::Render(pdf.Path()));
    };
    XFontPtr intact = Load(sans);
    EXPECT_TRUE(intact->CanEmbed());
    const auto [intactFonts, intactRaster] = draw(intact.get());
    EXPECT_NE(intactFonts.find("DejaVu"), std::string::npos) << intactFonts;
    for (const auto &test : cases) {
        SCOPED_TRACE(test.name);
        XFontPtr damaged = Load(test.font);
        EXPECT_FALSE(damaged->CanEmbed());
        const auto [fonts, raster] = draw(damaged.get());
        EXPECT_EQ(fonts.find("DejaVu"), std::string::npos) << fonts;
        const auto [both, either] = DarkInBothAndEither(intactRaster, raster);
        ASSERT_GT(either, 100);
        EXPECT_GT(both * 100 / either, 90);
    }
}
