/*
 * Checks the image-format tables through their public lookups. Each numeric format code should map
 * to a type identifier, to metadata, bitmap-writing and alpha flags, to a bitmap file type and to
 * a file extension, and type identifiers should map back to codes. The extension tests read a
 * property list from the folder named by the FOLIVO_RESOURCES variable. They point that variable
 * at a scratch folder and write the list there, and ScopedEnvironment keeps the setting only for
 * the test's scope. Each conversion context is set up by InitImageConversionContext before its
 * format code is changed.
 */
#include "kit/ImageFormats.h"
#include "FileBytes.h"
#include "ScopedEnvironment.h"
#include "ScratchFolder.h"
#include "kit/ImageConversionContext.h"
#include "resource/ImageExtensionResource.h"

#include <gtest/gtest.h>

#include <string>

// Several codes share one identifier: 0, 4, 25 and -1 all give public.jpeg, and 10, 13, 23 and 24
// all give public.tiff. So the mapping is not one-to-one, and the reverse lookup tested next
// cannot give back every code.
TEST(ImageFormats, OutputTypeIdentifiersFollowTheCodeTable) {
    const struct {
        int32_t code;
        const char *type;
    } cases[] = {
        {0, "public.jpeg"},
        {1, "com.adobe.photoshop-image"},
        {2, "com.compuserve.gif"},
        {3, "public.jpeg-2000"},
        {4, "public.jpeg"},
        {5, "com.ilm.openexr-image"},
        {6, "com.apple.icns"},
        {7, "public.png"},
        {8, "com.adobe.pdf"},
        {9, "com.truevision.tga-image"},
        {10, "public.tiff"},
        {11, "com.microsoft.bmp"},
        {12, "com.sgi.sgi-image"},
        {13, "public.tiff"},
        {14, "com.apple.pict"},
        {15, "com.adobe.illustrator.ai-image"},
        {16, "com.apple.macpaint-image"},
        {17, "com.apple.quicktime-image"},
        {18, "com.microsoft.ico"},
        {19, "public.xbitmap-image"},
        {20, "com.kodak.flashpix.image"},
        {21, "public.fax"},
        {22, "public.camera-raw-image"},
        {23, "public.tiff"},
        {24, "public.tiff"},
        {25, "public.jpeg"},
        {-1, "public.jpeg"},
    };
    for (const auto &c : cases) {
        // Each case gets a fresh context, initialised before imageFormat is set, so only the
        // format code differs between cases.
        ImageConversionContext context;
        InitImageConversionContext(context);
        context.imageFormat = c.code;
        EXPECT_EQ(CopyFormatUTI(context), c.type) << c.code;
    }
}

// With the second argument true, every identifier from com.sgi.sgi-image down gives 0, while the
// first ten keep their codes. Matching is exact: public.JPEG and the empty string give 0, and so
// does com.adobe.pdf, although code 8 produces it. The value 0 for an unrecognised identifier is
// also the code that CopyFormatUTI maps to public.jpeg.
TEST(ImageFormats, TypeIdentifiersAreRecognisedWithAndWithoutInputOnly) {
    const struct {
        const char *type;
        int32_t code;
        int32_t inputOnlyCode;
    } cases[] = {
        {"public.jpeg", 4, 4},
        {"public.tiff", 10, 10},
        {"public.png", 7, 7},
        {"com.compuserve.gif", 2, 2},
        {"public.jpeg-2000", 3, 3},
        {"com.microsoft.bmp", 11, 11},
        {"com.adobe.photoshop-image", 1, 1},
        {"com.ilm.openexr-image", 5, 5},
        {"com.truevision.tga-image", 9, 9},
        {"com.apple.icns", 6, 6},
        {"com.sgi.sgi-image", 12, 0},
        {"public.camera-raw-image", 22, 0},
        {"com.apple.pict", 14, 0},
        {"com.apple.macpaint-image", 16, 0},
        {"public.xbitmap-image", 19, 0},
        {"com.apple.quicktime-image", 17, 0},
        {"public.fax", 21, 0},
        {"com.kodak.flashpix.image", 20, 0},
        {"com.adobe.illustrator.ai-image", 15, 0},
        {"com.microsoft.ico", 18, 0},
        {"com.adobe.pdf", 0, 0},
        {"public.JPEG", 0, 0},
        {"", 0, 0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(GetImageFormatForUTI(c.type, false), c.code) << c.type;
        EXPECT_EQ(GetImageFormatForUTI(c.type, true), c.inputOnlyCode) << c.type;
    }
}

// The sweep runs from -1 to 25, so the values just outside each table are checked too, and -1 and
// 25 must give false for all three flags. The flags differ per code: for example, code 2 is
// writable and keeps alpha, while code 1 only supports metadata.
TEST(ImageFormats, ConstantTablesAnswerInsideTheirRangesOnly) {
    for (int32_t code = -1; code <= 25; ++code) {
        const bool metadata = code == 1 || code == 2 || code == 4 || code == 7 || code == 10 || code == 13;
        const bool writable =
            code == 2 || code == 3 || code == 4 || code == 7 || code == 10 || code == 11 || code == 13;
        const bool alpha = code == 2 || code == 3 || code == 7 || code == 10;
        EXPECT_EQ(ImageFormatSupportsMetadata(code), metadata) << code;
        EXPECT_EQ(ImageFormatIsBitmapWritable(code), writable) << code;
        EXPECT_EQ(ImageFormatKeepsAlpha(code), alpha) << code;
    }
}

// Codes 13 and 23 share TIFF with code 10. Any code not listed, including 99, which lies far
// outside the table, falls back to JPEG.
TEST(ImageFormats, BitmapFileTypeFallsBackToJPEG) {
    EXPECT_EQ(GetBitmapFileType(2), BitmapFileType::GIF);
    EXPECT_EQ(GetBitmapFileType(3), BitmapFileType::JPEG2000);
    EXPECT_EQ(GetBitmapFileType(7), BitmapFileType::PNG);
    EXPECT_EQ(GetBitmapFileType(10), BitmapFileType::TIFF);
    EXPECT_EQ(GetBitmapFileType(13), BitmapFileType::TIFF);
    EXPECT_EQ(GetBitmapFileType(23), BitmapFileType::TIFF);
    EXPECT_EQ(GetBitmapFileType(11), BitmapFileType::BMP);
    for (int32_t code : {0, 1, 4, 5, 8, 24, 99})
        EXPECT_EQ(GetBitmapFileType(code), BitmapFileType::JPEG) << code;
}

// Codes 10, 13 and 23 share the tiff extension, and code 24 has its own.
TEST(ImageExtensionResource, BundledListGivesAnExtensionForEveryCode) {
    const struct {
        int32_t code;
        const char *extension;
    } cases[] = {{3, "jp2"},  {4, "jpg"},   {7, "png"},   {8, "pdf"},  {10, "tiff"},
                 {11, "bmp"}, {13, "tiff"}, {23, "tiff"}, {24, "webp"}};
    for (const auto &c : cases)
        EXPECT_EQ(GetImageFileExtension(c.code), c.extension) << c.code;
    // Every code from 1 to 24 must have some extension, while 25 and -1, one step outside that
    // range, give an empty string.
    for (int32_t code = 1; code <= 24; ++code)
        EXPECT_FALSE(GetImageFileExtension(code).empty()) << code;
    EXPECT_EQ(GetImageFileExtension(25), "");
    EXPECT_EQ(GetImageFileExtension(-1), "");

    // GetOutputFileExtension takes the code from the context, so a context set to 7 gives png, the
    // same as GetImageFileExtension(7).
    ImageConversionContext context;
    InitImageConversionContext(context);
    context.imageFormat = 7;
    EXPECT_EQ(GetOutputFileExtension(context), "png");
}

TEST(ImageExtensionResource, PropertyListIsReadBackByIndex) {
    ScratchFolder resources;
    const ScopedEnvironment variable("FOLIVO_RESOURCES", resources.Path().c_str());
    // The list holds, in order, an empty string, a plain string, an integer and a two-byte UTF-8
    // character inside a string. Only string entries count: index 2 (the integer) and index 4
    // (past the end) give an empty optional. Index 3 comes back byte for byte.
    WriteFileBytes(resources / "ImageExtension.plist",
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                   "<plist version=\"1.0\"><array>"
                   "<string></string><string>one</string><integer>2</integer>"
                   "<string>dr\xC3\xA9i</string></array></plist>\n");
    EXPECT_EQ(ImageExtensionAt(0), "");
    EXPECT_EQ(ImageExtensionAt(1), "one");
    EXPECT_EQ(ImageExtensionAt(2), std::nullopt);
    EXPECT_EQ(ImageExtensionAt(3), "dr\xC3\xA9i");
    EXPECT_EQ(ImageExtensionAt(4), std::nullopt);
    // GetImageFileExtension turns the empty optional for the integer entry into an empty string.
    EXPECT_EQ(GetImageFileExtension(2), "");
}

TEST(ImageExtensionResource, MissingOrDamagedListGivesNoExtension) {
    ScratchFolder resources;
    const ScopedEnvironment variable("FOLIVO_RESOURCES", resources.Path().c_str());
    // With no list in the folder at all, both lookups give nothing.
    EXPECT_EQ(ImageExtensionAt(4), std::nullopt);
    EXPECT_EQ(GetImageFileExtension(4), "");

    // The four texts are empty text, an array that is never closed, a dictionary instead of an
    // array, and plain text. Each is rejected as a whole: index 0 gives no value even for the
    // unclosed array, which does hold "jpg" at that position.
    const char *damaged[] = {
        "",
        "<plist version=\"1.0\"><array><string>jpg</string>",
        "<plist version=\"1.0\"><dict><key>4</key><string>jpg</string></dict></plist>",
        "not a property list at all",
    };
    for (const char *text : damaged) {
        // Every case overwrites the same file, so each lookup sees only the current text.
        WriteFileBytes(resources / "ImageExtension.plist", text);
        EXPECT_EQ(ImageExtensionAt(0), std::nullopt) << text;
        EXPECT_EQ(GetImageFileExtension(0), "") << text;
    }
}
