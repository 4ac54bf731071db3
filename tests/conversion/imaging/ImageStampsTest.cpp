#include "imaging/ImageStamps.h"
#include "kit/KitColor.h"
#include "kit/KitFont.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

struct PlaceCase {
    const char *name;
    KitPoint origin;
    KitPoint end;
    double canvas;
    KitPoint expected;
};

// The bytes of a white 110 x 110 canvas after `draw` drew on it.
template <typename Draw> std::vector<uint8_t> Canvas(Draw draw) {
    cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 110, 110);
    cairo_t *cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    draw(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    const unsigned char *data = cairo_image_surface_get_data(surface);
    std::vector<uint8_t> bytes(data, data + cairo_image_surface_get_stride(surface) * 110);
    cairo_surface_destroy(surface);
    return bytes;
}

// Pixels darker than middle gray.
int DarkPixels(const std::vector<uint8_t> &argb) {
    int dark = 0;
    for (size_t i = 0; i + 3 < argb.size(); i += 4)
        dark += argb[i + 1] < 128 ? 1 : 0;
    return dark;
}

} // namespace

TEST(PlaceStamp, BoxesKeepToTheirNearestAnchor) {
    const PlaceCase cases[] = {
        {"near edges", {10, 10}, {110, 60}, 1100, {20, 20}},
        {"centred", {225, 250}, {325, 300}, 1100, {450, 500}},
        {"far edges", {440, 490}, {540, 540}, 1100, {1100 - 20 - 200, 1100 - 20 - 100}},
        // Distances to the near edge and to the centre are both 125.
        {"tie", {125, 10}, {175, 60}, 1100, {0, 20}},
    };
    for (const PlaceCase &place : cases) {
        SCOPED_TRACE(place.name);
        const double k = StampScale(place.canvas, place.canvas);
        EXPECT_DOUBLE_EQ(k, 2);
        const KitPoint at = PlaceStamp(place.origin, place.end, place.canvas, place.canvas, 550, 550, k, k);
        EXPECT_DOUBLE_EQ(at.x, place.expected.x);
        EXPECT_DOUBLE_EQ(at.y, place.expected.y);
    }
}

TEST(PlaceStamp, ScaleFollowsTheLargerSideInSinglePrecision) {
    EXPECT_DOUBLE_EQ(StampScale(2000, 1000), static_cast<double>(2000.0f / 550.0f));
    EXPECT_DOUBLE_EQ(StampScale(300, 1100), 2);
}

TEST(DrawContextTextStamp, DrawsTheTextTheContextHolds) {
    // Black text near the lower left corner of a 550 reference, on a 110 canvas (k = 0.2).
    WatermarkOptions stamp;
    stamp.text = "HHHH";
    stamp.referenceSize = {550, 550};
    stamp.textOrigin = {10, 10};
    stamp.textEndPoint = {300, 200};
    stamp.font = std::make_shared<KitFont>(KitFont{"DejaVu Sans"});
    stamp.fontSize = 150;
    stamp.textColor = std::make_shared<KitColor>(KitColor{0, 0, 0, 1});
    stamp.textAlpha = 1;
    ImageConversionContext context;
    InitImageConversionContext(context);
    SetStampOptions(context, stamp, true);

    const std::vector<uint8_t> own =
        Canvas([&](cairo_t *cr) { DrawContextTextStamp(context, cr, 110, 110); });
    EXPECT_GT(DarkPixels(own), 100);
    EXPECT_EQ(own, Canvas([&](cairo_t *cr) { DrawTextStamp(context, cr, stamp, 110, 110); }));
    // The context's copy decides: another text there draws another stamp, none draws nothing.
    context.stamp.text = "I";
    const std::vector<uint8_t> other =
        Canvas([&](cairo_t *cr) { DrawContextTextStamp(context, cr, 110, 110); });
    EXPECT_GT(DarkPixels(other), 0);
    EXPECT_LT(DarkPixels(other), DarkPixels(own));
    context.stamp.text.clear();
    EXPECT_EQ(DarkPixels(Canvas([&](cairo_t *cr) { DrawContextTextStamp(context, cr, 110, 110); })), 0);
}
