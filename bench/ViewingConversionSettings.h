// The settings of the viewer's conversion for viewing: PDF, JPEG image compression at quality 1,
// resolution 96, all pages.
#pragma once

#include "convert/XPSConvert.h"

inline XPStoPDFConversionSettings ViewingConversionSettings() {
    XPStoPDFConversionSettings settings;
    settings.conversionType = kXPSConvertToPDF;
    settings.pdfImageCompression = 1;
    settings.quality = 1.0;
    settings.resolution = 96.0;
    settings.pageRangeType = kXPSAllPages;
    return settings;
}
