// The options the kit's PDF harnesses share: the output format and the page range.
#pragma once

#include "HarnessArguments.h"
#include "kit/ImageConversion.h"

#include <string_view>

// "--format CODE" and "--range F L" (range type 2) into `options`; false for any other option or a bad
// value.
inline bool ReadFormatOrRangeOption(std::string_view name, HarnessArguments &values,
                                    ImageConversionOptions &options) {
    if (name == "--format")
        return values.Value(options.imageFormat);
    if (name == "--range") {
        options.pageRangeType = 2;
        return values.Value(options.firstPage) && values.Value(options.lastPage);
    }
    return false;
}
