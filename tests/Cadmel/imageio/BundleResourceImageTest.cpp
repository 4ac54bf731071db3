/*
 * Tests CreateCGImageFromBundleResource against a scratch resource folder named through the
 * FOLIVO_RESOURCES variable. Into it go a PNG, a two-frame GIF made by ImageMagick, a PNG with no
 * extension, and a file that is only a PNG signature and junk. Readable names must give the size,
 * RGB model and first pixel of their first image; the rest must give nothing.
 */
#include "imageio/BundleResourceImage.h"
#include "PNGBytes.h"
#include "ScopedEnvironment.h"
#include "ScratchFolder.h"
#include "ShellCommand.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

TEST(BundleResourceImage, IsTheFirstImageOfTheResourceOrNothing) {
    ScratchFolder resources;
    ScopedEnvironment folder("FOLIVO_RESOURCES", resources.Path().c_str());
    std::ofstream(resources.File("Badge.png"), std::ios::binary)
        << MakeColorPNG(4, 3, [](uint32_t x, uint32_t) { return x < 2 ? 0xFF0000u : 0x0000FFu; });
    // Two frames: a red 3 x 2 one, then a blue 5 x 4 one.
    ASSERT_EQ(RunCommandWithStatus("convert -size 3x2 xc:red -size 5x4 xc:blue '" +
                                   resources.File("Frames.gif") + "'")
                  .exitCode,
              0);
    std::ofstream(resources.File("Broken.png"), std::ios::binary) << "\x89PNG\r\n\x1a\n not really";
    std::ofstream(resources.File("Plain"), std::ios::binary)
        << MakeColorPNG(1, 1, [](uint32_t, uint32_t) { return 0x00FF00u; });

    struct Case {
        const char *name;
        int width, height;
        std::vector<uint8_t> firstPixel;
    };
    // Frames.gif must give its first, red 3 x 2 frame, and Plain must be read by its content
    // despite having no extension.
    const Case found[] = {
        {"Badge.png", 4, 3, {255, 0, 0}}, {"Frames.gif", 3, 2, {255, 0, 0}}, {"Plain", 1, 1, {0, 255, 0}}};
    for (const Case &c : found) {
        const std::optional<DecodedFileImage> image = CreateCGImageFromBundleResource(c.name);
        ASSERT_TRUE(image) << c.name;
        EXPECT_EQ(image->width, c.width) << c.name;
        EXPECT_EQ(image->height, c.height) << c.name;
        ASSERT_EQ(image->model, ImageColorModel::RGB) << c.name;
        EXPECT_EQ(std::vector<uint8_t>(image->samples.begin(), image->samples.begin() + 3), c.firstPixel)
            << c.name;
    }
    // A signature with junk, a missing file, a name not in the folder, a path leading out of it
    // and an empty name must all give an empty optional.
    for (const char *name : {"Broken.png", "Missing.png", "Badge.jpg", "../Badge.png", ""})
        EXPECT_FALSE(CreateCGImageFromBundleResource(name)) << name;
}
