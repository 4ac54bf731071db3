// Cyan, magenta, yellow, black device colour space; one process-wide instance (GetDeviceCMYK). Converts
// through Little CMS with the registry's default profiles, by formula when they are missing.
#pragma once

#include "color/XColorSpace.h"

class XDeviceCMYKColorspace final : public XColorSpace {
public:
    void ConvertColor(const double *source, const XColorSpace *target, double *out) const override;
    // CMYK+alpha pixels into RGB+alpha (4 bytes each) or Gray+alpha (2 bytes each); other targets
    // are left alone.
    void ConvertPixels(const uint8_t *source, const XColorSpace *target, uint8_t *out,
                       int64_t count) const override;

private:
    friend XColorSpace *GetDeviceCMYK();
    XDeviceCMYKColorspace();
};
