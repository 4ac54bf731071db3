/*
 * Tests two ways of finding a file's image format. GetImageFormatOfURL goes by the file name's
 * extension, and it only returns a code for formats that can be read. GetImageFormatOfImageSource
 * goes by the first bytes of the file, and it also returns codes for formats that are only
 * written. Both functions give 0 for folders, missing files, an empty path and content they do not
 * recognise.
 */
#include "kit/ImageFormatOfURL.h"
#include "kit/ImageFormats.h"

#include "FileBytes.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

namespace fs = std::filesystem;

// Extensions are matched regardless of case ("b.JPEG", "c.TiF"). A name that is only ".png" counts
// as having no extension and gives 0.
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
        // The file is written so that it exists; its content "bytes" plays no part, because only
        // the name decides here.
        WriteFileBytes(folder / c.name, "bytes");
        EXPECT_EQ(GetImageFormatOfURL(folder / c.name), c.code) << c.name;
    }
    // The type identifier is still reported for webp even though that format has no code.
    EXPECT_EQ(GetTypeIdentifierOfURL(folder / "m.webp"), "org.webmproject.webp");
}

// A folder with an image extension, a missing file and an empty path all give format 0. A missing
// file also gives an empty type identifier.
TEST(ImageFormatOfURL, MissingFilesAndFoldersHaveNoFormat) {
    ScratchFolder folder;
    fs::create_directory(folder / "pictures.png");
    EXPECT_EQ(GetImageFormatOfURL(folder / "pictures.png"), 0);
    EXPECT_EQ(GetImageFormatOfURL(folder / "missing.png"), 0);
    EXPECT_EQ(GetImageFormatOfURL(fs::path()), 0);
    EXPECT_EQ(GetTypeIdentifierOfURL(folder / "missing.png"), "");
}

TEST(ImageFormatOfURL, AnImageSourceTellsEveryFormatByItsFirstBytes) {
    ScratchFolder folder;
    // The length 18 is given explicitly so the embedded zero bytes are kept in the string.
    const std::string tga("\0\0\2\0\0\0\0\0\0\0\0\0\1\0\1\0\x18\0", 18);
    const struct {
        const char *name;
        std::string bytes;
        int32_t code;
    } cases[] = {
        // The signature decides, not the name.
        {"photo.png", "\xFF\xD8\xFF\xE0", kImageFormatJPEG},
        {"picture.jpg", "\x89PNG\r\n\x1A\n", kImageFormatPNG},
        {"scan", std::string("II*\0", 4), kImageFormatTIFF},
        {"a.gif", "GIF89a", kImageFormatGIF},
        {"a.bmp", "BM", kImageFormatBMP},
        {"a.psd", "8BPS", kImageFormatPhotoshop},
        {"a.exr", "\x76\x2F\x31\x01", kImageFormatOpenEXR},
        {"a.icns", "icns", kImageFormatAppleIcon},
        {"a.jp2", "\xFF\x4F\xFF\x51", kImageFormatJPEG2000},
        {"a.tga", tga, kImageFormatTGA},
        // Formats that are written but not read count too.
        {"image.png", "\x01\xDA\x01\x01", kImageFormatSGI},
        {"favicon.bin", std::string("\0\0\1\0", 4), kImageFormatWindowsIcon},
        // Kinds without a code, and no image at all.
        {"a.webp", std::string("RIFF\0\0\0\0WEBP", 12), 0},
        {"a.jxr", "II\xBC\x01", 0},
        {"notes.png", "plain text", 0},
        {"empty.png", "", 0},
    };
    // Each file is written with the case's bytes, and the result is checked against the code, so
    // the content decides, not the extension.
    for (const auto &c : cases) {
        WriteFileBytes(folder / c.name, c.bytes);
        EXPECT_EQ(GetImageFormatOfImageSource(folder / c.name), c.code) << c.name;
    }
    // By name alone the SGI file named .png would be PNG.
    EXPECT_EQ(GetImageFormatOfURL(folder / "image.png"), kImageFormatPNG);
    fs::create_directory(folder / "folder.png");
    EXPECT_EQ(GetImageFormatOfImageSource(folder / "folder.png"), 0);
    EXPECT_EQ(GetImageFormatOfImageSource(folder / "missing.png"), 0);
    EXPECT_EQ(GetImageFormatOfImageSource(fs::path()), 0);
    // A named pipe is not a regular file, and reading its format must give 0 like a folder or a
    // missing path.
    ASSERT_EQ(::mkfifo((folder / "pipe.png").c_str(), 0600), 0);
    EXPECT_EQ(GetImageFormatOfImageSource(folder / "pipe.png"), 0);
}
