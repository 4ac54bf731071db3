/*
 * Tests markup-compatibility handling: choosing one child of an AlternateContent from its Choice
 * and Fallback entries, recognising compatibility elements by namespace URI rather than by prefix,
 * and which alternative page rendering draws. Chosen parses markup, passes its root element to
 * ChooseAlternateContent, and returns the chosen element's name, or "none" when nothing is
 * returned.
 */
#include "RenderFixtures.h"
#include "document/XPSDocumentInternal.h"
#include "xml/XXMLDocument.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace RenderFixtures;

namespace {

// Declarations binding the prefixes mc and xps to the compatibility and XPS namespaces; tests
// prepend them to opening tags.
const std::string kMC = "xmlns:mc=\"" + std::string(kMCNamespace) + "\"";
const std::string kXPS = "xmlns:xps=\"" + std::string(kXPSNamespace) + "\"";

// The name of the element chosen from the AlternateContent at the root of the markup, or "none".
std::string Chosen(const std::string &markup) {
    XXMLDocument document;
    document.Parse(markup.data(), markup.size());
    const XXMLElement *chosen = ChooseAlternateContent(*document.firstChild);
    return chosen ? chosen->name : "none";
}

} // namespace

TEST(MarkupCompatibility, ChoiceIsTakenWhenEveryRequiredPrefixNamesAnUnderstoodNamespace) {
    struct Case {
        std::string markup;
        std::string chosen;
    };
    const std::string fallback = "<mc:Fallback><F/></mc:Fallback>";
    // Binds v1 to the OpenXPS namespace, which a Choice may also require.
    const std::string oxps = "xmlns:v1=\"http://schemas.openxps.org/oxps/v1.0\"";
    // Worked cases in order. xps bound to the XPS namespace picks C, the first child only. Padding
    // spaces and a tab around v1, declared on the Choice itself, still pass. An undeclared xps,
    // one bound to another URI, or one unknown prefix among three falls back to F, as does a
    // 70-character prefix. An empty Requires passes. A Choice without Requires, or with
    // mc:Requires, is not taken.
    const Case cases[] = {
        {"<mc:AlternateContent " + kMC + " " + kXPS + R"(><mc:Choice Requires="xps"><C/><D/></mc:Choice>)" +
             fallback + "</mc:AlternateContent>",
         "C"},
        {"<mc:AlternateContent " + kMC + R"(><mc:Choice Requires=" v1	" )" + oxps + "><C/></mc:Choice>" +
             fallback + "</mc:AlternateContent>",
         "C"},
        {"<mc:AlternateContent " + kMC + R"(><mc:Choice Requires="xps"><C/></mc:Choice>)" + fallback +
             "</mc:AlternateContent>",
         "F"},
        {"<mc:AlternateContent " + kMC +
             R"( xmlns:xps="http://example.com/xps"><mc:Choice Requires="xps"><C/></mc:Choice>)" + fallback +
             "</mc:AlternateContent>",
         "F"},
        {"<mc:AlternateContent " + kMC + " " + kXPS + " " + oxps +
             R"( xmlns:v2="http://schemas.example.com/Circles/v2"><mc:Choice Requires="xps v1 v2"><C/></mc:Choice>)" +
             fallback + "</mc:AlternateContent>",
         "F"},
        {"<mc:AlternateContent " + kMC + " " + kXPS + R"(><mc:Choice Requires="xps )" + std::string(70, 'x') +
             R"("><C/></mc:Choice>)" + fallback + "</mc:AlternateContent>",
         "F"},
        {"<mc:AlternateContent " + kMC + R"(><mc:Choice Requires=""><C/></mc:Choice>)" + fallback +
             "</mc:AlternateContent>",
         "C"},
        {"<mc:AlternateContent " + kMC + " " + kXPS +
             R"(><mc:Choice><C/></mc:Choice><mc:Choice mc:Requires="xps"><D/></mc:Choice>)" + fallback +
             "</mc:AlternateContent>",
         "F"},
        {"<mc:AlternateContent " + kMC + " " + kXPS + ">" + fallback +
             R"(<mc:Choice Requires="xps"><C/></mc:Choice>)" + "</mc:AlternateContent>",
         "F"},
        {"<m:AlternateContent xmlns:m=\"" + std::string(kMCNamespace) + "\" " + kXPS +
             R"(><m:Choice Requires="xps"><C/></m:Choice></m:AlternateContent>)",
         "C"},
        {"<mc:AlternateContent " + kMC + " " + kXPS +
             R"(><mc:Choice Requires="xps" xmlns:mc="http://example.com/mc"><C/></mc:Choice>)" + fallback +
             "</mc:AlternateContent>",
         "F"},
        {"<mc:AlternateContent " + kMC + " " + kXPS + R"(><mc:Choice Requires="xps"/>)" + fallback +
             "</mc:AlternateContent>",
         "none"},
        {"<mc:AlternateContent " + kMC + "><Other><C/></Other></mc:AlternateContent>", "none"},
    };
    // Children are taken in markup order, so a Fallback ahead of a passing Choice wins. Any prefix
    // works for the compatibility namespace. A Choice that rebinds mc is no longer one. A passing
    // but empty Choice, or having no Choice or Fallback, gives "none".
    for (const Case &c : cases)
        EXPECT_EQ(Chosen(c.markup), c.chosen) << c.markup;
}

TEST(MarkupCompatibility, ElementsAreRecognisedByNamespaceNotPrefix) {
    // The default namespace is the compatibility one, and mc is bound elsewhere, so the unprefixed
    // element counts and the mc: one does not.
    const std::string text =
        "<a xmlns=\"" + std::string(kMCNamespace) +
        "\" xmlns:mc=\"http://example.com/other\"><AlternateContent/><mc:AlternateContent/></a>";
    XXMLDocument document;
    document.Parse(text.data(), text.size());
    const XXMLElement &unprefixed = *document.firstChild->firstChild;
    EXPECT_TRUE(IsMarkupCompatibilityElement(unprefixed, "AlternateContent"));
    EXPECT_FALSE(IsMarkupCompatibilityElement(*unprefixed.nextSibling, "AlternateContent"));
    // The prefix is found on the ancestor that declares it, and an undeclared prefix gives null.
    EXPECT_STREQ(LookupXMLNamespace(unprefixed, "mc"), "http://example.com/other");
    EXPECT_EQ(LookupXMLNamespace(unprefixed, "x"), nullptr);
}

TEST(MarkupCompatibility, PageContentDrawsOnlyTheFirstElementOfTheChoice) {
    // In the first block, xps is declared and the Choice passes, so only its first path, the red
    // one, may be drawn, not the green one. The second block lacks the xps declaration and falls
    // back to the blue path. The third block's mc prefix names another namespace.
    const std::string content =
        "<mc:AlternateContent " + kMC + " " + kXPS +
        R"(><mc:Choice Requires="xps"><Path Data="M 1,1 L 2,1" Stroke="#FF0000"/>)"
        R"(<Path Data="M 1,1 L 2,1" Stroke="#00FF00"/></mc:Choice>)"
        R"(<mc:Fallback><Path Data="M 1,1 L 2,1" Stroke="#0000FF"/></mc:Fallback>)"
        "</mc:AlternateContent>"
        "<mc:AlternateContent " +
        kMC +
        R"(><mc:Choice Requires="xps"><Path Data="M 1,1 L 2,1" Stroke="#FF0000"/></mc:Choice>)"
        R"(<mc:Fallback><Path Data="M 1,1 L 2,1" Stroke="#0000FF"/></mc:Fallback>)"
        "</mc:AlternateContent>"
        R"(<mc:AlternateContent xmlns:mc="http://example.com/mc"><mc:Fallback>)"
        R"(<Path Data="M 1,1 L 2,1" Stroke="#FFFFFF"/></mc:Fallback></mc:AlternateContent>)";
    const auto inner = Inner(RenderContent(content));
    ASSERT_EQ(inner.size(), 6u);
    // Rendered entries 1 and 4 must carry the red and blue stroke colours.
    EXPECT_NE(inner[1].find("color=[1 0 0]"), std::string::npos);
    EXPECT_NE(inner[4].find("color=[0 0 1]"), std::string::npos);
}
