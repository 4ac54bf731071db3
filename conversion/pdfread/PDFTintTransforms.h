// The tint transforms of Separation and DeviceN colour spaces: colourant bytes in, bytes of the alternate
// space out, through the PDF function of the colour-space array.
#pragma once

#include <qpdf/QPDFObjectHandle.hh>

#include <cstdint>
#include <vector>

// Each byte b of `samples` becomes the function's outputs at b / 255, written as the whole-number parts of
// output x 255 (clamped to 0..255), `outputComponents` bytes per entry (missing outputs are 0). False, with
// `samples` as they were, when the array holds no function. Throws the function and calculator codes, and
// kAllocationFailed when the result would exceed the pixel budget.
bool ApplySeparationTintTransform(QPDFObjectHandle array, int32_t outputComponents,
                                  std::vector<uint8_t> &samples);
// The same for DeviceN: each group of n bytes (n the length of the colourant-name array, 1 when absent)
// gives n inputs b / 255.
bool ApplyDeviceNTintTransform(QPDFObjectHandle array, int32_t outputComponents,
                               std::vector<uint8_t> &samples);
