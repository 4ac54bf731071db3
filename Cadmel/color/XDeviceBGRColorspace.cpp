#include "color/XDeviceBGRColorspace.h"

#include "color/XDeviceColorSpaces.h"

XDeviceBGRColorspace::XDeviceBGRColorspace() : XColorSpace(kKindDeviceBGR, 3) {
    SetName("DeviceBGR");
}

void XDeviceBGRColorspace::ConvertColor(const double *source, const XColorSpace *target, double *out) const {
    ConvertRGBColor(source[2], source[1], source[0], target, out);
}
