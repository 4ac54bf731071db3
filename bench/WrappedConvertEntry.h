// The engine's conversion entry as a harness sees it when the link wraps it (--wrap, see CMakeLists.txt): the
// harness defines FOLIVO_WRAPPED_CONVERT_ENTRY to watch the viewer's calls and converts through
// RealConvertXPSFile.
#pragma once

#include "convert/XPSConvert.h"

#include <vector>

#define FOLIVO_WRAPPED_CONVERT_ENTRY                                                                         \
    __wrap__Z14ConvertXPSFileP26XPStoPDFConversionSettingsPSt6vectorI21XPSOutlineExportEntrySaIS2_EE
#define FOLIVO_REAL_CONVERT_ENTRY                                                                            \
    __real__Z14ConvertXPSFileP26XPStoPDFConversionSettingsPSt6vectorI21XPSOutlineExportEntrySaIS2_EE

extern "C" bool FOLIVO_REAL_CONVERT_ENTRY(XPStoPDFConversionSettings *settings,
                                          std::vector<XPSOutlineExportEntry> *outline);
extern "C" bool FOLIVO_WRAPPED_CONVERT_ENTRY(XPStoPDFConversionSettings *settings,
                                             std::vector<XPSOutlineExportEntry> *outline);

inline bool RealConvertXPSFile(XPStoPDFConversionSettings *settings,
                               std::vector<XPSOutlineExportEntry> *outline) {
    return FOLIVO_REAL_CONVERT_ENTRY(settings, outline);
}
