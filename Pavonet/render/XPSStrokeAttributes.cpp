/*
 * Reads a Path's stroke attributes into an XStrokeState. Caps and join map exact attribute strings
 * to state codes, with a default for absent or unknown text. The miter limit, thickness and dash
 * pattern are parsed as numbers, and the dash lengths and offset are scaled by the line width. The
 * width must therefore be settled before the dashes are read.
 */
#include "render/XPSRenderInternal.h"

#include "geometry/XStrokeState.h"
#include "package/XPSPackageInternal.h"
#include "xml/XXMLElement.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

// Comparison is exact and case-sensitive, so "round" gives a flat cap.
int CapCode(const char *text) {
    if (!text)
        return XStrokeState::kCapFlat;
    const std::string_view value = text;
    if (value == "Round")
        return XStrokeState::kCapRound;
    if (value == "Square")
        return XStrokeState::kCapSquare;
    if (value == "Triangle")
        return XStrokeState::kCapTriangle;
    return XStrokeState::kCapFlat;
}

// Absent text, "Miter" and any unknown value all give the clipped miter join.
int JoinCode(const char *text) {
    const std::string_view value = text ? text : "";
    if (value == "Round")
        return XStrokeState::kJoinRound;
    if (value == "Bevel")
        return XStrokeState::kJoinBevel;
    return XStrokeState::kJoinMiterClipped;
}

// The words of the text between spaces, each read as a number and scaled; empty when any length is
// negative or not finite, or when none is above 0.
std::vector<double> ReadDashes(std::string_view text, double scale) {
    std::vector<double> dashes;
    bool visible = false;
    // Runs of spaces are skipped; each word ends at the next space or at the end of the text.
    for (size_t at = 0; at < text.size();) {
        if (text[at] == ' ') {
            ++at;
            continue;
        }
        const size_t end = std::min(text.find(' ', at), text.size());
        double value = 0;
        ReadXPSNumber(text.data() + at, text.data() + end, value);
        value *= scale;
        // One bad length rejects the whole pattern. Example: "2 1" at width 3 gives {6, 3}, while
        // "2 -1" gives an empty pattern.
        if (!std::isfinite(value) || value < 0)
            return {};
        visible = visible || value > 0;
        dashes.push_back(value);
        at = end;
    }
    // All-zero lengths such as "0 0" would draw nothing, so the pattern is dropped and the stroke
    // is solid.
    if (!visible)
        dashes.clear();
    return dashes;
}

} // namespace

void ParseXPSStrokeState(const XXMLElement &element, XStrokeState &stroke, bool &zeroThickness) {
    stroke.m_StartCap = CapCode(element.GetAttribute("StrokeStartLineCap"));
    stroke.m_EndCap = CapCode(element.GetAttribute("StrokeEndLineCap"));
    stroke.m_DashCap = CapCode(element.GetAttribute("StrokeDashCap"));
    stroke.m_LineJoin = JoinCode(element.GetAttribute("StrokeLineJoin"));

    const char *miter = element.GetAttribute("StrokeMiterLimit");
    // Absent gives 10; smaller parsed values are raised to 1, so "0.5" becomes 1.
    stroke.m_MiterLimit = std::max(miter ? ParseXPSDouble(miter) : 10.0, 1.0);

    zeroThickness = false;
    stroke.m_LineWidth = 1.0;
    if (const char *thickness = element.GetAttribute("StrokeThickness")) {
        const double width = ParseXPSDouble(thickness);
        // Written as !(width > 0) so that NaN counts as zero thickness as well.
        zeroThickness = !(width > 0);
        stroke.m_LineWidth = zeroThickness ? 0 : width;
    }

    stroke.m_DashPhase = 0;
    // Cleared first so that a reused stroke state keeps no earlier pattern.
    stroke.SetDashes({});
    if (const char *dashArray = element.GetAttribute("StrokeDashArray")) {
        // At zero thickness the width is 0, every length scales to 0, and the stroke stays solid.
        const std::vector<double> dashes = ReadDashes(dashArray, stroke.m_LineWidth);
        stroke.SetDashes(dashes);
        if (!dashes.empty()) {
            const char *offset = element.GetAttribute("StrokeDashOffset");
            // The offset is read only when a pattern survives, and it is also in widths; a
            // non-finite result gives phase 0.
            const double phase = offset ? ParseXPSDouble(offset) * stroke.m_LineWidth : 0;
            stroke.m_DashPhase = std::isfinite(phase) ? phase : 0;
        }
    }
}
