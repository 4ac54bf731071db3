#include "package/XPSPackageInternal.h"
#include "render/XPSRenderInternal.h"
#include "render/XPSResourceLookup.h"

#include "XException.h"
#include "xml/XXMLElement.h"

#include <cmath>
#include <cstring>
#include <string_view>

namespace {

bool AttributeIs(const XXMLElement &element, const char *name, const char *value) {
    const char *text = element.GetAttribute(name);
    return text && std::strcmp(text, value) == 0;
}

// Reads "IsStroked" and reports whether the steps of the segment are to be drawn as moves.
bool DrawsAsMoves(const XXMLElement &segment, XPSGeometryMode mode, bool &notStroked) {
    if (!AttributeIs(segment, "IsStroked", "false"))
        return false;
    notStroked = true;
    return mode == XPSGeometryMode::Stroke;
}

XPoint ReadPoint(const char *text) {
    double pair[2] = {0, 0};
    ParseXPSNumbers(text, 2, pair);
    return XPoint(pair[0], pair[1]);
}

// Reads the "Points" of a Bezier segment in groups of `n` numbers and hands each complete group to `draw`.
// Reading ends at the end of the text or where neither a number nor a comma stands.
template <int n, typename Draw> void ForEachGroup(const XXMLElement &segment, Draw draw) {
    const char *points = segment.GetAttribute("Points");
    if (!points)
        return;
    const char *p = points;
    const char *end = p + std::strlen(p);
    double group[n];
    for (;;) {
        for (int i = 0; i < n; ++i)
            if (!ReadXPSListNumber(p, end, group[i]))
                return;
        draw(group);
    }
}

} // namespace

void ParseArcSegment(XPath &path, const XXMLElement &segment, XPSGeometryMode mode, bool &notStroked) {
    const bool asMoves = DrawsAsMoves(segment, mode, notStroked);
    const char *point = segment.GetAttribute("Point");
    const char *size = segment.GetAttribute("Size");
    const char *rotation = segment.GetAttribute("RotationAngle");
    if (!point || !size || !rotation || !segment.GetAttribute("IsLargeArc") ||
        !segment.GetAttribute("SweepDirection"))
        return;
    const XPoint end = ReadPoint(point);
    if (asMoves) {
        path.MoveTo(end.x, end.y);
        return;
    }
    const XPoint radii = ReadPoint(size);
    path.ArcTo(AttributeIs(segment, "IsLargeArc", "true"),
               AttributeIs(segment, "SweepDirection", "Clockwise"), radii.x, radii.y,
               ParseXPSDouble(rotation), end.x, end.y);
}

void ParsePolyBezierSegment(XPath &path, const XXMLElement &segment, XPSGeometryMode mode, bool &notStroked) {
    const bool asMoves = DrawsAsMoves(segment, mode, notStroked);
    ForEachGroup<6>(segment, [&](const double *v) {
        if (asMoves)
            path.MoveTo(v[4], v[5]);
        else
            path.CurveTo(v[0], v[1], v[2], v[3], v[4], v[5]);
    });
}

void ParsePolyQuadraticBezierSegment(XPath &path, const XXMLElement &segment, XPSGeometryMode mode,
                                     bool &notStroked) {
    const bool asMoves = DrawsAsMoves(segment, mode, notStroked);
    ForEachGroup<4>(segment, [&](const double *v) {
        if (asMoves) {
            path.MoveTo(v[2], v[3]);
            return;
        }
        const XPoint cp = path.GetCurrentPoint();
        const double x1 = (cp.x + 2 * v[0]) / 3, y1 = (cp.y + 2 * v[1]) / 3;
        const double x2 = (2 * v[0] + v[2]) / 3, y2 = (2 * v[1] + v[3]) / 3;
        if (std::isfinite(x1) && std::isfinite(y1) && std::isfinite(x2) && std::isfinite(y2))
            path.CurveTo(x1, y1, x2, y2, v[2], v[3]);
    });
}

void ParsePolyLineSegment(XPath &path, const XXMLElement &segment, XPSGeometryMode mode, bool &notStroked) {
    const bool asMoves = DrawsAsMoves(segment, mode, notStroked);
    const char *points = segment.GetAttribute("Points");
    if (!points)
        return;
    const char *p = points;
    const char *end = p + std::strlen(p);
    double x = 0, y = 0;
    while (p < end) {
        if (IsXPSSpace(*p)) {
            ++p;
            continue;
        }
        // One word "x,y"; a number that is missing keeps the previous point's.
        const char *wordEnd = p;
        while (wordEnd < end && !IsXPSSpace(*wordEnd))
            ++wordEnd;
        double value;
        const char *q = ReadXPSNumber(p, wordEnd, value);
        if (q != p) {
            x = value;
            if (q < wordEnd && *q == ',' && ReadXPSNumber(q + 1, wordEnd, value) != q + 1)
                y = value;
        }
        if (asMoves)
            path.MoveTo(x, y);
        else
            path.LineTo(x, y);
        p = wordEnd;
    }
}

void ParsePathFigure(XPath &path, const XXMLElement &figure, XPSGeometryMode mode) {
    const bool closed = AttributeIs(figure, "IsClosed", "true");
    const char *filled = figure.GetAttribute("IsFilled");
    if (mode == XPSGeometryMode::Fill && filled && std::strcmp(filled, "true") != 0)
        return;
    const char *startText = figure.GetAttribute("StartPoint");
    const XPoint start = startText ? ReadPoint(startText) : XPoint(0, 0);
    path.MoveTo(start.x, start.y);
    bool notStroked = false;
    for (const XXMLElement *child = figure.firstChild; child; child = child->nextSibling) {
        if (child->name == "ArcSegment")
            ParseArcSegment(path, *child, mode, notStroked);
        else if (child->name == "PolyBezierSegment")
            ParsePolyBezierSegment(path, *child, mode, notStroked);
        else if (child->name == "PolyLineSegment")
            ParsePolyLineSegment(path, *child, mode, notStroked);
        else if (child->name == "PolyQuadraticBezierSegment")
            ParsePolyQuadraticBezierSegment(path, *child, mode, notStroked);
    }
    if (!closed)
        return;
    // A closing side after an unstroked segment is drawn as a line so that it is stroked.
    if (mode == XPSGeometryMode::Stroke && notStroked)
        path.LineTo(start.x, start.y);
    else
        path.ClosePath();
}

std::unique_ptr<XPath> ParsePathGeometry(const XPSResourceLookup *resources, const XXMLElement &geometry,
                                         XPSGeometryMode mode, XPSFillRule &fillRule) {
    const char *figuresText = geometry.GetAttribute("Figures");
    const char *transformText = geometry.GetAttribute("Transform");
    const XXMLElement *transformElement = nullptr;
    for (const XXMLElement *child = geometry.firstChild; child; child = child->nextSibling)
        if (child->name == "PathGeometry.Transform")
            transformElement = child->firstChild;
    const XXMLElement *figuresElement = nullptr;
    if (resources) {
        resources->ApplyStaticResource(transformText, transformElement);
        resources->ApplyStaticResource(figuresText, figuresElement);
    }

    if (AttributeIs(geometry, "FillRule", "NonZero"))
        fillRule = XPSFillRule::NonZero;
    else if (AttributeIs(geometry, "FillRule", "EvenOdd"))
        fillRule = XPSFillRule::EvenOdd;

    const XMatrix matrix = ReadXPSTransform(transformText, transformElement);

    try {
        std::unique_ptr<XPath> path =
            figuresText ? ParseAbbreviatedGeometry(figuresText, fillRule) : std::make_unique<XPath>();
        if (!path)
            return nullptr;
        if (figuresElement)
            ParsePathFigure(*path, *figuresElement, mode);
        for (const XXMLElement *child = geometry.firstChild; child; child = child->nextSibling)
            if (child->name == "PathFigure")
                ParsePathFigure(*path, *child, mode);
        if (transformText || transformElement) {
            path->Transform(matrix);
            if (!path->IsFinite())
                return std::make_unique<XPath>();
        }
        return path;
    } catch (const XException &e) {
        if (e.code != kAllocationFailed)
            throw;
        return nullptr;
    }
}
