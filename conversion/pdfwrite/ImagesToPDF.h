// Image files to PDF: every image of every file re-encoded through the image pipeline and placed on its
// own page, which takes the image's size or a paper size with margins; one PDF per file or one for all.
#pragma once

#include "kit/ImageConversion.h"
#include "kit/ImageConversionContext.h"
#include "pdfwrite/PDFDocumentAttributes.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

class PDFAssembly;

// Status codes sent to the progress selector of the to-PDF converters.
inline constexpr int64_t kToPDFProgressEntry = 3;
inline constexpr int64_t kToPDFProgressWriting = 6;
inline constexpr int64_t kToPDFProgressWritten = 7;

// One input: the image file and its rotation in degrees (none: the previous entry's stays).
struct ImageToPDFSource {
    std::filesystem::path filePath;
    std::optional<int64_t> angle;
};

struct ImagesToPDFConversionOptions {
    // 1: all images into the one file destinationURL; 0: one PDF per entry in the folder destinationURL.
    uint8_t saveAsSinglePDF = 0;
    // Do not widen a paper page by the free horizontal space.
    uint8_t noHorizontalPadding = 0;
    // Do not heighten a paper page by the free vertical space.
    uint8_t noVerticalPadding = 0;
    // Lossy quality 0 to 1 of the re-encoded image.
    double quality = 0;
    // Image format code of the re-encoded image.
    int32_t imageFormat = 0;
    // 0 keep, 1 RGB, 2 CMYK, 3 gray.
    int32_t colorMode = 0;
    // 0: the page has the image's size; 1: paper page, the image fitted to the printable area; other
    // values: paper page, resolution measured on the image itself.
    int32_t pageSizeMode = 0;
    // Dots per inch the image must not exceed; 0 or less: no cap.
    int64_t maxResolution = 0;
    // Paper size in points.
    uint64_t paperWidth = 0;
    uint64_t paperHeight = 0;
    double leftMargin = 0;
    double rightMargin = 0;
    double topMargin = 0;
    double bottomMargin = 0;
    // 1: paper width and height swapped (landscape).
    int64_t orientation = 0;
    // Scale of the image in per cent when no cap applies.
    int64_t scalePercent = 100;
    std::vector<ImageToPDFSource> sourceList;
    std::filesystem::path destinationURL;
    ProgressCallbackInfo progressCallback;
    PDFDocumentAttributes pdfDocumentAttributes;
};

struct ImagesToPDFContext {
    ImageConversionContext base;
    std::vector<ImageToPDFSource> sourceList;
    ProgressCallbackInfo progress;
    double quality = 0;
    int32_t imageFormat = 0;
    int32_t colorMode = 0;
    int32_t pageSizeMode = 0;
    uint64_t paperWidth = 0;
    uint64_t paperHeight = 0;
    double leftMargin = 0;
    double rightMargin = 0;
    double topMargin = 0;
    double bottomMargin = 0;
    int64_t orientation = 0;
    int64_t scalePercent = 0;
    int64_t maxResolution = 0;
    PDFDocumentAttributes pdfDocumentAttributes;
    // Set when the current entry added a page.
    uint8_t pageAdded = 0;
    PDFAssembly *document = nullptr;
    // Where the next page goes.
    int64_t pageIndex = 0;
    int64_t rotationAngle = 0;
    uint8_t noHorizontalPadding = 0;
    uint8_t noVerticalPadding = 0;
};

// A paper rectangle: origin and size in points.
struct PaperRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};

// False without options; otherwise the result of the single or separate conversion.
bool ConvertImagesToPDF(const ImagesToPDFConversionOptions *options);

// A cleared context with the image format PDF; released with DestroyImagesToPDFContext.
void InitImagesToPDFContext(ImagesToPDFContext &context);
void DestroyImagesToPDFContext(ImagesToPDFContext &context);
void SetImagesToPDFOptions(ImagesToPDFContext &context, const ImagesToPDFConversionOptions &options);
// The same values given singly.
void SetImagesToPDFValues(ImagesToPDFContext &context, const std::vector<ImageToPDFSource> &sourceList,
                          double quality, int32_t imageFormat, int32_t colorMode, int32_t pageSizeMode,
                          uint64_t paperWidth, uint64_t paperHeight, double leftMargin, double rightMargin,
                          double topMargin, double bottomMargin, int64_t orientation, int64_t scalePercent,
                          int64_t maxResolution, uint8_t noHorizontalPadding, uint8_t noVerticalPadding,
                          const PDFDocumentAttributes &pdfDocumentAttributes);
void SetImagesToPDFProgress(ImagesToPDFContext &context, const ProgressCallbackInfo &progress);

bool ConvertImagesToSeparatePDFs(ImagesToPDFContext &context, const std::filesystem::path &destination);
bool ConvertImagesToSinglePDF(ImagesToPDFContext &context, const std::filesystem::path &destination);
// Every image of the file as pages of `document` from `pageIndex` on (advanced past them). An angle in
// -270..270 becomes the rotation (others 0); none keeps the previous one. True when a page was added.
bool AddImageFileToPDF(ImagesToPDFContext &context, const std::filesystem::path &url, PDFAssembly &document,
                       int64_t &pageIndex, std::optional<int64_t> angle);
// Output options, resize options and the image context's colour mode, rotation and fit box for the
// representation about to be encoded.
void PrepareImagePageOptions(ImagesToPDFContext &context, ImageConversionContext &imageContext,
                             ImageResizeOptions &resizeOptions);
// The encoded image as a page at the context's page index, on paper with padding in paper modes.
void AddEncodedImagePage(ImagesToPDFContext &context, const std::vector<uint8_t> &encoded);
// Empty in page-size mode 0; else the paper, swapped for orientation 1.
PaperRect ComputePaperRect(const ImagesToPDFContext &context);
// The paper less the margins.
KitSize PrintableSize(const ImagesToPDFContext &context);

// Sends a status code to the progress selector, when there is one.
void ReportToPDFProgress(const ProgressCallbackInfo &progress, int64_t status);
// Whether the progress target asks to stop.
bool ToPDFConversionCancelled(const ProgressCallbackInfo &progress);
