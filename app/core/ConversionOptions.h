// The option values of one conversion, read from the option panel when the user confirms it.
#pragma once

#include "convert/XPSConversionSettings.h"
#include "kit/ImageFormats.h"

#include <cstdint>
#include <filesystem>

enum class ConversionCommand { View, SaveAsPDF, ConvertAsImages, ConvertToText, ExtractImages };

struct ConversionOptions {
    ConversionCommand command = ConversionCommand::View;
    std::filesystem::path folder; // the chosen destination folder
    int32_t pageRangeType = kXPSAllPages;
    int64_t startPage = 1;
    int64_t endPage = 1;
    int32_t pdfCompressionTag = 0; // 1 JPEG, 2 JPEG 2000, 3 PNG, other values none
    int32_t pdfQualityTag = 100;   // percent
    int32_t imageFormat = kImageFormatJPEG;
    int64_t resolution = 150;
    double imageQuality = 0.8; // the quality slider, 0 to 1
    bool perFileFolder = false;
    int32_t textType = kXPSConvertToUTF8Text;
};
