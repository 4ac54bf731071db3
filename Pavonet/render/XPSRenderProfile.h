// How the element renderer addresses its device where devices differ: the page-description devices (PDF,
// text, image extraction, recording) or the raster device, which keeps no graphics-state stack of its own.
#pragma once

struct XPSRenderProfile {
    // Every Path, Glyphs and Canvas brackets its drawing with SaveState and RestoreState.
    bool stateBrackets = true;
    // PushXPSOpacity draws the painted mask of every element kind (a Path does not draw its own, clipped
    // to its geometry), and the mask ends with PopClip instead of PopMask.
    bool masksEndWithPopClip = false;
    // Tile brushes draw images at their physical size and each copy clipped to the viewbox; above a brush
    // scale of kExplicitTileScale the cells are drawn one by one instead of through BeginTile.
    bool explicitTileCells = false;
    // Gradients hand over only a colour table; "Repeat" and "Reflect" are expanded into several shades
    // without extension, and radial gradients take the current opacity.
    bool expandedGradients = false;
    // Glyph runs carry the text matrix scale(em, -em) (sideways: scale(-em, em) then a rotation of +90).
    bool flippedGlyphMatrix = false;
    // JPEG XR images are decoded; otherwise they paint nothing.
    bool decodesJPEGXR = true;
    // The page renderer clips to the page rectangle.
    bool pageClip = true;

    static constexpr double kExplicitTileScale = 50;

    static XPSRenderProfile Vector() { return {}; }
    static XPSRenderProfile Raster() {
        XPSRenderProfile profile;
        profile.stateBrackets = false;
        profile.masksEndWithPopClip = true;
        profile.explicitTileCells = true;
        profile.expandedGradients = true;
        profile.flippedGlyphMatrix = true;
        profile.decodesJPEGXR = false;
        profile.pageClip = false;
        return profile;
    }
};
