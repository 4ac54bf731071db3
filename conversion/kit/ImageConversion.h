// The settings records of the kit's image and PDF converters: one ImageConversion, taken by address,
// with its nested options, resize, stamp and progress records.
#pragma once

#include "kit/KitObjects.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

struct ImageConversionOptions {
    // Dots per inch; 0 keeps the source's own resolution when the format is changed.
    int64_t resolution = 0;
    // Read by no converter.
    int32_t reserved = 0;
    // An image format code (ImageFormats.h).
    int32_t imageFormat = 0;
    // 0 the source's colour space, 1 RGB, 2 CMYK, 3 gray.
    int32_t colorMode = 0;
    // Lossy quality, 0 to 1.
    double quality = 0;
    // Unlocks an encrypted input PDF; none when empty.
    std::optional<std::string> password;
    // 0 all pages, 1 the single page firstPage, 2 firstPage to lastPage.
    int32_t pageRangeType = 0;
    // 1-based.
    int64_t firstPage = 0;
    int64_t lastPage = 0;
    // Copy the source image's metadata into the output.
    uint8_t keepMetadata = 0;
};

struct ImageResizeOptions {
    // Scale to the target size; otherwise the fit mode decides without scaling.
    uint8_t resizeBySize = 0;
    // Off: only the physical size (the resolution) changes.
    uint8_t resizeEnabled = 0;
    uint8_t allowEnlarging = 0;
    // Sharpen after scaling.
    uint8_t sharpen = 0;
    // Dots per inch; below 1 the source's resolution stays.
    int64_t resolution = 0;
    // In `unit`; 0 means that side follows the other.
    double width = 0;
    double height = 0;
    // 1 percent, 2 pixels, 3 inches, 4 centimetres, 5 millimetres, 6 points.
    int32_t unit = 0;
    int32_t fitMode = 0;
};

// Text and image stamps. Every position and size refers to the canvas `referenceSize`.
struct WatermarkOptions {
    std::string text;
    KitPoint textOrigin;
    KitSize referenceSize;
    std::shared_ptr<const KitFont> font;
    int64_t fontSize = 0;
    // 0 fills the text; other values stroke it with `lineWidth`.
    int32_t textDrawingMode = 0;
    std::shared_ptr<const KitColor> textColor;
    int64_t lineWidth = 0;
    double textAlpha = 0;
    double characterSpacing = 0;
    // Degrees.
    int64_t rotationAngle = 0;
    int8_t hasShadow = 0;
    std::shared_ptr<const KitColor> shadowColor;
    int64_t shadowBlur = 0;
    int64_t shadowOffsetX = 0;
    int64_t shadowOffsetY = 0;
    KitPoint textEndPoint;
    KitPoint imageOrigin;
    KitPoint imageEndPoint;
    std::shared_ptr<const KitImage> image;
    double imageAlpha = 0;
    double imageScale = 0;
};

// The target of a conversion's progress reports and cancellation polls.
class ProgressTarget {
public:
    virtual ~ProgressTarget() = default;
    // Polled by the converters that can stop early.
    virtual bool IsConversionCancelled() = 0;
};

// Progress and cancellation target. A null object turns cancellation polling off, a null selector the
// progress reports; the selector runs on the main thread with the page number.
struct ProgressCallbackInfo {
    ProgressTarget *object = nullptr;
    void (*selector)(ProgressTarget *object, int64_t pageNumber) = nullptr;
};

struct ImageConversion {
    uint8_t resizeOutput = 0;
    // Draw the text stamp of watermarkOptions.
    uint8_t addTextWatermark = 0;
    // Draw the image stamp of watermarkOptions.
    uint8_t addImageWatermark = 0;
    // The source PDF holds only the chosen range: page numbers in output names and progress reports are
    // shifted by options.firstPage - 1.
    uint8_t pageRangeGiven = 0;
    // Replace existing output files instead of choosing numbered variants of the name.
    uint8_t overwriteExisting = 0;
    // Keep the result in resultImage instead of writing a file.
    uint8_t returnImage = 0;
    // Render PDF pages on a worker queue.
    uint8_t useMultipleThreads = 0;
    // Degrees, multiples of 90, negative allowed.
    int64_t rotationAngle = 0;
    // Bit 0 flips horizontally, bit 1 vertically.
    int32_t flipFlags = 0;
    ImageConversionOptions options;
    ImageResizeOptions resizeOptions;
    WatermarkOptions watermarkOptions;
    ProgressCallbackInfo progressCallback;
    // Input image or PDF file.
    std::filesystem::path sourceURL;
    // Output folder of the PDF-to-images converter; output file of the image converters.
    std::filesystem::path destinationURL;
    // Base of the output file names; empty: the source file name without extension.
    std::string baseName;
    // Given to every written file; none when empty.
    std::shared_ptr<const KitFileAttributes> fileAttributes;
    // Out: the result when returnImage is set.
    std::shared_ptr<KitRasterImage> resultImage;
};
