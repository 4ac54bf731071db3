// Device RGB with the components stored blue first; one process-wide instance (GetDeviceBGR).
#pragma once

#include "color/XColorSpace.h"

class XDeviceBGRColorspace final : public XColorSpace {
public:
    void ConvertColor(const double *source, const XColorSpace *target, double *out) const override;
    // No pixel conversion from this space.
    void ConvertPixels(const uint8_t *, const XColorSpace *, uint8_t *, int64_t) const override {}

private:
    friend XColorSpace *GetDeviceBGR();
    XDeviceBGRColorspace();
};
