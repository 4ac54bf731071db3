/*
 * Checks lookups of link targets against a document with four targets on two pages, one of them
 * named with a leading '#'. Reference lookups use the text after the last '#', fragment lookup
 * also accepts a bare name, page lookup with a hash compares from the '#' onward, and the
 * named-record lookup works on any list of named records.
 */
#include "DocumentFixtures.h"
#include "document/XPSDocumentInternal.h"

#include <gtest/gtest.h>

using namespace DocumentFixtures;

namespace {

// Targets "Intro" and "Top" on page 0, "#Odd" and "Top" again on page 1.
std::unique_ptr<OpenedDocument> TargetsDocument() {
    // "Top" appears on both pages, so lookups can show that the first match in list order wins.
    const std::string body =
        PageContentMarkup("p1.fpage", {"Intro", "Top"}) + PageContentMarkup("p2.fpage", {"#Odd", "Top"});
    auto opened = OpenBuilt(SequenceOf(XPSFlavor::XPS, {{"/a.fdoc", body}}));
    EXPECT_TRUE(opened->opened) << opened->output;
    return opened;
}

} // namespace

TEST(XPSLinkTargets, FindByTheTextAfterTheLastHash) {
    const auto opened = TargetsDocument();
    const XPSDocument &document = opened->document;
    struct Case {
        const char *reference;
        const char *found; // null: no target
        int32_t page;
    };
    // The text before the last '#' is ignored, so "/p2.fpage#Top" still finds Top on page 0. A
    // reference with no '#' or with nothing after it finds nothing, and a missing target gives
    // page -1.
    const Case cases[] = {
        {"#Intro", "Intro", 0},    {"/p2.fpage#Top", "Top", 0}, // the first target of that name wins
        {"a#b#Intro", "Intro", 0}, {"Intro", nullptr, -1},      {"#Missing", nullptr, -1}, {"#", nullptr, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reference);
        const XPSLinkTarget *target = FindXPSLinkTarget(document, c.reference);
        if (c.found == nullptr) {
            EXPECT_EQ(target, nullptr);
        } else {
            ASSERT_NE(target, nullptr);
            EXPECT_EQ(target->name, c.found);
        }
        EXPECT_EQ(GetXPSLinkTargetPage(document, c.reference), c.page);
    }
}

TEST(XPSLinkTargets, FindByFragmentAlsoTakesAReferenceWithoutHash) {
    const auto opened = TargetsDocument();
    XPSLinkTarget *targets = opened->document.linkTargets.get();
    ASSERT_NE(FindXPSLinkTargetByFragment(targets, "Intro"), nullptr);
    EXPECT_EQ(FindXPSLinkTargetByFragment(targets, "Intro")->pageIndex, 0);
    EXPECT_EQ(FindXPSLinkTargetByFragment(targets, "x.fpage#Intro"),
              FindXPSLinkTargetByFragment(targets, "Intro"));
    EXPECT_EQ(FindXPSLinkTargetByFragment(targets, "Nothing"), nullptr);
    // A null list yields null.
    EXPECT_EQ(FindXPSLinkTargetByFragment(nullptr, "Intro"), nullptr);
}

TEST(XPSLinkTargets, PageByNameWithHashComparesFromTheHashOn) {
    const auto opened = TargetsDocument();
    const XPSLinkTarget *targets = opened->document.linkTargets.get();
    // The whole text from the '#' is compared with the target name, so "#Odd" matches the target
    // literally named "#Odd", and a duplicate name resolves to its first occurrence.
    EXPECT_EQ(GetXPSLinkTargetPageWithHash(targets, "/p2.fpage#Odd"), 1);
    EXPECT_EQ(GetXPSLinkTargetPageWithHash(targets, "#Intro"), 0);
    EXPECT_EQ(GetXPSLinkTargetPageWithHash(targets, "#Top"), 0);
    // "Odd" matches no target here, and the result is 0, not -1.
    EXPECT_EQ(GetXPSLinkTargetPageWithHash(targets, "Odd"), 0);
}

TEST(XPSLinkTargets, NamedRecordLookupWorksOnAnyNamedList) {
    const auto opened = TargetsDocument();
    XPSDocument &document = opened->document;
    EXPECT_EQ(FindXPSNamedRecord(document.documentReferences.get(), "/a.fdoc"),
              document.documentReferences.get());
    // The name must match exactly, including letter case.
    EXPECT_EQ(FindXPSNamedRecord(document.documentReferences.get(), "/A.fdoc"), nullptr);
    const XPSLinkTarget *odd = FindXPSNamedRecord(document.linkTargets.get(), "#Odd");
    ASSERT_NE(odd, nullptr);
    EXPECT_EQ(odd->pageIndex, 1);
}
