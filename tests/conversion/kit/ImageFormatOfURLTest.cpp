#include "kit/ImageFormatOfURL.h"
#include "kit/ImageFormats.h"

#include "FileBytes.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

TEST(ImageFormatOfURL, ExtensionsGiveTheInputFormatsAndNothingElse) {
    ScratchFolder folder;
    const struct {
        const char *name;
        int32_t code;
    } cases[] = {
        {"a.jpg", kImageFormatJPEG},
        {"b.JPEG", kImageFormatJPEG},
        {"c.TiF", kImageFormatTIFF},
        {"d.png", kImageFormatPNG},
        {"e.gif", kImageFormatGIF},
        {"f.jp2", kImageFormatJPEG2000},
        {"g.bmp", kImageFormatBMP},
        {"h.psd", kImageFormatPhotoshop},
        {"i.exr", kImageFormatOpenEXR},
        {"j.tga", kImageFormatTGA},
        {"k.icns", kImageFormatAppleIcon},
        // Written but not read, or not images: no input format.
        {"l.sgi", 0},
        {"m.webp", 0},
        {"n.pdf", 0},
        {"noextension", 0},
        {".png", 0},
    };
    for (const auto &c : cases) {
        WriteFileBytes(folder / c.name, "bytes");
        EXPECT_EQ(GetImageFormatOfURL(folder / c.name), c.code) << c.name;
    }
    EXPECT_EQ(GetTypeIdentifierOfURL(folder / "m.webp"), "org.webmproject.webp");
}

TEST(ImageFormatOfURL, MissingFilesAndFoldersHaveNoFormat) {
    ScratchFolder folder;
    fs::create_directory(folder / "pictures.png");
    EXPECT_EQ(GetImageFormatOfURL(folder / "pictures.png"), 0);
    EXPECT_EQ(GetImageFormatOfURL(folder / "missing.png"), 0);
    EXPECT_EQ(GetImageFormatOfURL(fs::path()), 0);
    EXPECT_EQ(GetTypeIdentifierOfURL(folder / "missing.png"), "");
}
