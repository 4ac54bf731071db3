// The brush kind of an opacity mask, as BeginMask passes it to the device.
#pragma once

#include "draw/XDrawingContext.h"

#include <cstdint>

enum class XMaskKind : int32_t {
    SolidColor = XDrawingContext::kMaskSolidColor,
    Image = XDrawingContext::kMaskImage,
    Visual = XDrawingContext::kMaskVisual,
    LinearGradient = XDrawingContext::kMaskLinearGradient,
    RadialGradient = XDrawingContext::kMaskRadialGradient,
};
