/*
 * Renders pages whose brushes, geometries, transforms and clips name entries by StaticResource,
 * and checks from the logged fill colours and operations which entry each reference reached. Page
 * and canvas dictionaries are covered, along with remote dictionaries loaded from package parts
 * through Source. The tests also call the lookup functions directly: LoadRemoteResourceDictionary,
 * LookupXPSResource, ResolveStaticResource and ApplyStaticResource. Throughout, a reference that
 * resolves to nothing is expected to log a black fill.
 */
#include "RenderFixtures.h"
#include "render/XPSLoadedDictionaries.h"
#include "render/XPSRenderInternal.h"
#include "render/XPSResourceScope.h"
#include "resource/XResources.h"
#include "xml/XXMLDocument.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace RenderFixtures;

namespace {

using Lines = std::vector<std::string>;

// The key is placed exactly as given, with no trimming, so Fill("") gives "{StaticResource }".
std::string Fill(std::string_view reference) {
    return R"(<Path Data="M 1,1 L 2,1 2,2 Z" Fill="{StaticResource )" + std::string(reference) + R"(}"/>)";
}

std::string Dictionary(std::string_view body) {
    return "<ResourceDictionary>" + std::string(body) + "</ResourceDictionary>";
}

std::string Brush(std::string_view key, std::string_view color) {
    return R"(<SolidColorBrush x:Key=")" + std::string(key) + R"(" Color=")" + std::string(color) + R"("/>)";
}

// The fill colour of each FillPath in order.
std::vector<std::string> FillColors(const Lines &lines) {
    std::vector<std::string> colors;
    for (const std::string &line : lines) {
        if (!line.starts_with("FillPath"))
            continue;
        // Seven characters skip " color=", so the bracketed colour such as [1 0 0] is cut out
        // whole.
        const size_t at = line.find(" color=") + 7;
        colors.push_back(line.substr(at, line.find(']', at) + 1 - at));
    }
    return colors;
}

const std::string kRed = "[1 0 0]";
const std::string kGreen = "[0 1 0]";
const std::string kBlack = "[0 0 0]";

} // namespace

// The red brush defined second replaces the green one; "b " and the empty key both miss and log
// black, even though a brush keyed by the empty string exists.
TEST(Resources, LaterDefinitionOfAKeyWinsAndKeysAreNotTrimmed) {
    const auto rendered =
        RenderContent("<FixedPage.Resources>" +
                      Dictionary(Brush("b", "#00FF00") + Brush("b", "#FF0000") + Brush("", "#0000FF")) +
                      "</FixedPage.Resources>" + Fill("b") + Fill("b ") + Fill(""));
    EXPECT_EQ(FillColors(rendered.log), (std::vector<std::string>{kRed, kBlack, kBlack}));
}

TEST(Resources, CanvasDictionaryHidesThePagesForItsContentOnly) {
    const auto rendered =
        RenderContent("<FixedPage.Resources>" + Dictionary(Brush("b", "#FF0000")) +
                      "</FixedPage.Resources><Canvas><Canvas.Resources>" + Dictionary(Brush("b", "#00FF00")) +
                      "</Canvas.Resources><Canvas>" + Fill("b") + "</Canvas></Canvas>" + Fill("b"));
    // The inner canvas sees the nearer green, and the path after the canvas sees the page's red
    // again.
    EXPECT_EQ(FillColors(rendered.log), (std::vector<std::string>{kGreen, kRed}));
}

// Before any dictionary the fill is black, and a second FixedPage.Resources after content is
// expected not to replace red.
TEST(Resources, PageResourcesApplyOnlyAfterThem) {
    const auto rendered =
        RenderContent(Fill("b") + "<FixedPage.Resources>" + Dictionary(Brush("b", "#FF0000")) +
                      "</FixedPage.Resources>" + Fill("b") + "<FixedPage.Resources>" +
                      Dictionary(Brush("b", "#00FF00")) + "</FixedPage.Resources>" + Fill("b"));
    EXPECT_EQ(FillColors(rendered.log), (std::vector<std::string>{kBlack, kRed, kRed}));
}

TEST(Resources, GeometryTransformAndClipResolveThroughTheChain) {
    const auto inner = Inner(RenderContent(
        "<FixedPage.Resources>" +
        Dictionary(R"(<PathGeometry x:Key="g" Figures="M 1,1 L 5,1 5,5 Z"/>)"
                   R"(<MatrixTransform x:Key="t" Matrix="2,0,0,2,3,4"/>)"
                   R"(<PathGeometry x:Key="c" Figures="M 0,0 L 9,0 9,9 Z"/>)") +
        "</FixedPage.Resources>" +
        R"(<Path Data="{StaticResource g}" RenderTransform="{StaticResource t}" Clip="{StaticResource c}" Fill="#FF0000"/>)"));
    // The resolved transform is the ctm of both the resolved clip and the fill.
    EXPECT_EQ(inner, (Lines{
                         "SaveState",
                         "ClipPath scissor=none evenodd=1 ctm=[2 0 0 2 3 4] path=M 0 0 L 9 0 L 9 9 Z",
                         "FillPath evenodd=1 ctm=[2 0 0 2 3 4] cs=DeviceRGB color=[1 0 0] alpha=1 path=M 1 1 "
                         "L 5 1 L 5 5 Z",
                         "PopClip",
                         "RestoreState",
                     }));
}

// The page's Source climbs above the root to /Shared/a.dict. insert(19, ...) puts a.dict's own
// Source right after "<ResourceDictionary", and it resolves against /Shared/. b, defined inline
// beside that Source, is expected to stay black, while c from Deeper/b.dict is green.
TEST(Resources, RemoteDictionariesChainAndResolveAgainstTheirOwnFolder) {
    auto doc = Open(
        {{Page(
              R"(<FixedPage.Resources><ResourceDictionary Source="../../../Shared/a.dict"/></FixedPage.Resources>)" +
              Fill("b") + Fill("c")),
          {}}},
        {{"/Shared/a.dict", Dictionary(Brush("b", "#FF0000")).insert(19, R"( Source="Deeper/b.dict")")},
         {"/Shared/Deeper/b.dict", Dictionary(Brush("c", "#00FF00"))}});
    const Rendered rendered = Render(*doc, 0);
    EXPECT_EQ(rendered.code, 0);
    EXPECT_EQ(FillColors(rendered.log), (std::vector<std::string>{kBlack, kGreen}));
}

// A Source part whose root is not ResourceDictionary fails the page with kXPSNotResourceDictionary
// and leaves saves and restores balanced. Drawing stops, so only the Fill before the nested canvas
// is logged.
TEST(Resources, RemoteDictionaryWithAnotherRootFailsThePage) {
    auto doc = Open(
        {{Page(
              R"(<Canvas>)" + Fill("b") +
              R"(<Canvas><Canvas.Resources><ResourceDictionary Source="/bad.dict"/></Canvas.Resources></Canvas></Canvas>)" +
              Fill("b")),
          {}}},
        {{"/bad.dict", "<Canvas/>"}});
    const Rendered rendered = Render(*doc, 0);
    EXPECT_EQ(rendered.code, kXPSNotResourceDictionary);
    EXPECT_TRUE(rendered.balance) << rendered.balance.message;
    EXPECT_EQ(FillColors(rendered.log).size(), 1u);
}

// A dictionary naming itself, and a ping-pong pair naming each other, resolve to nothing without
// failing the page.
TEST(Resources, DictionariesNamingThemselvesYieldNothing) {
    const std::string selfNamed = R"(<ResourceDictionary Source="/self.dict"/>)";
    auto doc = Open({{Page("<FixedPage.Resources>" + selfNamed + "</FixedPage.Resources>" + Fill("b")), {}}},
                    {{"/self.dict", selfNamed},
                     {"/ping.dict", R"(<ResourceDictionary Source="pong.dict"/>)"},
                     {"/pong.dict", R"(<ResourceDictionary Source="ping.dict"/>)"}});
    const Rendered rendered = Render(*doc, 0);
    EXPECT_EQ(rendered.code, 0);
    EXPECT_EQ(FillColors(rendered.log), (std::vector<std::string>{kBlack}));

    // Loading the cycle directly returns nullptr yet leaves two trees, one per part read.
    XPSLoadedDictionaries loader;
    loader.package = &doc->document.package;
    EXPECT_EQ(LoadRemoteResourceDictionary(loader, "/", "ping.dict"), nullptr);
    EXPECT_EQ(loader.trees.size(), 2u);
}

// /d/ with x.dict and / with d/./x.dict name the same part, so it is parsed once and both results
// share its entries; baseUri is the part's folder, and FreeLoadedDictionaries empties the trees.
TEST(Resources, ADictionaryPartIsReadOncePerPage) {
    auto doc = Open({{Page(""), {}}}, {{"/d/x.dict", Dictionary(Brush("b", "#FF0000"))}});
    XPSLoadedDictionaries loader;
    loader.package = &doc->document.package;
    const auto first = LoadRemoteResourceDictionary(loader, "/d/", "x.dict");
    const auto second = LoadRemoteResourceDictionary(loader, "/", "d/./x.dict");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(loader.trees.size(), 1u);
    EXPECT_EQ(first->entries.at("b"), second->entries.at("b"));
    EXPECT_EQ(first->baseUri, "/d/");
    FreeLoadedDictionaries(loader);
    EXPECT_TRUE(loader.trees.empty());
}

// Lookup walks from canvas to parent and, on a hit, sets base to the baseUri of the scope holding
// the key; a miss leaves base alone.
TEST(Resources, LookupGivesTheBaseOfTheDictionaryThatHeldTheKey) {
    XXMLDocument markup;
    const std::string text = "<r><a/><b/></r>";
    markup.Parse(text.data(), text.size());
    const XXMLElement *a = markup.firstChild->firstChild;
    XPSResourceScope page;
    page.baseUri = "/Remote/";
    page.entries["k"] = a;
    XPSResourceScope canvas;
    canvas.parent = &page;
    canvas.baseUri = "/Pages/";
    canvas.entries["other"] = a->nextSibling;

    std::string_view base = "/Element/";
    EXPECT_EQ(LookupXPSResource(&canvas, "k", &base), a);
    EXPECT_EQ(base, "/Remote/");
    base = "/Element/";
    EXPECT_EQ(LookupXPSResource(&canvas, "missing", &base), nullptr);
    EXPECT_EQ(base, "/Element/");
    // The exact prefix with one space is required, a missing closing brace is still accepted, and
    // a null scope resolves nothing.
    EXPECT_EQ(ResolveStaticResource(&canvas, "{StaticResource other}", nullptr), a->nextSibling);
    EXPECT_EQ(ResolveStaticResource(&canvas, "{StaticResource  other}", nullptr), nullptr);
    EXPECT_EQ(ResolveStaticResource(&canvas, "{StaticResource other", nullptr), a->nextSibling);
    EXPECT_EQ(ResolveStaticResource(&canvas, "{staticResource other}", nullptr), nullptr);
    EXPECT_EQ(ResolveStaticResource(nullptr, "{StaticResource other}", nullptr), nullptr);

    // On a hit the attribute is cleared and slot points at the entry; text that isn't a reference
    // leaves both as they were.
    const char *attribute = "{StaticResource k}";
    const XXMLElement *slot = a->nextSibling;
    ApplyStaticResource(&canvas, attribute, slot);
    EXPECT_EQ(attribute, nullptr);
    EXPECT_EQ(slot, a);
    attribute = "#FF0000";
    ApplyStaticResource(&canvas, attribute, slot);
    EXPECT_STREQ(attribute, "#FF0000");
    EXPECT_EQ(slot, a);
}

// The brush in /Shared/a.dict names gray.icc, found at /Shared/gray.icc beside the dictionary, and
// the canvas dictionary between doesn't hide the page's gray key. The ContextColor values are
// expected as alpha 0.5 and colour 0.25.
TEST(Resources, BrushFromARemoteDictionaryReadsItsProfileBesideTheDictionary) {
    std::ifstream file(XResources::PathForResource("GenericGray", "icc"), std::ios::binary);
    if (!file)
        GTEST_SKIP() << "no gray profile";
    const std::string profile((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    auto doc = Open(
        {{Page(R"(<FixedPage.Resources><ResourceDictionary Source="/Shared/a.dict"/></FixedPage.Resources>)"
               R"(<Canvas><Canvas.Resources>)" +
               Dictionary(Brush("other", "#FF0000")) + "</Canvas.Resources>" + Fill("gray") + "</Canvas>"),
          {}}},
        {{"/Shared/a.dict", Dictionary(Brush("gray", "ContextColor gray.icc 0.5,0.25"))},
         {"/Shared/gray.icc", profile}});
    const Rendered rendered = Render(*doc, 0);
    EXPECT_EQ(rendered.code, 0);
    const Lines inner = Inner(rendered);
    ASSERT_EQ(inner.size(), 5u);
    EXPECT_EQ(
        inner[2],
        "FillPath evenodd=1 ctm=[1 0 0 1 0 0] cs=ICCBased color=[0.25] alpha=0.5 path=M 1 1 L 2 1 L 2 2 Z");
}
