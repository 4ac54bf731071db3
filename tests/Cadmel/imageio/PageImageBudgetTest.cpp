/*
 * Checks that PageImageBudget keeps the default pixel count for every type. It caps the longest
 * side at the format's own limit, or keeps the default side for formats without one and for types
 * no encoder handles. The budget taken from an encoder must match the one taken from its type.
 */
#include "imageio/PageImageBudget.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

TEST(PageImageBudget, AFormatKeepsThePixelCountAndCapsTheSideAtWhatItHolds) {
    const XPageImageBudget standard;
    const struct {
        std::string type;
        int64_t maxSide;
    } cases[] = {
        {"public.jpeg", 65500},
        {"com.microsoft.ico", 256},
        {"com.adobe.photoshop-image", 30000},
        {"com.truevision.tga-image", 65535},
        // A format that holds any side, or a type no encoder writes: the default budget.
        {"public.tiff", standard.maxSide},
        {"public.unknown", standard.maxSide},
        {"", standard.maxSide},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        const XPageImageBudget budget = PageImageBudget(c.type);
        EXPECT_EQ(budget.maxSide, c.maxSide);
        EXPECT_EQ(budget.maxPixels, standard.maxPixels);
        // Only types that ImageEncoder::ForType knows get compared with their encoder. For those,
        // the side cap may not exceed the largest side the encoder writes.
        if (const std::unique_ptr<ImageEncoder> encoder = ImageEncoder::ForType(c.type)) {
            const XPageImageBudget fromEncoder = PageImageBudget(*encoder);
            EXPECT_EQ(fromEncoder.maxSide, budget.maxSide);
            EXPECT_EQ(fromEncoder.maxPixels, budget.maxPixels);
            EXPECT_LE(budget.maxSide, encoder->MaximumSide());
        }
    }
}

} // namespace
