#include "XPSConversionDrivers.h"

int32_t ConvertXPSToText(XPSDocument &) {
    return 0;
}
