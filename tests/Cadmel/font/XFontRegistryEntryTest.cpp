#include "font/XFontRegistryEntry.h"
#include "font/XFontLocks.h"

#include <gtest/gtest.h>

namespace {

XFontPtr NamedFont(const char *name) {
    XFontPtr font(new XFont);
    font->Init(name, false, 0, std::make_shared<XFontLocks>());
    return font;
}

} // namespace

TEST(XFontRegistryEntry, FindIgnoresLetterCaseAndAddsAReference) {
    XFontPtr font = NamedFont("Sans");
    auto list = std::make_unique<XFontRegistryEntry>("/Resources/Fonts/A.odttf#Bold", *font, nullptr);
    EXPECT_EQ(font->RefCount(), 2);

    XFontPtr found = XFontRegistryEntry::Find(list.get(), "/resources/fonts/a.ODTTF#bold");
    EXPECT_EQ(found.get(), font.get());
    EXPECT_EQ(font->RefCount(), 3);
}

TEST(XFontRegistryEntry, FindTakesTheNewestOfEqualKeysAndNothingForOthers) {
    XFontPtr older = NamedFont("Older");
    XFontPtr newer = NamedFont("Newer");
    auto list = std::make_unique<XFontRegistryEntry>("/F.ttf", *older, nullptr);
    list = std::make_unique<XFontRegistryEntry>("/f.TTF", *newer, std::move(list));

    EXPECT_EQ(XFontRegistryEntry::Find(list.get(), "/F.ttf").get(), newer.get());
    EXPECT_EQ(XFontRegistryEntry::Find(list.get(), "/F.ttf#Bold"), nullptr);
    EXPECT_EQ(XFontRegistryEntry::Find(list.get(), "/F.tt"), nullptr);
    EXPECT_EQ(XFontRegistryEntry::Find(nullptr, "/F.ttf"), nullptr);
    EXPECT_EQ(older->RefCount(), 2);
    EXPECT_EQ(newer->RefCount(), 2);
}

TEST(XFontRegistryEntry, EntryKeepsItsOwnCopyOfTheName) {
    XFontPtr font = NamedFont("Sans");
    std::string key = "/Fonts/X.ttf";
    XFontRegistryEntry entry(key.c_str(), *font, nullptr);
    key[1] = 'Q';
    EXPECT_STREQ(entry.Name(), "/Fonts/X.ttf");
    EXPECT_EQ(&entry.Font(), font.get());
}

TEST(XFontRegistryEntry, FreeingTheListReleasesEveryFont) {
    XFontPtr font = NamedFont("Sans");
    std::unique_ptr<XFontRegistryEntry> list;
    // Long enough that freeing entry by entry through nested destructors would exhaust the stack.
    constexpr int kEntries = 200000;
    for (int i = 0; i < kEntries; ++i)
        list = std::make_unique<XFontRegistryEntry>(std::to_string(i).c_str(), *font, std::move(list));
    EXPECT_EQ(font->RefCount(), kEntries + 1);
    EXPECT_EQ(XFontRegistryEntry::Find(list.get(), "0").get(), font.get());
    list.reset();
    EXPECT_EQ(font->RefCount(), 1);
}
