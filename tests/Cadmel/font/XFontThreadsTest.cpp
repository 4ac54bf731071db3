#include "FontTestFiles.h"
#include "font/XFont.h"
#include "font/XFontLocks.h"
#include "font/XFreeTypeFace.h"
#include "font/XFreeTypeLibrary.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// The fonts one document shares between its threads.
struct Document {
    std::shared_ptr<XFontLocks> locks = std::make_shared<XFontLocks>();
    std::shared_ptr<XFreeTypeLibrary> library = std::make_shared<XFreeTypeLibrary>();
    XFontPtr styled;
    XFontPtr mono;
};

const XMatrix kDevice(12, 0, 0, -12, 30.25, 40.5);

XFontPtr Load(Document &document, const XFontData &data) {
    XFontPtr font(new XFont);
    font->LoadFromMemory(document.library, data, 0, true, document.locks);
    return font;
}

// Bounds of glyphs 1 to 399 from a fresh plain font, the document's bold italic font and its mono font.
std::vector<XRect> Measure(Document &document, const XFontData &sans) {
    XFontPtr plain = Load(document, sans);
    std::unique_ptr<XFreeTypeFace> second = plain->NewFace();
    EXPECT_NE(second, nullptr);
    std::vector<XRect> bounds;
    for (std::int32_t glyph = 1; glyph < 400; ++glyph) {
        bounds.push_back(plain->ComputeGlyphBounds(glyph, kDevice));
        bounds.push_back(document.styled->ComputeGlyphBounds(glyph, kDevice));
        bounds.push_back(document.mono->GetGlyphBounds(glyph, kDevice));
    }
    return bounds;
}

void Open(Document &document, const XFontData &sans, const XFontData &mono) {
    document.styled = Load(document, sans);
    document.styled->SetFakeBold(true);
    document.styled->SetFakeItalic(true);
    document.mono = Load(document, mono);
}

} // namespace

TEST(XFontThreads, FontsOfTwoDocumentsMeasureAlikeOnManyThreads) {
    const XFontData sans(ReadFontFile(kDejaVuSansPath));
    const XFontData mono(ReadFontFile(kDejaVuSansMonoPath));
    ASSERT_GT(sans.Length(), 0u);
    ASSERT_GT(mono.Length(), 0u);

    Document reference;
    Open(reference, sans, mono);
    const std::vector<XRect> expected = Measure(reference, sans);

    Document documents[2];
    for (Document &document : documents)
        Open(document, sans, mono);
    constexpr int kThreadsPerDocument = 3;
    constexpr int kRounds = 3;
    std::vector<std::vector<XRect>> results(2 * kThreadsPerDocument * kRounds);
    std::vector<std::thread> threads;
    for (int t = 0; t < 2 * kThreadsPerDocument; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round)
                results[t * kRounds + round] = Measure(documents[t % 2], sans);
        });
    for (std::thread &thread : threads)
        thread.join();

    for (const std::vector<XRect> &result : results)
        EXPECT_EQ(result, expected);
}
