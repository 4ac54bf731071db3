#include "raster/XGlyphPlacement.h"

#include "font/XText.h"

#include <gtest/gtest.h>

TEST(XGlyphPlacement, OriginIsTheWholePixelAndTheRestFifthsOfAPixel) {
    struct Case {
        double x, y;
        XMatrix ctm;
        int32_t originX, originY;
        double offsetX, offsetY;
    };
    const Case cases[] = {
        {10.37, 4, XMatrix(), 10, 4, 0.2, 0},
        {3.99, 7.5, XMatrix(), 3, 7, 0.8, 0.4},
        {-0.3, -2, XMatrix(), -1, -2, 0.6, 0},
        // The ctm applies after the item's position: 2 x 5.25 + 0.2 = 10.7.
        {5.25, 1, XMatrix(2, 0, 0, 2, 0.2, 0), 10, 2, 0.6, 0},
    };
    XText run(nullptr, XMatrix(12, 0, 0, 12, 99, 99), XMatrix(), 12, false);
    for (const Case &c : cases) {
        const XTextItem item{c.x, c.y, 3, 'a'};
        const XGlyphPlacement placement = PlaceGlyph(run, item, c.ctm);
        EXPECT_EQ(placement.x, c.originX) << c.x;
        EXPECT_EQ(placement.y, c.originY) << c.y;
        EXPECT_DOUBLE_EQ(placement.matrix.e, c.offsetX) << c.x;
        EXPECT_DOUBLE_EQ(placement.matrix.f, c.offsetY) << c.y;
        // The glyph's own scale goes through the ctm; only the translation differs.
        EXPECT_DOUBLE_EQ(placement.matrix.a, 12 * c.ctm.a);
        EXPECT_DOUBLE_EQ(placement.deviceMatrix.e, c.x * c.ctm.a + c.ctm.e);
    }
}

TEST(XGlyphPlacement, NonFinitePositionsGiveNoOffset) {
    XText run(nullptr, XMatrix(), XMatrix(), 1, false);
    const XTextItem item{std::numeric_limits<double>::quiet_NaN(), 1e300, 3, 'a'};
    const XGlyphPlacement placement = PlaceGlyph(run, item, XMatrix());
    EXPECT_EQ(placement.matrix.e, 0);
    EXPECT_EQ(placement.matrix.f, 0);
}
