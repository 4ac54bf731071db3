// Gray device colour space (one component, 1 is white); one process-wide instance (GetDeviceGray).
#pragma once

#include "color/XColorSpace.h"

class XDeviceGrayColorspace final : public XColorSpace {
public:
    void ConvertColor(const double *source, const XColorSpace *target, double *out) const override;
    // No pixel conversion from this space.
    void ConvertPixels(const uint8_t *, const XColorSpace *, uint8_t *, int64_t) const override {}

private:
    friend XColorSpace *GetDeviceGray();
    XDeviceGrayColorspace();
};
