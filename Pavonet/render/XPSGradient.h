// Gradient brushes: the stop list read from markup and normalised to offsets 0 to 1, and the linear and
// radial shades handed to the device.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

class XXMLElement;
struct XMatrix;
struct XPSRenderContext;
struct XPSResourceScope;
struct XRect;

// One stop, its colour in DeviceRGB; every value 0 to 1 once normalised.
struct XPSGradientStop {
    double offset = 0;
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;
};

// Room for the stops of one gradient: those read from markup and two added by normalisation.
inline constexpr int32_t kXPSGradientStopCapacity = 256;

// Reads the "GradientStop" elements from `firstStop` on (following siblings; other elements and stops
// lacking "Offset" or "Color" are skipped) into `stops`, at most stops.size() - 2 of them, then
// normalises them: sorted by offset (stops sharing an offset keep their order), those beyond the first
// below 0 and the first above 1 dropped, ends outside 0..1 replaced by the colour interpolated at 0 or 1,
// and copies of the end stops added so that the list runs from exactly 0 to exactly 1. Without any
// stop the list is opaque black at 0 and opaque white at 1. Returns the stop count (at least 2). Throws
// what ParseXPSColor throws. `stops` holds at least 2 entries.
int32_t ParseGradientStops(XPSRenderContext &context, std::string_view baseUri, const XXMLElement *firstStop,
                           std::span<XPSGradientStop> stops);

// Paints a LinearGradientBrush (`radial` 0) or RadialGradientBrush (`radial` 1) through the current
// clip with the brush's opacity; `stroke` goes to FillShade. A brush without a stops element, or whose
// matrix or geometry is not finite and invertible, paints nothing.
void PaintGradientBrush(XPSRenderContext &context, const XPSResourceScope *scope, const XMatrix &ctm,
                        const XRect &bounds, std::string_view baseUri, const XXMLElement &brush,
                        int32_t radial, int32_t stroke);
