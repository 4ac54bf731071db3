// The working record of one run of a kit converter: made on the entry point's stack, filled from the
// caller's ImageConversion, destroyed before the entry returns; with its setters and small accessors.
#pragma once

#include "kit/ImageConversion.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct ImageConversionContext;

// Receives the encoded bytes of every image that was encoded; while set, no file is written.
using EncodedDataHandler = void (*)(const std::vector<uint8_t> &data, void *userData);
// Called before each further representation of a source so the caller can refill the resize options.
using ResizeOptionsHandler = void (*)(ImageConversionContext &context, ImageResizeOptions &resizeOptions,
                                      void *userData);

struct ImageConversionContext {
    // Lossy quality 0 to 1.
    double quality = 0;
    // Written only by SetReserved; read by nothing.
    int32_t reserved = 0;
    // Output format code; 0 means the source's format, which replaces it when first needed.
    int32_t imageFormat = 0;
    // EXIF orientation 1 to 8 written into the output; 0 writes none.
    int32_t orientation = 0;
    int32_t colorMode = 0;
    // Dots per inch of the output.
    double resolutionX = 0;
    double resolutionY = 0;
    // When above 0, both resolutions become this value after drawing.
    double fixedResolution = 0;
    // A box in points the image must fit at its output resolution.
    double fitBoxWidth = 0;
    double fitBoxHeight = 0;
    int64_t firstPage = 0;
    int64_t lastPage = 0;
    int32_t pageRangeType = 0;
    std::shared_ptr<KitImage> sourceImage;
    std::filesystem::path sourceURL;
    // The destination folder or file, later the file being written.
    std::filesystem::path outputURL;
    std::shared_ptr<KitImageRep> currentRepresentation;
    std::vector<std::shared_ptr<KitImageRep>> representations;
    std::shared_ptr<KitPDFImageRep> pdfImageRep;
    std::optional<std::string> password;
    std::string baseName;
    uint8_t pageRangeGiven = 0;
    uint8_t overwriteExisting = 0;
    // Set when the caller asked for resolution 0.
    uint8_t resolutionFromSource = 0;
    ProgressTarget *observer = nullptr;
    void (*progressSelector)(ProgressTarget *object, int64_t pageNumber) = nullptr;
    uint8_t addTextStamp = 0;
    uint8_t keepMetadata = 0;
    // Keep the encoded bytes in encodedData instead of writing a file.
    uint8_t keepEncodedData = 0;
    uint8_t addImageStamp = 0;
    // Delete sourceURL when the context is destroyed.
    uint8_t sourceIsTemporary = 0;
    uint8_t returnImage = 0;
    uint8_t useMultipleThreads = 0;
    // True at the start; the first page or image that fails clears it.
    uint8_t succeeded = 1;
    int64_t rotationAngle = 0;
    int32_t flipFlags = 0;
    WatermarkOptions stamp;
    std::vector<uint8_t> encodedData;
    std::shared_ptr<const KitFileAttributes> fileAttributes;
    std::shared_ptr<KitRasterImage> resultImage;
    EncodedDataHandler encodedDataHandler = nullptr;
    ResizeOptionsHandler resizeOptionsHandler = nullptr;
    void *encodedDataUserData = nullptr;
    void *resizeOptionsUserData = nullptr;
    std::shared_ptr<KitPDFDocument> pdfDocument;
};

// Every field zero or empty, succeeded true.
void InitImageConversionContext(ImageConversionContext &context);
// Releases the source image, PDF document, encoded data and result image; deletes the file at sourceURL
// when sourceIsTemporary is set (errors ignored).
void DestroyImageConversionContext(ImageConversionContext &context);

void SetOutputOptions(ImageConversionContext &context, int32_t format, const std::filesystem::path &outputURL,
                      double quality);
void SetOutputResolution(ImageConversionContext &context, double x, double y);
void SetPassword(ImageConversionContext &context, std::optional<std::string> password);
void SetPageRange(ImageConversionContext &context, int64_t firstPage, int64_t lastPage,
                  int32_t pageRangeType);
void SetOutputNaming(ImageConversionContext &context, std::string_view baseName, bool pageRangeGiven,
                     bool overwriteExisting);
void SetProgressObserver(ImageConversionContext &context, const ProgressCallbackInfo &progress);
void SetUseMultipleThreads(ImageConversionContext &context, bool useMultipleThreads);
void SetResolutionFromSource(ImageConversionContext &context, bool resolutionFromSource);
void SetColorMode(ImageConversionContext &context, int32_t colorMode);
void SetQuality(ImageConversionContext &context, double quality);
void SetReserved(ImageConversionContext &context, int32_t reserved);
void SetImageFormat(ImageConversionContext &context, int32_t imageFormat);
void SetOutputURL(ImageConversionContext &context, const std::filesystem::path &outputURL);
void SetOrientation(ImageConversionContext &context, int32_t orientation);
// 0 or 360 gives orientation 1, 180 or -180 gives 3, 90 or -270 gives 6, 270 or -90 gives 8; any other
// angle leaves the orientation as it is.
void SetOrientationFromAngle(ImageConversionContext &context, int64_t degrees);
// Copies the text part of the stamp settings and sets addTextStamp, or (textPart false) the image part
// with the reference size and sets addImageStamp.
void SetStampOptions(ImageConversionContext &context, const WatermarkOptions &options, bool textPart);

// The pages `first` to `last` of the context's range type in a document of `count` pages (last < first for
// none): type 2 from firstPage (1 when outside the document) to lastPage (at least 1, also in the
// context; at most `count`); type 1 the page firstPage (1 when outside); otherwise every page.
void ResolvePageRange(ImageConversionContext &context, int64_t count, int64_t &first, int64_t &last);

// The format code of the source file (GetImageFormatOfURL of sourceURL); 0 when it has none.
int32_t SourceImageFormat(const ImageConversionContext &context);
// The file extension of the output format.
std::string GetOutputFileExtension(const ImageConversionContext &context);
// The output type identifier of the context's imageFormat.
std::string CopyFormatUTI(const ImageConversionContext &context);
