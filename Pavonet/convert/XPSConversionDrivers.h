// The drivers that turn an opened document into output (PDF, text, extracted images), the outline export
// and what they share: the page range rule and the progress report.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct XPSDocument;

// The output file could not be created or written.
inline constexpr int kXPSCodeCannotCreateOutput = -201;

// One entry of an exported outline.
struct XPSOutlineExportEntry {
    int32_t pageNumber = 0; // the destination's page
    std::string title;
    double leftPosition = 0;
    double topPosition = 0;
    std::vector<XPSOutlineExportEntry> subOutlines;
};

// The drivers expect the document open, its first page loaded and its settings, resolution, image
// compression and progress record set. Codes thrown while pages are converted stop the conversion and
// the output is completed with what was made.

// Writes the page range into a PDF file at `destinationURL`. 0 when the file is complete (or, for an
// empty range, not made); kXPSCodeCannotCreateOutput when it could not be created or fully written, in
// which case nothing of it is left.
int32_t ConvertXPSToPDF(XPSDocument &document, const std::filesystem::path &destinationURL);

// Writes the page range's text into the settings' destination file, UTF-16 little-endian for conversion
// type 3, else UTF-8, after a byte-order mark. Throws kXPSCodeCannotCreateOutput when the file cannot be
// created.
int32_t ConvertXPSToText(XPSDocument &document);

// Writes the images drawn on the pages of the range into the settings' destination folder: kind 0 JPEG,
// 1 JPEG 2000, 2 PNG, 3 BMP, 4 TIFF.
int32_t ExtractXPSImages(XPSDocument &document, int32_t kind);

// Appends the document's outline to `array` when both exist.
void CopyXPSOutlineToArray(XPSDocument &document, std::vector<XPSOutlineExportEntry> *array);

// The 1-based page range of the document's settings, corrected against the page count, written back
// into the settings. `first` > `last` means no page.
void ApplyXPSPageRange(XPSDocument &document, int64_t &first, int64_t &last);

// Reports page `pageIndex` + 1 through the document's progress record, when it has a callback.
void PostXPSPageProgress(const XPSDocument &document, int64_t pageIndex);
