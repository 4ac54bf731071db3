#include "color/XDeviceGrayColorspace.h"

#include "color/XDeviceColorSpaces.h"

XDeviceGrayColorspace::XDeviceGrayColorspace() : XColorSpace(kKindDeviceGray, 1) {
    SetName("DeviceGray");
}

void XDeviceGrayColorspace::ConvertColor(const double *source, const XColorSpace *target, double *out) const {
    const double g = source[0];
    switch (DeviceKindForTarget(target)) {
    case kKindDeviceGray:
        out[0] = g;
        break;
    case kKindDeviceRGB:
    case kKindDeviceBGR:
        out[0] = g;
        out[1] = g;
        out[2] = g;
        break;
    case kKindDeviceCMYK:
        out[0] = 0;
        out[1] = 0;
        out[2] = 0;
        out[3] = 1 - g;
        break;
    default:
        WriteZeroColor(target, out);
        break;
    }
}
