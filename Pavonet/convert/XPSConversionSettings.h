// What the application asks of one conversion: the output kind, the page range, resolution and image
// encoding, the source and destination files, and the progress record for cancelling and reporting.
#pragma once

#include "document/XProgressInfo.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// conversionType values.
enum XPSConversionType : int32_t {
    kXPSConvertToPDF = 0,
    kXPSConvertToUTF8Text = 2,
    kXPSConvertToUTF16Text = 3,
    kXPSExtractJPEGImages = 4,
    kXPSExtractJPEG2000Images = 5,
    kXPSExtractPNGImages = 6,
    kXPSExtractTIFFImages = 7,
    kXPSExtractBMPImages = 8,
};

// pageRangeType values.
enum XPSPageRangeType : int32_t {
    kXPSAllPages = 0,
    kXPSSinglePage = 1,
    kXPSPageSpan = 2,
};

struct XPStoPDFConversionSettings {
    XProgressInfo *progressInfo = nullptr; // may be null
    int32_t conversionType = kXPSConvertToPDF;
    // Re-encoding of images in PDF output: 1 JPEG, 2 JPEG 2000, 3 PNG, anything else none.
    int32_t pdfImageCompression = 0;
    // 1-based page range asked for; replaced by the range actually used.
    int64_t startPage = 1;
    int64_t endPage = 1;
    int32_t imageExtractorOption = 0;
    int32_t pageRangeType = kXPSAllPages;
    int32_t reserved = 0;
    double quality = 1.0;     // lossy image quality, 0 to 1
    double resolution = 96.0; // output units per inch (96 keeps XPS units)
    std::filesystem::path sourceURL;
    // The output file, or the output folder of extracted images.
    std::filesystem::path destinationURL;
    bool useCoreGraphicsPDF = false;
    // Filled by the conversion: the image parts it left out, each once, because they had more pixels
    // than it decodes (a warning on standard output names each).
    std::vector<std::string> imagesLeftOut;
    // Filled by a conversion whose output could not be made or written: the system's error number that
    // says why (EEXIST when the output is the source); 0 when none is known.
    int outputError = 0;
    // Set by a conversion that stopped because memory could not be had, or a size lay beyond what the
    // engine allocates; it then reports failure.
    bool memoryExhausted = false;
};
