/*
 * Tests the default state of an ImageConversion record and the helpers that manage an
 * ImageConversionContext. Each context is prepared with InitImageConversionContext, then filled
 * through setters or direct field writes, and released with DestroyImageConversionContext. The
 * release step deletes the source file only when it is marked temporary. Other tests cover mapping
 * angles to orientation codes, copying stamp options, and reading the source file's image format.
 */
#include "kit/ImageConversion.h"
#include "ScratchFolder.h"
#include "kit/ImageConversionContext.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

namespace fs = std::filesystem;

namespace {

// A ProgressTarget that never reports cancellation; the tests only use its address as the
// observer.
class CountingTarget final : public ProgressTarget {
public:
    bool IsConversionCancelled() override { return false; }
};

// A no-op progress function whose address the tests compare after it is stored as the progress
// selector.
void ReportPage(ProgressTarget *, int64_t) {}

} // namespace

TEST(ImageConversion, NewRecordsHoldZeroFlagsAndNoObjects) {
    const ImageConversion settings;
    // The OR of the seven flags is 0 only if every flag is 0, so one check covers them all.
    EXPECT_EQ(settings.resizeOutput | settings.addTextWatermark | settings.addImageWatermark |
                  settings.pageRangeGiven | settings.overwriteExisting | settings.returnImage |
                  settings.useMultipleThreads,
              0);
    EXPECT_EQ(settings.rotationAngle, 0);
    EXPECT_EQ(settings.flipFlags, 0);
    EXPECT_EQ(settings.options.resolution, 0);
    EXPECT_EQ(settings.options.imageFormat, 0);
    EXPECT_EQ(settings.options.colorMode, 0);
    EXPECT_EQ(settings.options.quality, 0);
    EXPECT_FALSE(settings.options.password.has_value());
    EXPECT_EQ(settings.options.pageRangeType, 0);
    EXPECT_EQ(settings.options.firstPage, 0);
    EXPECT_EQ(settings.options.lastPage, 0);
    EXPECT_EQ(settings.resizeOptions.unit, 0);
    EXPECT_EQ(settings.resizeOptions.width, 0);
    EXPECT_EQ(settings.watermarkOptions.text, "");
    EXPECT_EQ(settings.watermarkOptions.textOrigin, KitPoint{});
    EXPECT_EQ(settings.watermarkOptions.referenceSize, KitSize{});
    // font, textColor and image are tested as booleans, so each must start out holding no object.
    EXPECT_FALSE(settings.watermarkOptions.font);
    EXPECT_FALSE(settings.watermarkOptions.textColor);
    EXPECT_FALSE(settings.watermarkOptions.image);
    EXPECT_EQ(settings.progressCallback.object, nullptr);
    EXPECT_EQ(settings.progressCallback.selector, nullptr);
    EXPECT_TRUE(settings.sourceURL.empty());
    EXPECT_TRUE(settings.destinationURL.empty());
    EXPECT_TRUE(settings.baseName.empty());
    EXPECT_FALSE(settings.fileAttributes);
    EXPECT_FALSE(settings.resultImage);
}

// The fields are first set to non-default values, so the test only passes if
// InitImageConversionContext overwrites them rather than relying on fresh zeroes.
TEST(ImageConversionContext, InitClearsEveryFieldAndStartsSucceeded) {
    ImageConversionContext context;
    CountingTarget target;
    context.quality = 0.5;
    context.imageFormat = 7;
    context.orientation = 3;
    context.succeeded = 0;
    context.observer = &target;
    context.password = "secret";
    context.encodedData = {1, 2, 3};
    context.stamp.text = "Draft";
    context.addTextStamp = 1;

    InitImageConversionContext(context);

    EXPECT_EQ(context.quality, 0);
    EXPECT_EQ(context.imageFormat, 0);
    EXPECT_EQ(context.orientation, 0);
    // Init sets succeeded to 1, not 0, so a fresh context begins in the success state.
    EXPECT_EQ(context.succeeded, 1);
    EXPECT_EQ(context.observer, nullptr);
    EXPECT_FALSE(context.password.has_value());
    EXPECT_TRUE(context.encodedData.empty());
    EXPECT_TRUE(context.stamp.text.empty());
    EXPECT_EQ(context.addTextStamp, 0);
}

TEST(ImageConversionContext, DestroyDeletesATemporarySourceOnly) {
    const ScratchFolder folder;
    const fs::path kept = folder / "kept.tif";
    const fs::path temporary = folder / "temporary.tif";
    // Each temporary stream writes one byte and is closed at the end of its statement, so both
    // files exist before the context is used.
    std::ofstream(kept) << "x";
    std::ofstream(temporary) << "x";

    ImageConversionContext context;
    InitImageConversionContext(context);
    context.sourceURL = kept;
    context.encodedData = {1, 2};
    // sourceIsTemporary is 0 after Init, so destroying the context keeps the source file but still
    // empties encodedData.
    DestroyImageConversionContext(context);
    EXPECT_TRUE(fs::exists(kept));
    EXPECT_TRUE(context.encodedData.empty());

    // The context is initialised again before reuse, which resets the state left by the previous
    // destroy.
    InitImageConversionContext(context);
    context.sourceURL = temporary;
    context.sourceIsTemporary = 1;
    // With sourceIsTemporary set to 1, destroying the context removes the source file from disk.
    DestroyImageConversionContext(context);
    EXPECT_FALSE(fs::exists(temporary));

    // A temporary source that is already gone is no error.
    DestroyImageConversionContext(context);
}

TEST(ImageConversionContext, SettersFillTheirFields) {
    ImageConversionContext context;
    InitImageConversionContext(context);
    CountingTarget target;

    // One call sets three fields: the image format (10), the output path and the quality (0.7).
    SetOutputOptions(context, 10, "/out/folder", 0.7);
    SetOutputResolution(context, 300, 150);
    SetPassword(context, "pw");
    // The arguments are first page, last page and page range type, in that order, as the checks
    // below show.
    SetPageRange(context, 2, 5, 2);
    // Besides the base name, the two flags become pageRangeGiven and overwriteExisting, each
    // stored as 1.
    SetOutputNaming(context, "Report", true, true);
    // The callback info is split into the observer pointer and the progressSelector function
    // pointer.
    SetProgressObserver(context, ProgressCallbackInfo{&target, ReportPage});
    SetUseMultipleThreads(context, true);
    SetResolutionFromSource(context, true);
    SetColorMode(context, 3);

    EXPECT_EQ(context.imageFormat, 10);
    EXPECT_EQ(context.outputURL, fs::path("/out/folder"));
    EXPECT_EQ(context.quality, 0.7);
    EXPECT_EQ(context.resolutionX, 300);
    EXPECT_EQ(context.resolutionY, 150);
    EXPECT_EQ(context.password, "pw");
    EXPECT_EQ(context.firstPage, 2);
    EXPECT_EQ(context.lastPage, 5);
    EXPECT_EQ(context.pageRangeType, 2);
    EXPECT_EQ(context.baseName, "Report");
    EXPECT_EQ(context.pageRangeGiven, 1);
    EXPECT_EQ(context.overwriteExisting, 1);
    EXPECT_EQ(context.observer, &target);
    EXPECT_EQ(context.progressSelector, &ReportPage);
    EXPECT_EQ(context.useMultipleThreads, 1);
    EXPECT_EQ(context.resolutionFromSource, 1);
    EXPECT_EQ(context.colorMode, 3);

    // The second group overwrites earlier values: quality changes from 0.7 to 0.2, the format from
    // 10 to 4, and the output path is replaced.
    SetQuality(context, 0.2);
    SetReserved(context, 9);
    SetImageFormat(context, 4);
    SetOutputURL(context, "/out/file.jpg");
    SetOrientation(context, 5);
    EXPECT_EQ(context.quality, 0.2);
    EXPECT_EQ(context.reserved, 9);
    EXPECT_EQ(context.imageFormat, 4);
    EXPECT_EQ(context.outputURL, fs::path("/out/file.jpg"));
    EXPECT_EQ(context.orientation, 5);
}

TEST(ImageConversionContext, OrientationFollowsQuarterTurnsOnly) {
    const struct {
        int64_t degrees;
        int32_t orientation;
    } cases[] = {{0, 1},   {360, 1}, {180, 3}, {-180, 3}, {90, 6}, {-270, 6},
                 {270, 8}, {-90, 8}, {45, 7},  {-360, 7}, {450, 7}};
    // Each case starts from a fresh context with orientation preset to 7.
    for (const auto &c : cases) {
        ImageConversionContext context;
        InitImageConversionContext(context);
        // The preset shows which angles leave the field untouched: 45, -360 and 450 keep 7, while
        // 360 gives 1. Only the listed values are recognised, not every multiple of 90.
        context.orientation = 7;
        SetOrientationFromAngle(context, c.degrees);
        EXPECT_EQ(context.orientation, c.orientation) << c.degrees;
    }
}

TEST(ImageConversionContext, StampOptionsCopyOnlyTheirPart) {
    WatermarkOptions options;
    options.text = "Draft";
    options.textOrigin = {10, 20};
    options.referenceSize = {800, 600};
    options.fontSize = 24;
    options.textDrawingMode = 1;
    options.lineWidth = 2;
    options.textAlpha = 0.5;
    options.characterSpacing = 1.5;
    options.rotationAngle = 45;
    options.hasShadow = 1;
    options.shadowBlur = 3;
    options.shadowOffsetX = 4;
    options.shadowOffsetY = -4;
    options.textEndPoint = {100, 20};
    options.imageOrigin = {5, 6};
    options.imageEndPoint = {50, 60};
    options.imageAlpha = 0.25;
    options.imageScale = 2;

    ImageConversionContext text;
    InitImageConversionContext(text);
    // With true, only the text flag and the text fields are copied, together with referenceSize.
    // Image fields such as imageOrigin and imageAlpha stay at their zero values.
    SetStampOptions(text, options, true);
    EXPECT_EQ(text.addTextStamp, 1);
    EXPECT_EQ(text.addImageStamp, 0);
    EXPECT_EQ(text.stamp.text, "Draft");
    EXPECT_EQ(text.stamp.textOrigin, (KitPoint{10, 20}));
    EXPECT_EQ(text.stamp.referenceSize, (KitSize{800, 600}));
    EXPECT_EQ(text.stamp.fontSize, 24);
    EXPECT_EQ(text.stamp.textDrawingMode, 1);
    EXPECT_EQ(text.stamp.lineWidth, 2);
    EXPECT_EQ(text.stamp.textAlpha, 0.5);
    EXPECT_EQ(text.stamp.characterSpacing, 1.5);
    EXPECT_EQ(text.stamp.rotationAngle, 45);
    EXPECT_EQ(text.stamp.hasShadow, 1);
    EXPECT_EQ(text.stamp.shadowBlur, 3);
    EXPECT_EQ(text.stamp.shadowOffsetX, 4);
    EXPECT_EQ(text.stamp.shadowOffsetY, -4);
    EXPECT_EQ(text.stamp.textEndPoint, (KitPoint{100, 20}));
    EXPECT_EQ(text.stamp.imageOrigin, KitPoint{});
    EXPECT_EQ(text.stamp.imageAlpha, 0);

    ImageConversionContext image;
    InitImageConversionContext(image);
    // With false, only the image flag and the image fields are copied. referenceSize is copied in
    // this case too, while the text and fontSize stay empty.
    SetStampOptions(image, options, false);
    EXPECT_EQ(image.addImageStamp, 1);
    EXPECT_EQ(image.addTextStamp, 0);
    EXPECT_EQ(image.stamp.imageOrigin, (KitPoint{5, 6}));
    EXPECT_EQ(image.stamp.imageEndPoint, (KitPoint{50, 60}));
    EXPECT_EQ(image.stamp.imageAlpha, 0.25);
    EXPECT_EQ(image.stamp.imageScale, 2);
    EXPECT_EQ(image.stamp.referenceSize, (KitSize{800, 600}));
    EXPECT_TRUE(image.stamp.text.empty());
    EXPECT_EQ(image.stamp.fontSize, 0);
}

TEST(ImageConversionContext, SourceFormatIsThatOfTheSourceFile) {
    const ScratchFolder folder;
    std::ofstream(folder / "scan.TIF") << "x";
    std::ofstream(folder / "icon.sgi") << "x";
    ImageConversionContext context;
    InitImageConversionContext(context);
    // An empty source path gives 0.
    EXPECT_EQ(SourceImageFormat(context), 0);
    context.sourceURL = folder / "scan.TIF";
    // The upper-case ".TIF" extension still gives format 10, so the extension is matched
    // regardless of case.
    EXPECT_EQ(SourceImageFormat(context), 10);
    // Written but not read: no input format.
    context.sourceURL = folder / "icon.sgi";
    EXPECT_EQ(SourceImageFormat(context), 0);
    context.sourceURL = folder / "gone.png";
    // A missing file gives 0 even though its extension names a known format.
    EXPECT_EQ(SourceImageFormat(context), 0);
}
