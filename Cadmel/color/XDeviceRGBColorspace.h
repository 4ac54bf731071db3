// Red, green, blue device colour space; one process-wide instance (GetDeviceRGB).
#pragma once

#include "color/XColorSpace.h"

class XDeviceRGBColorspace final : public XColorSpace {
public:
    void ConvertColor(const double *source, const XColorSpace *target, double *out) const override;
    // No pixel conversion from this space.
    void ConvertPixels(const uint8_t *, const XColorSpace *, uint8_t *, int64_t) const override {}

private:
    friend XColorSpace *GetDeviceRGB();
    XDeviceRGBColorspace();
};
