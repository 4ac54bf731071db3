#include "font/XSfntValidation.h"
#include "ByteOrder.h"
#include "FontDamage.h"
#include "FontTestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>

namespace {

using Font = std::vector<std::uint8_t>;

bool Validate(const Font &font, std::int32_t faceIndex = 0) {
    return XValidateSfnt(font.data(), font.size(), faceIndex);
}

uint32_t TableOffset(const Font &font, std::string_view tag) {
    return FindSfntTable(font, tag).value().offset;
}

// Offset in the file of the loca entry of `glyph`, and the glyph's data start, for a long-offset loca.
size_t LocaEntry(const Font &font, uint32_t glyph) {
    EXPECT_EQ(ReadBigEndian16(font.data() + TableOffset(font, "head") + 50), 1);
    return TableOffset(font, "loca") + 4 * size_t{glyph};
}
size_t GlyphStart(const Font &font, uint32_t glyph) {
    return TableOffset(font, "glyf") + ReadBigEndian32(font.data() + LocaEntry(font, glyph));
}

// The first glyph with data whose contour count passes `wanted`.
uint32_t FindGlyph(const Font &font, const std::function<bool(int16_t)> &wanted) {
    for (uint32_t glyph = 0;; ++glyph) {
        const size_t start = GlyphStart(font, glyph);
        if (GlyphStart(font, glyph + 1) > start &&
            wanted(static_cast<int16_t>(ReadBigEndian16(&font[start]))))
            return glyph;
    }
}

} // namespace

TEST(XValidateSfnt, EveryFontOfTheDejaVuPackagePasses) {
    int count = 0;
    for (const auto &entry : std::filesystem::directory_iterator("/usr/share/fonts/truetype/dejavu")) {
        SCOPED_TRACE(entry.path().string());
        EXPECT_TRUE(Validate(ReadFontFile(entry.path().c_str())));
        ++count;
    }
    EXPECT_GT(count, 2);
}

TEST(XValidateSfnt, DamagedFontsFail) {
    const Font sans = ReadFontFile(kDejaVuSansPath);
    ASSERT_TRUE(Validate(sans));
    const struct {
        const char *name;
        std::function<void(Font &)> damage;
    } cases[] = {
        {"duplicated glyph data", [](Font &f) { f = DuplicateGlyphChunk(f, 4096); }},
        {"duplicated glyph data near the end",
         [](Font &f) { f = DuplicateGlyphChunk(f, FindSfntTable(f, "glyf")->length - 8192); }},
        {"cut in half", [](Font &f) { f.resize(f.size() / 2); }},
        {"cut inside the directory", [](Font &f) { f.resize(40); }},
        {"table past the end",
         [](Font &f) { StoreBigEndian32(&f[FindSfntTable(f, "hmtx")->record + 8], uint32_t(f.size())); }},
        {"loca falls",
         [](Font &f) { StoreBigEndian32(&f[LocaEntry(f, 10)], ReadBigEndian32(&f[LocaEntry(f, 12)])); }},
        {"loca beyond glyf",
         [](Font &f) {
             const uint32_t glyphs = ReadBigEndian16(&f[TableOffset(f, "maxp") + 4]);
             StoreBigEndian32(&f[LocaEntry(f, glyphs)], FindSfntTable(f, "glyf")->length + 4);
         }},
        {"instructions past the glyph",
         [](Font &f) {
             const size_t start = GlyphStart(f, FindGlyph(f, [](int16_t contours) { return contours > 0; }));
             const size_t contours = ReadBigEndian16(&f[start]);
             StoreBigEndian16(&f[start + 10 + 2 * contours], 0xFFFF);
         }},
        {"component of a missing glyph",
         [](Font &f) {
             const size_t start = GlyphStart(f, FindGlyph(f, [](int16_t contours) { return contours < 0; }));
             StoreBigEndian16(&f[start + 12], 0xFFFF);
         }},
        {"component records past the glyph",
         [](Font &f) {
             const size_t start = GlyphStart(f, FindGlyph(f, [](int16_t contours) { return contours < 0; }));
             StoreBigEndian16(&f[start + 10], 0x0020 | 0x0001 | 0x0080);
         }},
        {"more long metrics than hmtx holds",
         [](Font &f) { StoreBigEndian16(&f[TableOffset(f, "hhea") + 34], 0xFFFF); }},
        {"no long metrics", [](Font &f) { StoreBigEndian16(&f[TableOffset(f, "hhea") + 34], 0); }},
        {"unknown version", [](Font &f) { StoreBigEndian32(&f[0], 0x12345678); }},
        {"family name past the name table", [](Font &f) { f = PointNamesPastTable(f, 1); }},
        {"name string far past the name table",
         [](Font &f) { StoreBigEndian16(&f[TableOffset(f, "name") + 6 + 10], 0xFFF0); }},
        {"name records past the table",
         [](Font &f) { StoreBigEndian16(&f[TableOffset(f, "name") + 2], 0xFFFF); }},
        {"name header cut", [](Font &f) { StoreBigEndian32(&f[FindSfntTable(f, "name")->record + 12], 4); }},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.name);
        Font font = sans;
        test.damage(font);
        EXPECT_FALSE(Validate(font));
    }
}

TEST(XValidateSfnt, NamesInsideTheirTableOrNoNameTablePass) {
    const struct {
        const char *name;
        std::function<void(Font &)> change;
    } cases[] = {
        {"string ending at the table's end",
         [](Font &f) {
             const SfntTableRecord name = *FindSfntTable(f, "name");
             const uint16_t strings = ReadBigEndian16(&f[name.offset + 4]);
             StoreBigEndian16(&f[name.offset + 6 + 8], 8);
             StoreBigEndian16(&f[name.offset + 6 + 10], uint16_t(name.length - strings - 8));
         }},
        {"no name table", [](Font &f) { std::copy_n("nama", 4, &f[FindSfntTable(f, "name")->record]); }},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.name);
        Font font = ReadFontFile(kDejaVuSansPath);
        test.change(font);
        EXPECT_TRUE(Validate(font));
    }
}

TEST(XValidateSfnt, FaceIndexMustNameAFace) {
    const Font sans = ReadFontFile(kDejaVuSansPath);
    EXPECT_FALSE(Validate(sans, 1));
    EXPECT_FALSE(Validate(sans, -1));
    EXPECT_FALSE(XValidateSfnt(nullptr, 0, 0));
}

TEST(XValidateSfnt, EachFaceOfACollectionIsChecked) {
    const Font sans = ReadFontFile(kDejaVuSansPath);
    const Font damaged = DuplicateGlyphChunk(sans, 4096);
    // A collection header followed by the two fonts, their table offsets moved to the file's start.
    Font collection = {'t', 't', 'c', 'f', 0, 1, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0};
    for (int face = 0; face < 2; ++face) {
        const Font &font = face ? damaged : sans;
        const auto base = uint32_t(collection.size());
        StoreBigEndian32(&collection[12 + 4 * size_t(face)], base);
        collection.insert(collection.end(), font.begin(), font.end());
        collection.resize(collection.size() + (4 - collection.size() % 4) % 4);
        const uint16_t count = ReadBigEndian16(&font[4]);
        for (size_t i = 0; i < count; ++i) {
            uint8_t *offset = &collection[base + 12 + 16 * i + 8];
            StoreBigEndian32(offset, ReadBigEndian32(offset) + base);
        }
    }
    EXPECT_TRUE(Validate(collection, 0));
    EXPECT_FALSE(Validate(collection, 1));
    EXPECT_FALSE(Validate(collection, 2));
}
