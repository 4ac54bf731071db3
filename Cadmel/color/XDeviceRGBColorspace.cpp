#include "color/XDeviceRGBColorspace.h"

#include "color/XDeviceColorSpaces.h"

XDeviceRGBColorspace::XDeviceRGBColorspace() : XColorSpace(kKindDeviceRGB, 3) {
    SetName("DeviceRGB");
}

void XDeviceRGBColorspace::ConvertColor(const double *source, const XColorSpace *target, double *out) const {
    ConvertRGBColor(source[0], source[1], source[2], target, out);
}
