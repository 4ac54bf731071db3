#include "color/XDeviceBGRColorspace.h"

#include "color/XColorFormulas.h"
#include "color/XDeviceColorSpaces.h"

XDeviceBGRColorspace::XDeviceBGRColorspace() : XColorSpace(kKindDeviceBGR, 3) {
    SetName("DeviceBGR");
}

void XDeviceBGRColorspace::ConvertColor(const double *source, const XColorSpace *target, double *out) const {
    const double b = source[0];
    const double g = source[1];
    const double r = source[2];
    switch (DeviceKindForTarget(target)) {
    case kKindDeviceGray:
        out[0] = RGBToGray(r, g, b);
        break;
    case kKindDeviceRGB:
        out[0] = r;
        out[1] = g;
        out[2] = b;
        break;
    case kKindDeviceBGR:
        out[0] = b;
        out[1] = g;
        out[2] = r;
        break;
    case kKindDeviceCMYK:
        RGBToCMYK(r, g, b, out);
        break;
    default:
        WriteZeroColor(target, out);
        break;
    }
}
