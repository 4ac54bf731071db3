// ImageBrush: the image part named by "ImageSource", decoded and painted through the tile code.
#pragma once

#include "package/XPSPart.h"

#include <cstdint>
#include <memory>
#include <string_view>

class XXMLElement;
struct XMatrix;
struct XPSRenderContext;
struct XPSResourceScope;
struct XRect;

// Thrown when an ImageBrush has no "ImageSource".
inline constexpr int kXPSCodeNoImageSource = -126;
// Thrown when a "{ColorConvertedBitmap" source names no image.
inline constexpr int kXPSCodeBadImageSource = -127;

// The image part of the brush: "ImageSource" resolved against `baseUri`, or for
// "{ColorConvertedBitmap image profile}" the image word (its profile is not applied). Throws
// kXPSCodeNoImageSource, kXPSCodeBadImageSource and the package's codes.
std::unique_ptr<XPSPart> LoadImageBrushPart(XPSRenderContext &context, std::string_view baseUri,
                                            const XXMLElement &brush);

// Paints the brush's image through the current clip. An image that cannot be read or decoded paints
// nothing.
void PaintImageBrush(XPSRenderContext &context, const XPSResourceScope *scope, const XMatrix &ctm,
                     const XRect &bounds, std::string_view baseUri, const XXMLElement &brush, int32_t stroke);
