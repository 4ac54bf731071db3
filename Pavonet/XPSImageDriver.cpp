#include "XPSConversionDrivers.h"

int32_t ExtractXPSImages(XPSDocument &, int32_t) {
    return 0;
}
