// Text and image stamps drawn on the output canvas of the image pipeline. Positions and sizes are given on
// a reference canvas and mapped onto the output, anchored to the nearest edge or the centre.
#pragma once

#include "kit/ImageConversionContext.h"
#include "kit/KitObjects.h"

#include <cairo.h>

// Reference pixels that the larger side of the output counts as one stamp unit.
inline constexpr double kStampReferenceSide = 550;

// max(width, height) / 550 in single precision.
double StampScale(double canvasWidth, double canvasHeight);
// The output position (lower left, y up from the bottom edge) of a stamp box from `origin` to `endPoint`
// on the reference canvas: kept at its scaled distance from the nearest edge, or at its scaled offset
// from the centre with its size scaled by `scaleX` and `scaleY`; 0 in a direction where two anchors tie.
KitPoint PlaceStamp(KitPoint origin, KitPoint endPoint, double canvasWidth, double canvasHeight,
                    double referenceWidth, double referenceHeight, double scaleX, double scaleY);
// The context's image stamp with its alpha and scale; nothing without an image. `cr` draws on the
// canvas in pixels, y down.
void DrawImageStamp(const ImageConversionContext &context, cairo_t *cr, double canvasWidth,
                    double canvasHeight);
// The text of `stamp` in its font (fontconfig's nearest match of the name), size, fill or stroke, colour,
// alpha, spacing, rotation and shadow.
void DrawTextStamp(const ImageConversionContext &context, cairo_t *cr, const WatermarkOptions &stamp,
                   double canvasWidth, double canvasHeight);
// DrawTextStamp of the context's own copy of the stamp settings.
void DrawContextTextStamp(const ImageConversionContext &context, cairo_t *cr, double canvasWidth,
                          double canvasHeight);
