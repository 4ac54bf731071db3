#include "GlyphFixtures.h"
#include "RenderFixtures.h"
#include "XException.h"
#include "package/XPSPart.h"
#include "render/XPSRenderInternal.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using GlyphFixtures::Draw;
using GlyphFixtures::GlyphList;
using GlyphFixtures::Glyphs;
using GlyphFixtures::kSansPart;
using GlyphFixtures::Parts;
using RenderFixtures::Inner;

namespace {

using Lines = std::vector<std::string>;

constexpr const char *kGuid = "B8E7E4C2-4F6B-4E8B-9C3A-2D1E0F9A8B7C";
// Expected run of A and B from origin (10, 20), as glyph id, code point and pen position for each
// glyph.
const std::string kAB = "36:U+0041@10,20 37:U+0042@16.841,20";

// Byte i holds i, and the array is value-initialised one byte past the end, so any changed byte or
// a write past the length shows in the checks.
std::unique_ptr<XPSPart> MakePart(const std::string &name, size_t length) {
    auto part = std::make_unique<XPSPart>();
    part->name = name;
    part->length = int64_t(length);
    part->data = std::make_unique<uint8_t[]>(length + 1);
    for (size_t i = 0; i < length; ++i)
        part->data[i] = uint8_t(i);
    return part;
}

// Swaps the fixture's default font path in the Glyphs markup for fontUri, keeping the other
// attributes.
std::string GlyphsNaming(const std::string &fontUri, std::string_view attributes = R"(UnicodeString="AB")") {
    std::string markup = Glyphs(attributes);
    markup.replace(markup.find(kSansPart), kSansPart.size(), fontUri);
    return markup;
}

size_t CacheSize(const RenderFixtures::Document &doc) {
    size_t count = 0;
    // Walks the cache's linked entries from the newest one.
    for (const XFontRegistryEntry *entry = doc.document.fontCache.get(); entry; entry = entry->Next())
        ++count;
    return count;
}

class FontParts : public ::testing::Test {
protected:
    void SetUp() override {
        m_Sans = ReadFileBytes(GlyphFixtures::kDejaVuSansPath);
        m_Mono = ReadFileBytes(GlyphFixtures::kDejaVuSansMonoPath);
        ASSERT_FALSE(m_Sans.empty()) << GlyphFixtures::kDejaVuSansPath;
        ASSERT_FALSE(m_Mono.empty()) << GlyphFixtures::kDejaVuSansMonoPath;
    }

    // The glyphs of the single FillText of a page, or the log when there is not exactly one.
    static std::string RunOf(const GlyphFixtures::DrawnPage &page) {
        const Lines inner = Inner(page.rendered);
        // A single run gives SaveState, FillText and RestoreState; any other log is returned in
        // printed form so that the failing comparison shows it.
        if (inner.size() != 3 || !inner[1].starts_with("FillText"))
            return "unexpected log: " + testing::PrintToString(inner);
        return GlyphList(inner[1]);
    }

    std::string m_Sans;
    std::string m_Mono;
};

} // namespace

TEST(DeobfuscateXPSFont, KeyFromTheGuidIsAppliedReversedToTheFirst32Bytes) {
    // With 40 bytes, only the first 32 may change; bytes 32 to 39 and the zero at 40 must stay.
    const auto part = MakePart(std::string("/Resources/") + kGuid + ".odttf", 40);
    DeobfuscateXPSFont(*part);
    // Key bytes B8 E7 E4 C2 4F 6B 4E 8B 9C 3A 2D 1E 0F 9A 8B 7C, used from the last.
    const uint8_t key[16] = {0xB8, 0xE7, 0xE4, 0xC2, 0x4F, 0x6B, 0x4E, 0x8B,
                             0x9C, 0x3A, 0x2D, 0x1E, 0x0F, 0x9A, 0x8B, 0x7C};
    for (size_t i = 0; i < 40; ++i) {
        // Byte i of the first 32 is XORed with key[15 - i % 16], so bytes 0 and 16 both use
        // key[15].
        const uint8_t expected = i < 32 ? uint8_t(i ^ key[15 - i % 16]) : uint8_t(i);
        EXPECT_EQ(part->data[i], expected) << i;
    }
    EXPECT_EQ(part->data[40], 0);
}

TEST(DeobfuscateXPSFont, NamesWithoutAFullKeyLeaveTheBytesAlone) {
    const std::string names[] = {
        "/Resources/font.odttf",
        // Digits in folders do not count.
        std::string("/") + kGuid + "/font.odttf",
        // The "d" and "f" of the extension count: with 29 digits before them there are 31.
        "/Resources/B8E7E4C2-4F6B-4E8B-9C3A-2D1E0F9A8.odttf",
    };
    // Each name lacks a full GUID in its file name, so every byte must stay as written.
    for (const std::string &name : names) {
        const auto part = MakePart(name, 40);
        DeobfuscateXPSFont(*part);
        for (size_t i = 0; i < 40; ++i)
            ASSERT_EQ(part->data[i], uint8_t(i)) << name << " byte " << i;
    }
}

TEST(DeobfuscateXPSFont, PartsShorterThanTheObfuscatedBytesAreRefused) {
    const std::string name = std::string("/Resources/") + kGuid + ".odttf";
    // Lengths below 32 throw kFontCannotLoad before any byte is touched; exactly 32 is accepted.
    for (const size_t length : {size_t(0), size_t(1), size_t(31)}) {
        const auto part = MakePart(name, length);
        try {
            DeobfuscateXPSFont(*part);
            ADD_FAILURE() << length;
        } catch (const XException &e) {
            EXPECT_EQ(e.code, kFontCannotLoad) << length;
        }
        for (size_t i = 0; i < length; ++i)
            EXPECT_EQ(part->data[i], uint8_t(i)) << length;
    }
    const auto exact = MakePart(name, 32);
    EXPECT_NO_THROW(DeobfuscateXPSFont(*exact));
}

TEST_F(FontParts, ObfuscatedDejaVuSansDrawsTheSameGlyphsAsThePlainFont) {
    const std::string content = R"(UnicodeString="AB" Indices=";,,10,5")";
    // The same content drawn from the plain part gives the baseline log for every scrambled case.
    const auto plain = Draw(Glyphs(content), {{std::string(kSansPart), m_Sans}});
    ASSERT_EQ(Inner(plain.rendered).size(), 3u);

    const std::string obfuscated = ObfuscateFont(m_Sans, kGuid);
    // Proves the header really changed, so matching logs later show that the bytes were restored.
    ASSERT_NE(obfuscated.compare(0, 32, m_Sans, 0, 32), 0);
    // Both letter cases of the extension are recognised, and the cache names the font by its
    // resolved absolute part name rather than the relative URI in the markup.
    for (const char *extension : {".odttf", ".ODTTF"}) {
        const std::string name = std::string("/Documents/1/Resources/Fonts/") + kGuid + extension;
        const auto page = Draw(GlyphsNaming("../Resources/Fonts/" + std::string(kGuid) + extension, content),
                               {{name, obfuscated}});
        EXPECT_TRUE(page.rendered.balance) << page.rendered.balance.message;
        EXPECT_EQ(page.rendered.log, plain.rendered.log) << extension;
        ASSERT_NE(page.doc->document.fontCache, nullptr);
        EXPECT_EQ(page.doc->document.fontCache->Name(), name);
    }

    // Other letter cases of the extension are not recognised, and the scrambled header is refused.
    const std::string name = std::string("/Fonts/") + kGuid + ".Odttf";
    // ".Odttf" is not recognised, so the scrambled bytes are read as they are and the font is
    // refused.
    const auto page = Draw(GlyphsNaming(name), {{name, obfuscated}});
    EXPECT_EQ(Inner(page.rendered), (Lines{"SaveState", "RestoreState"}));
}

TEST_F(FontParts, MalformedGuidNamesUseThePartAsItIs) {
    // Names without a well-formed GUID are read as plain fonts, so the unaltered font draws
    // normally.
    for (const char *name : {"/Fonts/plain.odttf", "/Fonts/{B8E7E4C2-4F6B}.odttf", "/Fonts/.odttf"}) {
        const auto page = Draw(GlyphsNaming(name), {{name, m_Sans}});
        EXPECT_EQ(RunOf(page), kAB) << name;
    }
}

TEST_F(FontParts, FaceFragmentSelectsAFaceOfACollectionButIsNotPartOfTheKey) {
    // A two-face collection; "#n" picks the face, but the cache key is the part name without the
    // fragment.
    const std::string pair = GlyphFixtures::Collection({m_Sans, m_Mono});
    const std::string name = std::string("/Fonts/") + kGuid + ".odttf";
    const Parts parts = {{name, ObfuscateFont(pair, kGuid)}};

    const auto sans = Draw(GlyphsNaming(name + "#0"), parts);
    EXPECT_EQ(RunOf(sans), kAB);
    const auto mono = Draw(GlyphsNaming(name + "#1"), parts);
    const std::string monoRun = RunOf(mono);
    // DejaVu Sans Mono advances by 1233/2048 em.
    EXPECT_EQ(monoRun, "36:U+0041@10,20 37:U+0042@16.021,20");

    // Face 1 comes first; the #0 that follows gets the same font from the cache.
    const auto both = Draw(GlyphsNaming(name + "#1") + GlyphsNaming(name + "#0") + GlyphsNaming(name), parts);
    // Three runs of three lines put FillText at 1, 4 and 7; all three are mono because the first
    // entry made under the key is reused.
    const Lines inner = Inner(both.rendered);
    ASSERT_EQ(inner.size(), 9u);
    for (const size_t i : {1u, 4u, 7u})
        EXPECT_EQ(GlyphList(inner[i]), monoRun) << i;
    EXPECT_EQ(CacheSize(*both.doc), 1u);
    EXPECT_STREQ(both.doc->document.fontCache->Name(), name.c_str());
    EXPECT_EQ(both.doc->document.fontCache->Font().FaceIndex(), 1);
}

TEST_F(FontParts, FontsThatCannotBeMadeDrawNothingAndLeaveTheCacheAlone) {
    const std::string obfuscatedName = std::string("/Fonts/") + kGuid + ".odttf";
    const std::string longName = "/Fonts/" + std::string(1100, 'a') + ".ttf";
    struct Case {
        std::string fontUri;
        Parts parts;
    };
    // Missing part, bytes that are not a font, an empty or cut part, a GUID-named part under 32
    // bytes, face indices the single-face file lacks or cannot hold, an overlong name and an
    // external URI: each must return 0, stay balanced, draw nothing and add no cache entry.
    const Case cases[] = {
        {"/Fonts/Missing.ttf", {{std::string(kSansPart), m_Sans}}},
        {"/Fonts/Text.ttf", {{"/Fonts/Text.ttf", "not a font at all"}}},
        {"/Fonts/Empty.ttf", {{"/Fonts/Empty.ttf", ""}}},
        {"/Fonts/Cut.ttf", {{"/Fonts/Cut.ttf", m_Sans.substr(0, 2000)}}},
        {obfuscatedName, {{obfuscatedName, std::string(20, 'x')}}},
        {std::string(kSansPart) + "#1", {{std::string(kSansPart), m_Sans}}},
        {std::string(kSansPart) + "#-1", {{std::string(kSansPart), m_Sans}}},
        {std::string(kSansPart) + "#65536", {{std::string(kSansPart), m_Sans}}},
        {std::string(kSansPart) + "#99999999999", {{std::string(kSansPart), m_Sans}}},
        {longName, {{longName, m_Sans}}},
        {"http://example.com/font.ttf", {{std::string(kSansPart), m_Sans}}},
    };
    for (const Case &c : cases) {
        const auto page = Draw(GlyphsNaming(c.fontUri), c.parts);
        // Messages show only the first 40 characters, keeping the 1100-character name readable.
        EXPECT_EQ(page.rendered.code, 0) << c.fontUri.substr(0, 40);
        EXPECT_TRUE(page.rendered.balance) << c.fontUri.substr(0, 40);
        EXPECT_EQ(Inner(page.rendered), (Lines{"SaveState", "RestoreState"})) << c.fontUri.substr(0, 40);
        EXPECT_EQ(page.doc->document.fontCache, nullptr) << c.fontUri.substr(0, 40);
    }
}

TEST_F(FontParts, EachFontIsMadeOncePerDocumentAndKey) {
    // The relative, upper-case URI resolves to kSansPart, so both runs on page 1 share one cache
    // entry.
    const std::string page1 = Glyphs(R"(UnicodeString="AB")") + GlyphsNaming("../../../FONTS/dejavusans.TTF");
    const std::string page2 = Glyphs(R"(UnicodeString="AB" StyleSimulations="BoldSimulation")");
    auto doc = RenderFixtures::Open({{RenderFixtures::Page(page1), {}}, {RenderFixtures::Page(page2), {}}},
                                    {{std::string(kSansPart), m_Sans}});
    // The font library is made only when the first page is rendered.
    EXPECT_EQ(doc->fontLibrary, nullptr);
    const auto first = RenderFixtures::Render(*doc, 0);
    ASSERT_NE(doc->fontLibrary, nullptr);
    const Lines inner = Inner(first);
    ASSERT_EQ(inner.size(), 6u);
    EXPECT_EQ(GlyphList(inner[4]), kAB);
    ASSERT_EQ(CacheSize(*doc), 1u);
    const XFont *plain = &doc->document.fontCache->Font();
    // The cache's reference is the only one left once the page is drawn.
    EXPECT_EQ(plain->RefCount(), 1);

    // The bold run on page 2 adds an entry whose next is the plain font, reused rather than made
    // again; rendering page 2 again adds nothing.
    const auto second = RenderFixtures::Render(*doc, 1);
    EXPECT_EQ(CacheSize(*doc), 2u);
    EXPECT_EQ(&doc->document.fontCache->Next()->Font(), plain);
    EXPECT_EQ(RenderFixtures::Render(*doc, 1).log, second.log);
    EXPECT_EQ(CacheSize(*doc), 2u);
}

TEST_F(FontParts, SymbolFontsFindCodePointsInThePrivateUseArea) {
    // A and the letters after it live at 0xF041 on, as symbol fonts keep them.
    const std::string symbol = GlyphFixtures::WithSymbolCharMap(m_Sans, 0xF041, 0xF05A, 36);
    const auto page =
        Draw(GlyphsNaming("/Fonts/Symbol.ttf", R"(UnicodeString="AZa")"), {{"/Fonts/Symbol.ttf", symbol}});
    // Z is 25 past A, so it gets glyph 36 + 25 = 61; a has no entry at 0xF061, which is past
    // 0xF05A, and gets glyph 0.
    EXPECT_EQ(RunOf(page), "36:U+0041@10,20 61:U+005A@16.841,20 0:U+0061@23.691,20");
}
