/*
 * Table-driven tests for ReadXPSPaint, which combines a colour attribute text with an optional
 * property child element. A SolidColorBrush child replaces the text colour with its own Color, or
 * with none if it has no Color. Its Opacity is held to [0, 1]. Any other element kind is kept as
 * the brush, beside the attribute colour. Present is true exactly when a colour text or a brush
 * remains.
 */
#include "render/XPSRenderInternal.h"

#include "xml/XXMLDocument.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The attribute text and child markup to read, and the colour text, opacity and brush presence
// expected back.
struct PaintCase {
    const char *text;
    std::string markup;
    const char *colorText;
    double colorOpacity;
    bool brush;
};

TEST(XPSPaint, ASolidColorBrushGivesItsColourAndOpacityAndOtherElementsAreBrushes) {
    const PaintCase cases[] = {
        {nullptr, "", nullptr, 1, false},
        {"#FF0000", "", "#FF0000", 1, false},
        {nullptr, "<SolidColorBrush Color='#00FF00' Opacity='0.25'/>", "#00FF00", 0.25, false},
        {"#FF0000", "<SolidColorBrush Color='#00FF00'/>", "#00FF00", 1, false},
        {"#FF0000", "<SolidColorBrush Opacity='0.5'/>", nullptr, 0.5, false},
        {nullptr, "<SolidColorBrush Color='#00FF00' Opacity='7'/>", "#00FF00", 1, false},
        {nullptr, "<SolidColorBrush Color='#00FF00' Opacity='-1'/>", "#00FF00", 0, false},
        {"#FF0000", "<ImageBrush/>", "#FF0000", 1, true},
        {nullptr, "<LinearGradientBrush/>", nullptr, 1, true},
    };
    for (const PaintCase &c : cases) {
        SCOPED_TRACE(std::string(c.text ? c.text : "(none)") + " " + c.markup);
        XXMLDocument document;
        // With no markup nothing is parsed, so no child element is passed.
        if (!c.markup.empty())
            document.Parse(c.markup.c_str(), c.markup.size());
        const XPSPaint paint = ReadXPSPaint(c.text, document.firstChild, "/base/");
        EXPECT_EQ(paint.colorText ? std::string(paint.colorText) : "(none)",
                  c.colorText ? std::string(c.colorText) : "(none)");
        EXPECT_EQ(paint.colorOpacity, c.colorOpacity);
        // The brush must be the parsed element itself, compared by pointer.
        EXPECT_EQ(paint.brush, c.brush ? document.firstChild : nullptr);
        EXPECT_EQ(paint.baseUri, "/base/");
        EXPECT_EQ(paint.Present(), c.colorText || c.brush);
    }
}

} // namespace
