// Tile brushes (ImageBrush and VisualBrush): the viewbox of the content mapped onto the viewport, drawn
// once or recorded as one cell that the device repeats over the area, mirrored by the flip modes.
#pragma once

#include <cstdint>
#include <string_view>

class XXMLElement;
class XXPSImage;
struct XMatrix;
struct XPSRenderContext;
struct XPSResourceScope;
struct XRect;

// Values of "TileMode".
inline constexpr int32_t kXPSTileNone = 0;
inline constexpr int32_t kXPSTileTile = 1;
inline constexpr int32_t kXPSTileFlipX = 2;
inline constexpr int32_t kXPSTileFlipY = 3;
inline constexpr int32_t kXPSTileFlipXY = 4;

// Elements drawn as visual-brush content on one page, counted over each visual's whole subtree every
// time it is drawn; a visual that would go beyond is not drawn.
inline constexpr int64_t kXPSMaxVisualBrushElements = int64_t(1) << 18;

// What one brush paints: its image, or its visual drawn with names relative to `baseUri`.
struct XPSTileContent {
    std::string_view baseUri;
    const XXMLElement *brush = nullptr;
    XXPSImage *image = nullptr;
    const XXMLElement *visual = nullptr;
    int32_t isImage = 0;
};

// Reads up to four comma-separated numbers x, y, width, height (defaults 0, 0, 1, 1) as the rectangle
// (x, y, x + width, y + height).
void ParseXPSRect(std::string_view text, XRect &rect);

// Paints the content as the brush's "Viewbox", "Viewport", "TileMode", "Transform" and "Opacity" say,
// through the current clip covering `bounds` (output units). A viewbox or viewport narrower or lower
// than 0.01, or not finite, paints nothing; so does an image without pixels or resolution, and a
// mapping that is not finite and invertible. A tiled brush issues a single BeginTile/EndTile pair.
void PaintTileBrush(XPSRenderContext &context, const XPSResourceScope *scope, const XMatrix &ctm,
                    const XRect &bounds, const XPSTileContent &content, int32_t stroke);
