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

// Brush kinds by element name, as BeginMask takes them: 1 ImageBrush, 2 VisualBrush,
// 3 LinearGradientBrush, 4 RadialGradientBrush; 0 for anything else, SolidColorBrush included.
int32_t XPSBrushKind(const XXMLElement &brush);

// Paints the brush through the current clip under `ctm`, with the opacity in force; relative names in
// the brush resolve against `baseUri`. `stroke` is 1 when the clip is a stroke outline. Every level the
// brush opens on the device it closes again.
//
// Brushes of every kind paint nothing yet; the image, visual and gradient painters go here.
void PaintXPSBrush(XPSRenderContext &context, const XPSResourceScope *scope, const XMatrix &ctm,
                   const XRect &bounds, std::string_view baseUri, const XXMLElement &brush, int32_t stroke);
