#include "font/XFont.h"
#include "FontTestFiles.h"
#include "XException.h"
#include "font/XFontLocks.h"
#include "font/XFreeTypeFace.h"
#include "font/XFreeTypeLibrary.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

// The same font opened with FreeType directly, for reference values.
class DirectFace {
public:
    explicit DirectFace(const std::vector<std::uint8_t> &bytes) {
        FT_Init_FreeType(&m_Library);
        FT_New_Memory_Face(m_Library, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &m_Face);
    }
    ~DirectFace() {
        FT_Done_Face(m_Face);
        FT_Done_FreeType(m_Library);
    }
    DirectFace(const DirectFace &) = delete;
    DirectFace &operator=(const DirectFace &) = delete;

    FT_Face Face() const { return m_Face; }
    std::int32_t Glyph(char32_t c) const { return static_cast<std::int32_t>(FT_Get_Char_Index(m_Face, c)); }
    double UnitsPerEm() const { return m_Face->units_per_EM; }

    // Control box of the unscaled outline in em units, after the shear x' = x + shear y.
    XRect EmBox(std::int32_t glyph, double shear = 0) const {
        EXPECT_EQ(FT_Load_Glyph(m_Face, static_cast<FT_UInt>(glyph), FT_LOAD_NO_SCALE), 0);
        FT_Matrix matrix{0x10000, static_cast<FT_Fixed>(shear * 0x10000), 0, 0x10000};
        FT_Outline_Transform(&m_Face->glyph->outline, &matrix);
        FT_BBox box;
        FT_Outline_Get_CBox(&m_Face->glyph->outline, &box);
        return {box.xMin / UnitsPerEm(), box.yMin / UnitsPerEm(), box.xMax / UnitsPerEm(),
                box.yMax / UnitsPerEm()};
    }

    // Horizontal advance in em units.
    double EmAdvance(std::int32_t glyph) const {
        EXPECT_EQ(FT_Load_Glyph(m_Face, static_cast<FT_UInt>(glyph), FT_LOAD_NO_SCALE), 0);
        return m_Face->glyph->metrics.horiAdvance / UnitsPerEm();
    }

private:
    FT_Library m_Library = nullptr;
    FT_Face m_Face = nullptr;
};

void ExpectRectNear(const XRect &actual, const XRect &expected, double tolerance) {
    EXPECT_NEAR(actual.x1, expected.x1, tolerance);
    EXPECT_NEAR(actual.y1, expected.y1, tolerance);
    EXPECT_NEAR(actual.x2, expected.x2, tolerance);
    EXPECT_NEAR(actual.y2, expected.y2, tolerance);
}

// Glyph space (em units, y up) to device pixels at 20 pixels per em, y down.
const XMatrix kDevice(20, 0, 0, -20, 100, 200);

class XFontTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_Sans = ReadFontFile(kDejaVuSansPath);
        ASSERT_FALSE(m_Sans.empty()) << kDejaVuSansPath;
    }

    XFontPtr Load(const std::vector<std::uint8_t> &bytes, bool wantGlyphBBoxes = true) {
        XFontPtr font(new XFont);
        font->LoadFromMemory(m_Library, XFontData(bytes), 0, wantGlyphBBoxes, m_Locks);
        return font;
    }

    std::vector<std::uint8_t> m_Sans;
    std::shared_ptr<XFontLocks> m_Locks = std::make_shared<XFontLocks>();
    std::shared_ptr<XFreeTypeLibrary> m_Library = std::make_shared<XFreeTypeLibrary>();
};

} // namespace

TEST_F(XFontTest, FaceFromMemoryTakesFamilyNameAndFaceIndex) {
    XFontPtr font = Load(m_Sans);
    ASSERT_NE(font->Face(), nullptr);
    EXPECT_STREQ(font->Name(), "DejaVu Sans");
    EXPECT_EQ(font->FaceIndex(), 0);
    EXPECT_EQ(font->Locks(), m_Locks.get());
    EXPECT_EQ(font->RefCount(), 1);
}

TEST_F(XFontTest, BoxIsTheFaceBoxInEmUnits) {
    for (const char *path : {kDejaVuSansPath, kDejaVuMathPath}) {
        SCOPED_TRACE(path);
        const std::vector<std::uint8_t> bytes = ReadFontFile(path);
        ASSERT_FALSE(bytes.empty());
        const DirectFace direct(bytes);
        const FT_BBox &box = direct.Face()->bbox;
        const double em = direct.UnitsPerEm();
        EXPECT_EQ(Load(bytes)->BBox(), (XRect{box.xMin / em, box.yMin / em, box.xMax / em, box.yMax / em}));
    }
}

TEST_F(XFontTest, FontWithUpTo4096GlyphsKeepsPerGlyphBounds) {
    // DejaVu Sans has 6253 glyphs, DejaVu Sans Mono 3377.
    EXPECT_EQ(Load(m_Sans)->GlyphBBoxCount(), 0);
    const std::vector<std::uint8_t> mono = ReadFontFile(kDejaVuSansMonoPath);
    XFontPtr font = Load(mono);
    EXPECT_EQ(font->GlyphBBoxCount(), 3377);
    EXPECT_FALSE(font->IsGlyphOutOfRange(3376));
    EXPECT_TRUE(font->IsGlyphOutOfRange(3377));
    EXPECT_TRUE(font->IsGlyphOutOfRange(-1));
    EXPECT_EQ(Load(mono, false)->GlyphBBoxCount(), 0);
}

TEST(XFontInit, NameIsKeptUpTo127Bytes) {
    const std::string longName(200, 'n');
    const std::string exactName(127, 'n');
    const struct {
        const char *name;
        std::string expected;
    } cases[] = {
        {"Fira", "Fira"},
        {longName.c_str(), std::string(127, 'n')},
        {exactName.c_str(), exactName},
        {nullptr, "(null)"},
    };
    for (const auto &c : cases) {
        XFontPtr font(new XFont);
        font->Init(c.name, false, 0, std::make_shared<XFontLocks>());
        EXPECT_EQ(font->Name(), c.expected);
    }
}

TEST(XFontInit, GlyphBoundsTableOnlyForAtMost4096Glyphs) {
    const struct {
        bool want;
        std::int64_t glyphs;
        std::int64_t expected;
    } cases[] = {{true, 4096, 4096}, {true, 4097, 0}, {true, 5000, 0},
                 {true, 1, 1},       {true, 0, 0},    {false, 100, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.glyphs);
        XFontPtr font(new XFont);
        font->Init("F", c.want, c.glyphs, std::make_shared<XFontLocks>());
        EXPECT_EQ(font->GlyphBBoxCount(), c.expected);
        EXPECT_EQ(font->BBox(), (XRect{0, 0, 1, 1}));
        EXPECT_EQ(font->Face(), nullptr);
    }
}

TEST(XFontInit, GlyphWithoutFaceHasEmptyBoundsAtTheOrigin) {
    XFontPtr font(new XFont);
    font->Init("F", true, 10, std::make_shared<XFontLocks>());
    EXPECT_EQ(font->GetGlyphBounds(5, XMatrix(2, 0, 0, 2, 3, 4)), (XRect{3, 4, 3, 4}));
    // A glyph without an entry gets the font box.
    font->SetBBox(-1, -2, 3, 4);
    EXPECT_EQ(font->GetGlyphBounds(10, XMatrix(2, 0, 0, 2, 3, 4)), (XRect{1, 0, 9, 12}));
}

TEST_F(XFontTest, RejectedBytesThrowAndLeaveFontAndLibraryAsTheyWere) {
    std::vector<std::uint8_t> noise(4096);
    std::mt19937 random(7);
    for (std::uint8_t &b : noise)
        b = static_cast<std::uint8_t>(random());
    const struct {
        const char *what;
        std::vector<std::uint8_t> bytes;
        std::int32_t faceIndex;
    } cases[] = {
        {"nothing", {}, 0},
        {"random bytes", noise, 0},
        {"first 12 bytes", {m_Sans.begin(), m_Sans.begin() + 12}, 0},
        {"first 1000 bytes", {m_Sans.begin(), m_Sans.begin() + 1000}, 0},
        {"first half", {m_Sans.begin(), m_Sans.begin() + m_Sans.size() / 2}, 0},
        {"face 1 of a single face", m_Sans, 1},
        {"negative face index", m_Sans, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        XFontPtr font(new XFont);
        const long libraryUsers = m_Library.use_count();
        try {
            font->LoadFromMemory(m_Library, XFontData(c.bytes), c.faceIndex, true, m_Locks);
            ADD_FAILURE() << "loaded";
        } catch (const XException &e) {
            EXPECT_EQ(e.code, kFontCannotLoad);
        }
        EXPECT_EQ(m_Library.use_count(), libraryUsers);
        EXPECT_EQ(font->Face(), nullptr);
        EXPECT_STREQ(font->Name(), "");
        EXPECT_EQ(font->BBox(), (XRect{0, 0, 1, 1}));
        EXPECT_EQ(font->Locks(), nullptr);
    }
}

TEST_F(XFontTest, RejectedBytesKeepAFontsEarlierFace) {
    XFontPtr font = Load(m_Sans);
    const FT_Face face = font->Face();
    EXPECT_THROW(
        font->LoadFromMemory(m_Library, XFontData(std::vector<std::uint8_t>(100, 0)), 0, true, m_Locks),
        XException);
    EXPECT_EQ(font->Face(), face);
    EXPECT_STREQ(font->Name(), "DejaVu Sans");
}

TEST_F(XFontTest, FaceFromFileIsNamedByTheCallerOrByItsFamily) {
    XFontPtr named(new XFont);
    named->LoadFromFile(m_Library, "Body", kDejaVuSansPath, 0, true, m_Locks);
    EXPECT_STREQ(named->Name(), "Body");
    XFontPtr unnamed(new XFont);
    unnamed->LoadFromFile(m_Library, nullptr, kDejaVuSansPath, 0, true, m_Locks);
    EXPECT_STREQ(unnamed->Name(), "DejaVu Sans");
    // No bytes in memory, so no second face.
    EXPECT_EQ(unnamed->NewFace(), nullptr);

    XFontPtr missing(new XFont);
    try {
        missing->LoadFromFile(m_Library, nullptr, "/nonexistent/font.ttf", 0, true, m_Locks);
        ADD_FAILURE() << "loaded";
    } catch (const XException &e) {
        EXPECT_EQ(e.code, kFontCannotLoad);
    }
}

TEST_F(XFontTest, GlyphBoundsMatchTheOutlineMappedByTheMatrix) {
    const DirectFace direct(m_Sans);
    XFontPtr font = Load(m_Sans);
    for (char32_t c : {U'A', U'g', U'I', U'.', U'@'}) {
        SCOPED_TRACE(static_cast<int>(c));
        const std::int32_t glyph = direct.Glyph(c);
        // FreeType computes in 1/64 pixel.
        ExpectRectNear(font->ComputeGlyphBounds(glyph, kDevice),
                       XRect::Transform(kDevice, direct.EmBox(glyph)), 0.02);
    }
}

TEST_F(XFontTest, GlyphWithoutOutlineOrOutsideTheFontIsThePointAtTheOrigin) {
    const DirectFace direct(m_Sans);
    XFontPtr font = Load(m_Sans);
    const XRect origin{100, 200, 100, 200};
    EXPECT_EQ(font->ComputeGlyphBounds(direct.Glyph(U' '), kDevice), origin);
    EXPECT_EQ(font->ComputeGlyphBounds(100000, kDevice), origin);
    EXPECT_EQ(font->ComputeGlyphBounds(-1, kDevice), origin);
    // A matrix beyond FreeType's fixed-point range.
    EXPECT_EQ(font->ComputeGlyphBounds(direct.Glyph(U'A'), XMatrix(1e30, 0, 0, 1e30, 100, 200)), origin);
}

TEST_F(XFontTest, SimulatedItalicShearsTheBoundsByThreeTenths) {
    const DirectFace direct(m_Sans);
    XFontPtr font = Load(m_Sans);
    font->SetFakeItalic(true);
    for (char32_t c : {U'I', U'g', U'A'}) {
        SCOPED_TRACE(static_cast<int>(c));
        const std::int32_t glyph = direct.Glyph(c);
        ExpectRectNear(font->ComputeGlyphBounds(glyph, kDevice),
                       XRect::Transform(kDevice, direct.EmBox(glyph, 0.30000001192092896)), 0.02);
    }
    // The top of an upright stem leans to the right.
    const std::int32_t stem = direct.Glyph(U'I');
    const XRect upright = XRect::Transform(kDevice, direct.EmBox(stem));
    EXPECT_GT(font->ComputeGlyphBounds(stem, kDevice).x2, upright.x2 + 0.3 * 20 * 0.7);
}

TEST_F(XFontTest, SimulatedBoldWidensTheBoundsByTwoHundredthsOfTheScale) {
    const DirectFace direct(m_Sans);
    XFontPtr font = Load(m_Sans);
    const XMatrix scale100(100, 0, 0, 100, 0, 0);
    for (char32_t c : {U'I', U'l', U'H'}) {
        SCOPED_TRACE(static_cast<int>(c));
        const std::int32_t glyph = direct.Glyph(c);
        font->SetFakeBold(false);
        const XRect plain = font->ComputeGlyphBounds(glyph, scale100);
        font->SetFakeBold(true);
        // Two pixels wider and higher, centred on the plain glyph.
        ExpectRectNear(font->ComputeGlyphBounds(glyph, scale100),
                       XRect{plain.x1 - 1, plain.y1 - 1, plain.x2 + 1, plain.y2 + 1}, 0.05);
    }
}

TEST_F(XFontTest, PerGlyphBoundsAreComputedOnceInEmUnitsAndMapped) {
    const std::vector<std::uint8_t> mono = ReadFontFile(kDejaVuSansMonoPath);
    const DirectFace direct(mono);
    XFontPtr font = Load(mono);
    const std::int32_t glyph = direct.Glyph(U'W');
    ASSERT_FALSE(font->IsGlyphOutOfRange(glyph));
    const XRect first = font->GetGlyphBounds(glyph, kDevice);
    // Bounds are kept at 1/64 em, which is 20/64 pixel here.
    ExpectRectNear(first, XRect::Transform(kDevice, direct.EmBox(glyph)), 20.0 / 64);
    font->SetFakeBold(true);
    EXPECT_EQ(font->GetGlyphBounds(glyph, kDevice), first);
}

TEST_F(XFontTest, GlyphsWithoutAnEntryGetTheFontBoxMapped) {
    XFontPtr font = Load(m_Sans);
    const XRect expected = XRect::Transform(kDevice, font->BBox());
    EXPECT_EQ(font->GetGlyphBounds(36, kDevice), expected);
    EXPECT_EQ(font->GetGlyphBounds(-1, kDevice), expected);
}

TEST_F(XFontTest, ForcedWidthScalesTheGlyphHorizontally) {
    const DirectFace direct(m_Sans);
    XFontPtr font = Load(m_Sans);
    const std::int32_t glyph = direct.Glyph(U'A');
    std::vector<std::int32_t> widths(static_cast<std::size_t>(glyph) + 1, 0);
    widths[glyph] = 500;
    font->SetWidths(widths);
    const XMatrix m(10, 1, 2, -10, 5, 7);
    EXPECT_EQ(font->AdjustGlyphWidth(glyph, m), m);

    font->SetIsSubstitute(true);
    const double k = 500 / (direct.EmAdvance(glyph) * 1000);
    const XMatrix adjusted = font->AdjustGlyphWidth(glyph, m);
    EXPECT_NEAR(adjusted.a, 10 * k, 1e-3);
    EXPECT_NEAR(adjusted.b, k, 1e-4);
    EXPECT_EQ(adjusted.c, 2);
    EXPECT_EQ(adjusted.d, -10);
    EXPECT_EQ(adjusted.e, 5);
    EXPECT_EQ(adjusted.f, 7);
    // Glyphs beyond the width table keep their own width.
    EXPECT_EQ(font->AdjustGlyphWidth(glyph + 1, m), m);

    const XRect box = direct.EmBox(glyph);
    const XRect narrowed = font->ComputeGlyphBounds(glyph, XMatrix(100, 0, 0, 100, 0, 0));
    EXPECT_NEAR(narrowed.x1, 100 * k * box.x1, 0.05);
    EXPECT_NEAR(narrowed.x2, 100 * k * box.x2, 0.05);
    EXPECT_NEAR(narrowed.y2, 100 * box.y2, 0.05);
}

TEST_F(XFontTest, ForcedWidthLeavesGlyphsWithoutAdvanceAlone) {
    const DirectFace direct(m_Sans);
    const std::int32_t acute = direct.Glyph(U'\u0301');
    ASSERT_EQ(direct.EmAdvance(acute), 0);
    XFontPtr font = Load(m_Sans);
    std::vector<std::int32_t> widths(static_cast<std::size_t>(acute) + 1, 300);
    font->SetWidths(widths);
    font->SetIsSubstitute(true);
    const XMatrix m(10, 0, 0, -10, 5, 7);
    EXPECT_EQ(font->AdjustGlyphWidth(acute, m), m);
}

TEST_F(XFontTest, SecondFaceOutlivesItsFontAndStaysUsable) {
    XFontPtr font = Load(m_Sans);
    std::unique_ptr<XFreeTypeFace> face = font->NewFace();
    ASSERT_NE(face, nullptr);
    EXPECT_NE(face->Get(), font->Face());
    EXPECT_EQ(face->Get()->num_glyphs, font->Face()->num_glyphs);
    font.reset();
    m_Library.reset();
    m_Sans.clear();
    EXPECT_STREQ(face->Get()->family_name, "DejaVu Sans");
    ASSERT_EQ(FT_Set_Char_Size(face->Get(), 0, 12 * 64, 72, 72), 0);
    EXPECT_EQ(FT_Load_Glyph(face->Get(), FT_Get_Char_Index(face->Get(), 'A'), FT_LOAD_DEFAULT), 0);
}

TEST_F(XFontTest, LibraryIsFinishedWhenTheLastFontGoes) {
    const std::weak_ptr<XFreeTypeLibrary> library = m_Library;
    XFontPtr first = Load(m_Sans);
    XFontPtr second = Load(m_Sans);
    std::unique_ptr<XFreeTypeFace> face = second->NewFace();
    m_Library.reset();
    first.reset();
    EXPECT_FALSE(library.expired());
    second.reset();
    EXPECT_FALSE(library.expired());
    face.reset();
    EXPECT_TRUE(library.expired());
}

TEST_F(XFontTest, HoldersKeepTheFontUntilTheLastRelease) {
    XFontPtr font = Load(m_Sans);
    const std::weak_ptr<XFreeTypeLibrary> library = m_Library;
    m_Library.reset();
    font->Retain();
    EXPECT_EQ(font->RefCount(), 2);
    font->Release();
    EXPECT_EQ(font->RefCount(), 1);
    EXPECT_FALSE(library.expired());
    font.reset();
    EXPECT_TRUE(library.expired());
}
