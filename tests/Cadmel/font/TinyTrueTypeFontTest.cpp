#include "TinyTrueTypeFont.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

class TinyFace : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(FT_Init_FreeType(&library_), 0);
        ASSERT_EQ(FT_New_Memory_Face(library_, bytes_.data(), FT_Long(bytes_.size()), 0, &face_), 0);
    }
    void TearDown() override {
        FT_Done_Face(face_);
        FT_Done_FreeType(library_);
    }

    // Control box of the unscaled outline.
    FT_BBox Box(FT_UInt glyph) {
        EXPECT_EQ(FT_Load_Glyph(face_, glyph, FT_LOAD_NO_SCALE), 0);
        FT_BBox box;
        FT_Outline_Get_CBox(&face_->glyph->outline, &box);
        return box;
    }

    const std::vector<uint8_t> bytes_ = TinyTrueTypeFont();
    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
};

TEST_F(TinyFace, FreeTypeReadsItsTablesAndWholeFileChecksum) {
    EXPECT_STREQ(face_->family_name, "Tiny");
    EXPECT_EQ(face_->num_glyphs, 4);
    EXPECT_EQ(face_->units_per_EM, 1000);
    EXPECT_TRUE(FT_IS_SFNT(face_));
    uint32_t sum = 0;
    for (size_t i = 0; i < bytes_.size(); i += 4)
        sum += uint32_t(bytes_[i]) << 24 | uint32_t(bytes_[i + 1]) << 16 | uint32_t(bytes_[i + 2]) << 8 |
               bytes_[i + 3];
    EXPECT_EQ(bytes_.size() % 4, 0u);
    EXPECT_EQ(sum, 0xB1B0AFBAu);
}

TEST_F(TinyFace, BothCharacterMapsGiveTheLettersTheirGlyphs) {
    ASSERT_EQ(face_->num_charmaps, 2);
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(FT_Set_Charmap(face_, face_->charmaps[i]), 0);
        EXPECT_EQ(FT_Get_Char_Index(face_, 'A'), 1u);
        EXPECT_EQ(FT_Get_Char_Index(face_, 'B'), 2u);
        EXPECT_EQ(FT_Get_Char_Index(face_, 'C'), 3u);
        EXPECT_EQ(FT_Get_Char_Index(face_, 'D'), 0u);
    }
}

TEST_F(TinyFace, GlyphsHaveTheirOutlinesAndAdvances) {
    struct Case {
        FT_UInt glyph;
        FT_BBox box;
        FT_Pos advance;
    };
    for (const Case &c : {Case{1, {100, 0, 600, 700}, 800}, Case{2, {50, 0, 750, 700}, 800},
                          Case{3, {100, 0, 850, 700}, 800}}) {
        SCOPED_TRACE(c.glyph);
        const FT_BBox box = Box(c.glyph);
        EXPECT_EQ(box.xMin, c.box.xMin);
        EXPECT_EQ(box.yMin, c.box.yMin);
        EXPECT_EQ(box.xMax, c.box.xMax);
        EXPECT_EQ(box.yMax, c.box.yMax);
        EXPECT_EQ(face_->glyph->metrics.horiAdvance, c.advance);
    }
    Box(3);
    EXPECT_EQ(face_->glyph->outline.n_contours, 2);
    Box(0);
    EXPECT_EQ(face_->glyph->outline.n_points, 0);
}

} // namespace
