// The clip of a Canvas, Path or Glyphs element: its "Clip" geometry pushed onto the device.
#pragma once

class XXMLElement;
struct XMatrix;
struct XPSRenderContext;
struct XPSResourceScope;

// With a clip text (abbreviated syntax) or else a clip element (a PathGeometry), opens a clip level with
// that geometry under `ctm` and returns true; the caller closes it with PopClip. A geometry that cannot
// be read clips everything away. Without either nothing happens.
bool PushXPSClip(XPSRenderContext &context, const XPSResourceScope *scope, const XMatrix &ctm,
                 const char *clipText, const XXMLElement *clipElement);
