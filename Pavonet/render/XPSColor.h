// Solid colours: the colour texts of fills, strokes, masks and gradient stops read into a colour space
// with alpha and components, and the colour set for the next fill or stroke with the opacity in force.
#pragma once

#include "color/XColorSpace.h"

#include <array>
#include <memory>
#include <span>
#include <string_view>

struct XPSRenderContext;

struct XPSColor {
    static constexpr size_t kMaxComponents = 8;

    struct Releaser {
        void operator()(XColorSpace *space) const { space->Release(); }
    };

    // DeviceRGB, or the ICC-based space made for this colour and released with it.
    const XColorSpace *space = nullptr;
    std::unique_ptr<XColorSpace, Releaser> ownedSpace;
    // 0 to 1.
    double alpha = 1;
    // One per component of the space, 0 to 1.
    std::array<double, kMaxComponents> components{};

    std::span<const double> Components() const { return {components.data(), size_t(space->m_NComponents)}; }
};

// Reads "#RRGGBB", "#AARRGGBB", "sc#R,G,B", "sc#A,R,G,B" and "ContextColor profile A,C1,...,Cn" (the
// profile part resolved against `baseUri`); any other text is opaque black in DeviceRGB. Values are held
// to 0..1; the linear scRGB components of "sc#" are put on the sRGB curve. A ContextColor whose profile has
// more than kMaxComponents components is black. Throws the package's codes when the profile part cannot be
// read.
XPSColor ParseXPSColor(XPSRenderContext &context, std::string_view baseUri, const char *text);

// The colour's components in DeviceRGB, each 0 to 1.
void XPSColorToRGB(const XPSColor &color, double rgb[3]);

// Makes `color` the context's colour, its alpha multiplied by the opacity in force.
void SetXPSColor(XPSRenderContext &context, const XPSColor &color);

// The components of the context's colour, one per component of its space.
std::span<const double> XPSColorValues(const XPSRenderContext &context);
