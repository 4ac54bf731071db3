/*
 * Turns XPS colour text into an XPSColor and hands it to the render context. ParseXPSColor picks
 * the form by prefix: "sc#" values converted from linear light to the sRGB curve, "#" hex bytes
 * taken as they are, "ContextColor " an ICC profile part with alpha and components, and anything
 * else opaque black; each value is then held to 0..1. SetXPSColor copies the components into the
 * context and scales alpha by the current opacity, and XPSColorValues reads them back with the
 * space's component count.
 */
#include "render/XPSRenderInternal.h"

#include "XAssert.h"
#include "color/XDeviceColorSpaces.h"
#include "color/XICCBasedColorspace.h"
#include "package/XPSPackage.h"
#include "package/XPSPackageInternal.h"
#include "render/XPSRenderContext.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr std::string_view kContextColor = "ContextColor ";
// Longest ContextColor text read; the rest is ignored.
constexpr size_t kMaxContextColorLength = 1023;

// NaN becomes 0.
double Clamp01(double v) {
    return v > 0 ? (v < 1 ? v : 1.0) : 0.0;
}

XPSColor Black() {
    XPSColor color;
    color.space = GetDeviceRGB();
    return color;
}

// Reads "%lf,%lf,..." as scanf would: numbers after optional white space, each separator exactly a
// comma; stops at the first mismatch, keeping the values read so far.
void ReadScanList(std::string_view text, std::span<double *const> values) {
    const char *p = text.data();
    const char *end = p + text.size();
    for (size_t i = 0; i < values.size(); ++i) {
        if (i > 0) {
            if (p == end || *p != ',')
                return;
            ++p;
        }
        while (p < end && IsXPSSpace(*p))
            ++p;
        double value = 0;
        const char *after = ReadXPSNumber(p, end, value);
        // No number at this position: stop with the earlier values kept, as scanf stops at its
        // first failed conversion.
        if (after == p)
            return;
        *values[i] = value;
        p = after;
    }
}

// One scRGB component (linear light) on the sRGB curve, held to 0..1.
double LinearToSRGB(double v) {
    v = Clamp01(v);
    // For example 0.5 becomes 1.055 * 0.5^(1/2.4) - 0.055 ≈ 0.735; values up to 0.0031308 lie on
    // the linear segment instead.
    return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
}

XPSColor ParseScRGB(std::string_view text) {
    XPSColor color = Black();
    const auto commas = std::count(text.begin(), text.end(), ',');
    double *rgb = color.components.data();
    // The comma count picks the form: two commas give R,G,B with alpha 1, three give A,R,G,B, and
    // any other count leaves the colour black and opaque. Only the colour components go through
    // the sRGB curve, never alpha.
    if (commas == 2) {
        double *const values[] = {&rgb[0], &rgb[1], &rgb[2]};
        ReadScanList(text, values);
    } else if (commas == 3) {
        double *const values[] = {&color.alpha, &rgb[0], &rgb[1], &rgb[2]};
        ReadScanList(text, values);
    }
    for (size_t i = 0; i < 3; ++i)
        rgb[i] = LinearToSRGB(rgb[i]);
    return color;
}

XPSColor ParseHex(std::string_view text) {
    auto byte = [&](size_t at) {
        const int high = at < text.size() ? HexDigitValue(static_cast<unsigned char>(text[at])) : 0;
        const int low = at + 1 < text.size() ? HexDigitValue(static_cast<unsigned char>(text[at + 1])) : 0;
        // A digit past the end of the text counts as 0. For example "#FF8000" gives 1, 128/255 ≈
        // 0.502 and 0, with no curve applied.
        return (high * 16 + low) / 255.0;
    };
    XPSColor color = Black();
    size_t at = 1;
    // Nine characters ("#AARRGGBB") put alpha first; any other length reads three bytes from index
    // 1 and leaves alpha at 1.
    if (text.size() == 9) {
        color.alpha = byte(at);
        at += 2;
    }
    for (size_t i = 0; i < 3; ++i, at += 2)
        color.components[i] = byte(at);
    return color;
}

XPSColor ParseContextColor(XPSRenderContext &context, std::string_view baseUri, std::string_view text) {
    // The text starts with "ContextColor ", so the first space ends that word and the profile name
    // runs to the next space; without that second space the colour is black.
    const size_t nameStart = text.find(' ') + 1;
    const size_t nameEnd = text.find(' ', nameStart);
    if (nameEnd == std::string_view::npos)
        return Black();
    const std::string profileName = ResolveXPSReference(baseUri, text.substr(nameStart, nameEnd - nameStart));

    // Alpha, then the components: one value per comma plus one; a value that is no number counts as 0.
    std::vector<double> values;
    const char *p = text.data() + nameEnd + 1;
    const char *end = text.data() + text.size();
    for (;;) {
        while (p < end && IsXPSSpace(*p))
            ++p;
        double value = 0;
        ReadXPSNumber(p, end, value);
        // At most alpha plus kMaxComponents values are kept. The first pass always pushes one, so
        // values[0] below exists. For example " 1,0.5,0.2,0.1" gives alpha 1 and components 0.5,
        // 0.2 and 0.1.
        if (values.size() <= XPSColor::kMaxComponents)
            values.push_back(value);
        p = std::find(p, end, ',');
        if (p == end)
            break;
        ++p;
    }

    XASSERT(context.package);
    const std::unique_ptr<XPSPart> part =
        ReadXPSPart(*context.package, profileName, XPSPartKind::ColorProfile);
    XPSColor color;
    color.ownedSpace.reset(new XICCBasedColorspace(profileName, part->data.get(), size_t(part->length)));
    color.space = color.ownedSpace.get();
    const int32_t n = color.space->m_NComponents;
    // A profile with no components, or more than the array holds, yields black instead.
    if (n < 1 || size_t(n) > XPSColor::kMaxComponents)
        return Black();
    color.alpha = values[0];
    for (size_t i = 0; i < size_t(n); ++i)
        color.components[i] = i + 1 < values.size() ? values[i + 1] : 0;
    return color;
}

} // namespace

XPSColor ParseXPSColor(XPSRenderContext &context, std::string_view baseUri, const char *text) {
    const std::string_view colorText = text ? text : "";
    XPSColor color;
    if (colorText.starts_with("sc#"))
        color = ParseScRGB(colorText.substr(3));
    else if (colorText.starts_with("#"))
        color = ParseHex(colorText);
    else if (colorText.starts_with(kContextColor))
        color = ParseContextColor(context, baseUri, colorText.substr(0, kMaxContextColorLength));
    else
        color = Black();
    // Clamping here covers every form, including ICC values and NaN read from the text.
    color.alpha = Clamp01(color.alpha);
    for (double &component : color.components)
        component = Clamp01(component);
    return color;
}

void XPSColorToRGB(const XPSColor &color, double rgb[3]) {
    const XColorSpace *deviceRGB = GetDeviceRGB();
    if (color.space == deviceRGB) {
        std::copy_n(color.components.begin(), 3, rgb);
    } else {
        // Other spaces are converted by the space itself and the result is clamped; DeviceRGB
        // components are copied as they are, being already held to 0..1 by ParseXPSColor.
        color.space->ConvertColor(color.components.data(), deviceRGB, rgb);
        for (size_t i = 0; i < 3; ++i)
            rgb[i] = Clamp01(rgb[i]);
    }
}

void SetXPSColor(XPSRenderContext &context, const XPSColor &color) {
    context.colorSpace = color.space;
    // Zeroing first leaves no stale values past this space's component count.
    context.colorValues.fill(0);
    std::copy_n(color.components.begin(), color.space->m_NComponents, context.colorValues.begin());
    // Alpha combines the colour's own alpha with the opacity in effect in the context.
    context.colorAlpha = color.alpha * context.Opacity();
}

std::span<const double> XPSColorValues(const XPSRenderContext &context) {
    return {context.colorValues.data(), size_t(context.colorSpace->m_NComponents)};
}
