// Painted brushes (image, visual, linear and radial gradient) of fills, strokes and opacity masks,
// painted into the clip the element renderer has just pushed.
#pragma once

#include <cstdint>
#include <string_view>

class XXMLElement;
struct XMatrix;
struct XPSRenderContext;
struct XPSResourceScope;
struct XRect;

// Brushes painted one inside another (through visuals and masks) deeper than this are not painted.
inline constexpr int32_t kXPSMaxBrushDepth = 16;

// Brush kinds by element name, as BeginMask takes them: 1 ImageBrush, 2 VisualBrush,
// 3 LinearGradientBrush, 4 RadialGradientBrush; 0 for anything else, SolidColorBrush included.
int32_t XPSBrushKind(const XXMLElement &brush);

// Paints the brush through the current clip under `ctm`, with the opacity in force; relative names in
// the brush resolve against `baseUri`. `stroke` is 1 when the clip is a stroke outline; `bounds` is the
// area to cover in output units. Other element names paint nothing; so does a brush met again while it
// is being painted (a visual that uses its own brush) and one nested deeper than kXPSMaxBrushDepth.
// Every level the brush opens on the device it closes again.
void PaintXPSBrush(XPSRenderContext &context, const XPSResourceScope *scope, const XMatrix &ctm,
                   const XRect &bounds, std::string_view baseUri, const XXMLElement &brush, int32_t stroke);
