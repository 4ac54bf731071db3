// The text of a PDF's pages written into text documents: plain text, RTF, an RTFD folder, DOC (made from
// the RTF by a headless LibreOffice child), DOCX or ODT; one file per page or one for the whole range. Pages
// without text are skipped.
#pragma once

#include "kit/ImageConversion.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

// Thrown by ConvertPDFToTextDocuments when the PDF cannot be opened.
inline constexpr int kPDFTextSourceUnreadable = 301;

enum PDFTextOutputFormat : uint32_t {
    kPDFTextUTF8 = 1,
    kPDFTextUTF16 = 2,
    kPDFTextRTF = 3,
    kPDFTextRTFD = 4,
    kPDFTextDOC = 5,
    kPDFTextDOCX = 6,
    kPDFTextODT = 7,
};

struct PDFToTextConversionOptions {
    std::filesystem::path sourceURL;
    // Output folder.
    std::filesystem::path destinationURL;
    // Base of the output names; empty: the PDF's file name without extension.
    std::string baseName;
    std::string fileExtension;
    std::string password;
    uint32_t outputFormat = kPDFTextUTF8;
    uint64_t onePerPage = 0;
    // 1-based page range.
    int64_t firstPage = 0;
    int64_t lastPage = 0;
    // 1: the single page firstPage; 2: firstPage to lastPage; other values: every page.
    uint32_t pageRangeType = 0;
    ProgressCallbackInfo progressCallback;
};

class KitPDFDocument;

// The options and the opened document of one conversion.
struct PDFTextConversion {
    const PDFToTextConversionOptions &options;
    std::shared_ptr<KitPDFDocument> document;
};

// True when at least one page's text was written. Throws kPDFTextSourceUnreadable (as an XException) when
// the PDF cannot be opened. A wrong password leaves the pages without text: false.
bool ConvertPDFToTextDocuments(const PDFToTextConversionOptions &options);
// Opens the source into the conversion, trying the password on a locked document; throws
// kPDFTextSourceUnreadable when there is no document.
void OpenPDFForText(PDFTextConversion &conversion);
// The page loop: names, ranges, progress and cancellation.
bool ExtractPDFText(PDFTextConversion &conversion);
// Writes UTF-8 text in the given format to `url`, replacing it only when complete. False when the format
// cannot be written or the write fails; nothing is left behind then.
bool WritePageText(const std::string &text, const std::filesystem::path &url, uint32_t outputFormat);
// Whether page text counts as text: at least 20 characters, or something besides white space, line ends
// and object replacement characters.
bool PageTextHasText(const std::string &text);
