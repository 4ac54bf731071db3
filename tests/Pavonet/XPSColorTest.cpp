#include "XPSColor.h"
#include "RenderFixtures.h"
#include "XPSRenderContext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string Describe(const XPSColor &color) {
    std::string text = std::string(color.space->GetName() ? color.space->GetName() : "ICCBased") + " " +
                       XRecordingDrawingContext::FormatNumber(color.alpha);
    for (double v : color.Components())
        text += " " + XRecordingDrawingContext::FormatNumber(v);
    return text;
}

} // namespace

TEST(Colors, TextsGiveAlphaAndComponentsHeldToTheUnitRange) {
    const std::pair<const char *, std::string> cases[] = {
        {"#80FF0000", "DeviceRGB 0.502 1 0 0"},
        {"#FF0000", "DeviceRGB 1 1 0 0"},
        {"#ff80", "DeviceRGB 1 1 0.502 0"},
        {"#GG0000", "DeviceRGB 1 0 0 0"},
        {"sc#0.5,1,0,0", "DeviceRGB 0.5 1 0 0"},
        {"sc#1,0,0", "DeviceRGB 1 1 0 0"},
        {"sc# 1, 0.5,0", "DeviceRGB 1 1 0.5 0"},
        {"sc#1 ,0.5,0", "DeviceRGB 1 1 0 0"},
        {"sc#2,-1,0.5", "DeviceRGB 1 1 0 0.5"},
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

TEST(Colors, SetColourTakesTheOpacityInForce) {
    XPSRenderContext context;
    context.opacityStack = {1.0, 0.5};
    context.opacityDepth = 1;
    XPSColor color = ParseXPSColor(context, "/", "#800000FF");
    SetXPSColor(context, color);
    EXPECT_EQ(XRecordingDrawingContext::FormatNumber(context.colorAlpha), "0.251");
    EXPECT_EQ(XPSColorValues(context).size(), 3u);
    EXPECT_EQ(XPSColorValues(context)[2], 1);
}
