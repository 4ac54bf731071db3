#include "color/XDeviceRGBColorspace.h"

#include "color/XColorFormulas.h"
#include "color/XDeviceColorSpaces.h"

XDeviceRGBColorspace::XDeviceRGBColorspace() : XColorSpace(kKindDeviceRGB, 3) {
    SetName("DeviceRGB");
}

void XDeviceRGBColorspace::ConvertColor(const double *source, const XColorSpace *target, double *out) const {
    const double r = source[0];
    const double g = source[1];
    const double b = source[2];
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
