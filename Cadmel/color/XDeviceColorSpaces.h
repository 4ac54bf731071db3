// The four device colour spaces: process-wide objects made on first use, compared by identity, never
// destroyed.
#pragma once

#include <cstdint>

class XColorSpace;

XColorSpace *GetDeviceRGB();
XColorSpace *GetDeviceBGR();
XColorSpace *GetDeviceCMYK();
XColorSpace *GetDeviceGray();

// The device space a conversion writes for `target`, as a kind: the device space itself; for any other
// space the one with its component count (1 gray, 3 RGB, 4 CMYK); kKindBase when there is none.
int32_t DeviceKindForTarget(const XColorSpace *target);

// Writes zero for every component of `target`: the result for targets without a device equivalent.
void WriteZeroColor(const XColorSpace *target, double *out);

// Writes the colour red `r`, green `g`, blue `b` in `target`'s device space (as DeviceKindForTarget
// chooses it); zero for every component when there is none.
void ConvertRGBColor(double r, double g, double b, const XColorSpace *target, double *out);
