/*
 * Tests ParseXPSColor, which turns XPS colour text into an XPSColor of space, alpha and
 * components, and SetXPSColor, which loads a colour into the render context. Describe flattens a
 * colour into one string so that each case is a single comparison. The cases cover hex and sc#
 * texts, the sRGB curve applied to scRGB, ContextColor profiles read from the package, and the
 * opacity taken from the context's stack.
 */
#include "render/XPSColor.h"
#include "RenderFixtures.h"
#include "render/XPSRenderContext.h"

#include <gtest/gtest.h>

#include "resource/XResources.h"

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::string Describe(const XPSColor &color) {
    // A space whose GetName returns null is printed as "ICCBased", which is how profile-based
    // spaces appear in the expected strings.
    std::string text = std::string(color.space->GetName() ? color.space->GetName() : "ICCBased") + " " +
                       XRecordingDrawingContext::FormatNumber(color.alpha);
    for (double v : color.Components())
        text += " " + XRecordingDrawingContext::FormatNumber(v);
    return text;
}

} // namespace

TEST(Colors, TextsGiveAlphaAndComponentsHeldToTheUnitRange) {
    // Texts that cannot be read (bad hex digits, colour names, empty text, a ContextColor with no
    // profile) give opaque black; sc# values are held to 0..1 and the colour channels go through
    // the sRGB curve, so 0.5 becomes 0.735.
    const std::pair<const char *, std::string> cases[] = {
        {"#80FF0000", "DeviceRGB 0.502 1 0 0"},
        {"#FF0000", "DeviceRGB 1 1 0 0"},
        {"#ff80", "DeviceRGB 1 1 0.502 0"},
        {"#GG0000", "DeviceRGB 1 0 0 0"},
        {"sc#0.5,1,0,0", "DeviceRGB 0.5 1 0 0"},
        {"sc#1,0,0", "DeviceRGB 1 1 0 0"},
        {"sc# 1, 0.5,0", "DeviceRGB 1 1 0.735 0"},
        {"sc#1 ,0.5,0", "DeviceRGB 1 1 0 0"},
        {"sc#2,-1,0.5", "DeviceRGB 1 1 0 0.735"},
        {"sc#1,0,0,0,0", "DeviceRGB 1 0 0 0"},
        {"sc#nan,inf,1", "DeviceRGB 1 0 0 0"},
        {"Red", "DeviceRGB 1 0 0 0"},
        {"", "DeviceRGB 1 0 0 0"},
        {"ContextColor nospace", "DeviceRGB 1 0 0 0"},
    };
    XPSRenderContext context;
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(Describe(ParseXPSColor(context, "/", text)), expected) << text;
}

TEST(Colors, ScRGBComponentsArePutOnTheSRGBCurve) {
    // Linear light against the sRGB values of the standard's transfer function.
    const std::pair<const char *, double> cases[] = {
        {"0", 0},
        {"0.001", 0.01292},
        {"0.0031308", 0.04045},
        {"0.18", 0.461356},
        {"0.214041", 0.5},
        {"0.5", 0.735357},
        {"1", 1},
        {"1.5", 1},
        {"-0.25", 0},
        {"1e-300", 1.292e-299},
    };
    // Each value goes into red and blue with green 0 and alpha 0.25, showing that alpha stays
    // linear while the channels take the curve; 1.5 is held at 1, -0.25 at 0, and 1e-300 stays on
    // the linear segment (times 12.92).
    XPSRenderContext context;
    for (const auto &[linear, srgb] : cases) {
        const std::string text = std::string("sc#0.25,") + linear + ",0," + linear;
        const XPSColor color = ParseXPSColor(context, "/", text.c_str());
        EXPECT_DOUBLE_EQ(color.alpha, 0.25) << text;
        EXPECT_NEAR(color.components[0], srgb, 1e-5) << text;
        EXPECT_EQ(color.components[1], 0) << text;
        EXPECT_NEAR(color.components[2], srgb, 1e-5) << text;
    }
}

TEST(Colors, ContextColorTakesAlphaAndTheProfilesComponents) {
    std::ifstream file(XResources::PathForResource("USWebCoatedSWOP", "icc"), std::ios::binary);
    // The test skips when the CMYK profile resource cannot be opened; otherwise the profile is
    // stored as a part beside the page so that the relative and absolute names resolve through
    // context.package.
    if (!file)
        GTEST_SKIP() << "no CMYK profile";
    const std::string profile((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    auto doc =
        RenderFixtures::Open({{RenderFixtures::Page(""), {}}}, {{"/Documents/1/Pages/cmyk.icc", profile}});
    XPSRenderContext context;
    context.package = &doc->document.package;
    // The first number is alpha and the rest are the profile's four components; an unreadable
    // value reads as 0, a missing one becomes 0, and values past the four are dropped.
    const std::pair<const char *, std::string> cases[] = {
        {"ContextColor cmyk.icc 1,0.2,0.3,0.4,0.5", "ICCBased 1 0.2 0.3 0.4 0.5"},
        {"ContextColor cmyk.icc 0.5, 0.2,x,0.4", "ICCBased 0.5 0.2 0 0.4 0"},
        {"ContextColor /Documents/1/Pages/cmyk.icc 1,0,0,0,1,0.7,0.7", "ICCBased 1 0 0 0 1"},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(Describe(ParseXPSColor(context, "/Documents/1/Pages/", text)), expected) << text;
    // Only the first 1023 characters are read: here the name has no space after it.
    const std::string longName = "ContextColor " + std::string(1010, 'x') + " 1,0.5";
    EXPECT_EQ(Describe(ParseXPSColor(context, "/", longName.c_str())), "DeviceRGB 1 0 0 0");
    // CMYK all zero is unprinted paper, so each converted RGB channel comes out near 1.
    const XPSColor color = ParseXPSColor(context, "/Documents/1/Pages/", "ContextColor cmyk.icc 1,0,0,0,0");
    double rgb[3];
    XPSColorToRGB(color, rgb);
    EXPECT_GT(rgb[0], 0.9);
    EXPECT_GT(rgb[1], 0.9);
    EXPECT_GT(rgb[2], 0.9);
}

TEST(Colors, SetColourTakesTheOpacityInForce) {
    XPSRenderContext context;
    // The stack entry at depth 1 (0.5) times the colour's 0x80/255 gives 0.251, while the
    // components stay the three RGB values with blue at 1.
    context.opacityStack = {1.0, 0.5};
    context.opacityDepth = 1;
    XPSColor color = ParseXPSColor(context, "/", "#800000FF");
    SetXPSColor(context, color);
    EXPECT_EQ(XRecordingDrawingContext::FormatNumber(context.colorAlpha), "0.251");
    EXPECT_EQ(XPSColorValues(context).size(), 3u);
    EXPECT_EQ(XPSColorValues(context)[2], 1);
}
