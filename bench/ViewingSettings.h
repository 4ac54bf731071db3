// The settings of the conversion for viewing, which the XPS harnesses start from: PDF, JPEG image
// compression at quality 1, resolution 96, all pages.
#pragma once

#include "convert/XPSConvert.h"

inline XPStoPDFConversionSettings ViewingSettings() {
    XPStoPDFConversionSettings settings;
    settings.conversionType = kXPSConvertToPDF;
    settings.pdfImageCompression = 1;
    settings.quality = 1.0;
    settings.resolution = 96.0;
    settings.pageRangeType = kXPSAllPages;
    return settings;
}
