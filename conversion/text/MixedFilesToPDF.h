// Files of four kinds to PDF: images (placed on pages like the images-to-PDF converter), text documents,
// PDF files (copied page by page, unlocked and turned) and web pages (printed by HTMLToPDF); one PDF per
// file or one for all with an outline entry per file. Web pages load on the main thread while the caller
// waits, so a list with web pages must be converted off the main thread, on a QThread (TextToPDF.h).
#pragma once

#include "TextToPDF.h"
#include "kit/ImageConversion.h"
#include "pdfwrite/PDFDocumentAttributes.h"

#include <QTextCharFormat>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

enum MixedFileType : int64_t {
    kMixedFileImage = 1,
    kMixedFileTextDocument = 2,
    kMixedFilePDF = 3,
    kMixedFileWebPage = 4,
};

// One input; other file types are skipped.
struct MixedFileSource {
    int64_t fileType = 0;
    std::filesystem::path filePath;
    // Degrees, for images and PDF files.
    std::optional<int64_t> angle;
    // Unlocks an encrypted PDF file.
    std::string password;
};

struct MixedFilesToPDFConversionOptions {
    std::vector<MixedFileSource> sourceURLs;
    // Folder (separate mode) or file (single mode).
    std::filesystem::path destinationURL;
    ProgressCallbackInfo progressCallback;
    uint8_t saveAsSinglePDF = 0;
    uint8_t applyTextAttributesToRichText = 0;
    // Single mode: one outline entry per input.
    uint8_t addOutlineEntries = 0;
    // Paper size in points (for images truncated to whole points).
    double customPageWidth = 0;
    double customPageHeight = 0;
    double leftMargin = 0;
    double rightMargin = 0;
    double topMargin = 0;
    double bottomMargin = 0;
    // 1 landscape.
    uint64_t orientation = 0;
    double imageQuality = 0;
    int32_t imageFormat = 0;
    int32_t colorMode = 0;
    int32_t pageSizeMode = 0;
    int64_t maxResolution = 0;
    int64_t scalePercent = 100;
    uint8_t noHorizontalPadding = 0;
    uint8_t noVerticalPadding = 0;
    PDFDocumentAttributes pdfDocumentAttributes;
    // Text attributes for text documents (font, colour and so on).
    QTextCharFormat textAttributes;
    // Per text document or web page.
    std::chrono::milliseconds loadTimeout = kDocumentLoadTimeout;
};

// False without options, sources or destination; else the single or separate conversion's result.
bool ConvertMixedFilesToPDF(const MixedFilesToPDFConversionOptions *options);
// The result of the last entry; false when cancelled.
bool ConvertMixedFilesToSeparatePDFs(const MixedFilesToPDFConversionOptions &options);
// The result of writing the combined file; false when cancelled or without pages.
bool ConvertMixedFilesToSinglePDF(const MixedFilesToPDFConversionOptions &options);
// Whether a file is a web page, by its type identifier or its name extension.
bool IsWebFile(const std::filesystem::path &url);
