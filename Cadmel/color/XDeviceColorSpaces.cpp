#include "color/XDeviceColorSpaces.h"

#include "color/XColorFormulas.h"
#include "color/XDeviceBGRColorspace.h"
#include "color/XDeviceCMYKColorspace.h"
#include "color/XDeviceGrayColorspace.h"
#include "color/XDeviceRGBColorspace.h"

// Each singleton is owned by the process for its whole life; holders only ever add and drop references.
XColorSpace *GetDeviceRGB() {
    static XColorSpace *const space = new XDeviceRGBColorspace;
    return space;
}

XColorSpace *GetDeviceBGR() {
    static XColorSpace *const space = new XDeviceBGRColorspace;
    return space;
}

XColorSpace *GetDeviceCMYK() {
    static XColorSpace *const space = new XDeviceCMYKColorspace;
    return space;
}

XColorSpace *GetDeviceGray() {
    static XColorSpace *const space = new XDeviceGrayColorspace;
    return space;
}

int32_t DeviceKindForTarget(const XColorSpace *target) {
    if (!target)
        return XColorSpace::kKindBase;
    if (target == GetDeviceRGB())
        return XColorSpace::kKindDeviceRGB;
    if (target == GetDeviceBGR())
        return XColorSpace::kKindDeviceBGR;
    if (target == GetDeviceCMYK())
        return XColorSpace::kKindDeviceCMYK;
    if (target == GetDeviceGray())
        return XColorSpace::kKindDeviceGray;
    switch (target->m_NComponents) {
    case 1:
        return XColorSpace::kKindDeviceGray;
    case 3:
        return XColorSpace::kKindDeviceRGB;
    case 4:
        return XColorSpace::kKindDeviceCMYK;
    default:
        return XColorSpace::kKindBase;
    }
}

void WriteZeroColor(const XColorSpace *target, double *out) {
    if (!target)
        return;
    for (int32_t i = 0; i < target->m_NComponents; ++i)
        out[i] = 0;
}

void ConvertRGBColor(double r, double g, double b, const XColorSpace *target, double *out) {
    switch (DeviceKindForTarget(target)) {
    case XColorSpace::kKindDeviceGray:
        out[0] = RGBToGray(r, g, b);
        break;
    case XColorSpace::kKindDeviceRGB:
        out[0] = r;
        out[1] = g;
        out[2] = b;
        break;
    case XColorSpace::kKindDeviceBGR:
        out[0] = b;
        out[1] = g;
        out[2] = r;
        break;
    case XColorSpace::kKindDeviceCMYK:
        RGBToCMYK(r, g, b, out);
        break;
    default:
        WriteZeroColor(target, out);
        break;
    }
}
