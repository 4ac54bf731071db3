/*
 * Feeds PathGeometry markup to ParsePathGeometry and compares the result, turned into text by
 * PathText, with the expected path in Fill and Stroke modes. ParseMarkup is the shared route: it
 * parses the markup into an XXMLDocument, then hands the root element, the mode and an optional
 * XPSResourceLookup to ParsePathGeometry. It also keeps the fill rule the parser writes back.
 * Table-driven tests cover figures, segments, mode-dependent drawing, fill rules, transforms and
 * static resources. The later tests walk arcs and long point lists step by step with PathSteps,
 * and check that random attribute text still gives finite paths.
 */
#include "PathText.h"
#include "package/XPSPackageInternal.h"
#include "render/XPSRenderInternal.h"
#include "render/XPSResourceLookup.h"

#include "xml/XXMLDocument.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <string>

namespace {

// fillRule starts at EvenOdd, so a parse that never writes it reports EvenOdd, which the 'nonzero'
// fill-rule case relies on.
struct GeometryResult {
    std::string path;
    XPSFillRule fillRule = XPSFillRule::EvenOdd;
};

// Returns "no element" when the markup has no root, "null" when ParsePathGeometry gives no path,
// and otherwise the path text; result.fillRule is passed by reference so the parser can overwrite
// its default.
GeometryResult ParseMarkup(const std::string &markup, XPSGeometryMode mode,
                           const XPSResourceLookup *resources = nullptr) {
    XXMLDocument document;
    document.Parse(markup.c_str(), markup.size());
    GeometryResult result;
    if (!document.firstChild)
        return {"no element"};
    const auto path = ParsePathGeometry(resources, *document.firstChild, mode, result.fillRule);
    result.path = path ? PathText(*path) : "null";
    return result;
}

// Tests that run only Fill mode leave stroke empty and never read it.
struct MarkupCase {
    std::string markup;
    std::string fill;
    std::string stroke;
};

// Cases include a figure with no StartPoint, which starts at 0,0, and IsClosed='True', which is
// expected not to close. The Figures attribute comes ahead of child figures. Seven Bezier points
// make two curves, with the seventh dropped. 1e400 overflows and its pair is dropped. Empty
// segments and an unrecognised LineSegment add nothing. A misnamed Figure element gives empty
// text.
TEST(XPSPathGeometry, FiguresAndSegmentsBuildThePath) {
    // Quadratics become cubics: from 0,0 with control 10,20 to 30,0, the controls are 0,0 +
    // 2/3*(10,20) = 6.667,13.333 and 30,0 + 2/3*(10-30,20-0) = 16.667,13.333; the lone trailing 60
    // is dropped.
    const MarkupCase cases[] = {
        {"<PathGeometry><PathFigure StartPoint='10,10' IsClosed='true'>"
         "<PolyLineSegment Points='20,10 20,20'/></PathFigure></PathGeometry>",
         "M10,10 L20,10 L20,20 Z", "M10,10 L20,10 L20,20 Z"},
        {"<PathGeometry><PathFigure><PolyLineSegment Points='5,5'/></PathFigure></PathGeometry>", "M0,0 L5,5",
         "M0,0 L5,5"},
        {"<PathGeometry><PathFigure StartPoint='0,0' IsClosed='True'>"
         "<PolyLineSegment Points='5,5 5,0'/></PathFigure></PathGeometry>",
         "M0,0 L5,5 L5,0", "M0,0 L5,5 L5,0"},
        {"<PathGeometry Figures='M0,0 L1,0'><PathFigure StartPoint='5,5'>"
         "<PolyLineSegment Points='6,6'/></PathFigure><PathFigure StartPoint='7,7'>"
         "<PolyLineSegment Points='8,8'/></PathFigure></PathGeometry>",
         "M0,0 L1,0 M5,5 L6,6 M7,7 L8,8", "M0,0 L1,0 M5,5 L6,6 M7,7 L8,8"},
        {"<PathGeometry><PathFigure StartPoint='0,0'><PolyBezierSegment "
         "Points='1,2 3,4 5,6 7,8 9,10 11,12 13,14'/></PathFigure></PathGeometry>",
         "M0,0 C1,2 3,4 5,6 C7,8 9,10 11,12", "M0,0 C1,2 3,4 5,6 C7,8 9,10 11,12"},
        {"<PathGeometry><PathFigure><PolyBezierSegment Points='1,2,3,4,5,6 x 7,8 9,10 11,12'/>"
         "</PathFigure></PathGeometry>",
         "M0,0 C1,2 3,4 5,6", "M0,0 C1,2 3,4 5,6"},
        {"<PathGeometry><PathFigure><PolyBezierSegment Points=' 1 2 , 3 4 5 6 '/>"
         "</PathFigure></PathGeometry>",
         "M0,0 C1,2 3,4 5,6", "M0,0 C1,2 3,4 5,6"},
        {"<PathGeometry><PathFigure><PolyQuadraticBezierSegment Points='10,20 30,0 40,10 50,0 60'/>"
         "</PathFigure></PathGeometry>",
         "M0,0 C6.667,13.333 16.667,13.333 30,0 C36.667,6.667 43.333,6.667 50,0",
         "M0,0 C6.667,13.333 16.667,13.333 30,0 C36.667,6.667 43.333,6.667 50,0"},
        {"<PathGeometry><PathFigure><PolyLineSegment Points='10,10 20 ,5 x,y 30,30'/>"
         "</PathFigure></PathGeometry>",
         "M0,0 L10,10 L20,10 L30,30", "M0,0 L10,10 L20,10 L30,30"},
        {"<PathGeometry><PathFigure><PolyLineSegment Points='10,10&#10;20,20&#9;30,30'/>"
         "</PathFigure></PathGeometry>",
         "M0,0 L10,10 L20,20 L30,30", "M0,0 L10,10 L20,20 L30,30"},
        {"<PathGeometry><PathFigure><PolyLineSegment Points='1e1,+2 .5,-.5 1e400,3'/>"
         "</PathFigure></PathGeometry>",
         "M0,0 L10,2 L0.5,-0.5", "M0,0 L10,2 L0.5,-0.5"},
        {"<PathGeometry><PathFigure StartPoint='1,1'><PolyLineSegment/><PolyBezierSegment/>"
         "<LineSegment Point='5,5'/><PolyLineSegment Points='2,2'/></PathFigure></PathGeometry>",
         "M1,1 L2,2", "M1,1 L2,2"},
        {"<PathGeometry><Figure StartPoint='1,1'><PolyLineSegment Points='2,2'/></Figure></PathGeometry>", "",
         ""},
        {"<PathGeometry/>", "", ""},
    };
    // Nothing here is unfilled or unstroked, so each case expects the same text in both modes.
    for (const MarkupCase &c : cases) {
        SCOPED_TRACE(c.markup);
        EXPECT_EQ(ParseMarkup(c.markup, XPSGeometryMode::Fill).path, c.fill);
        EXPECT_EQ(ParseMarkup(c.markup, XPSGeometryMode::Stroke).path, c.stroke);
    }
}

// Fill mode drops figures with IsFilled false in either capitalisation; Stroke mode keeps them. In
// Stroke mode an unstroked segment becomes a move to its end point, and consecutive unstroked
// segments collapse into one move. A closed figure whose first segment was skipped closes with an
// explicit line back to the start instead of Z. IsStroked='False' counts as stroked, so the last
// case keeps Z in both modes.
TEST(XPSPathGeometry, UnfilledFiguresAndUnstrokedSegmentsDependOnTheMode) {
    // A zero-sized arc is expected to become the straight line L20,0; the quadratic from 0,10 gets
    // its first control at 0,10 + 2/3*(-5,-5) = -3.333,6.667.
    const MarkupCase cases[] = {
        {"<PathGeometry><PathFigure StartPoint='0,0' IsFilled='false'><PolyLineSegment Points='5,5'/>"
         "</PathFigure><PathFigure StartPoint='1,1'><PolyLineSegment "
         "Points='2,2'/></PathFigure></PathGeometry>",
         "M1,1 L2,2", "M0,0 L5,5 M1,1 L2,2"},
        {"<PathGeometry><PathFigure IsFilled='False'><PolyLineSegment "
         "Points='5,5'/></PathFigure></PathGeometry>",
         "", "M0,0 L5,5"},
        {"<PathGeometry><PathFigure IsFilled='true'><PolyLineSegment "
         "Points='5,5'/></PathFigure></PathGeometry>",
         "M0,0 L5,5", "M0,0 L5,5"},
        {"<PathGeometry><PathFigure StartPoint='0,0' IsClosed='true'>"
         "<PolyLineSegment Points='10,0' IsStroked='false'/><PolyLineSegment Points='10,10'/>"
         "</PathFigure></PathGeometry>",
         "M0,0 L10,0 L10,10 Z", "M10,0 L10,10 L0,0"},
        {"<PathGeometry><PathFigure StartPoint='0,0' IsClosed='true'>"
         "<PolyLineSegment Points='10,0'/><PolyBezierSegment Points='10,5 5,10 0,10' IsStroked='false'/>"
         "<PolyQuadraticBezierSegment Points='-5,5 -10,0' IsStroked='false'/></PathFigure></PathGeometry>",
         "M0,0 L10,0 C10,5 5,10 0,10 C-3.333,6.667 -6.667,3.333 -10,0 Z", "M0,0 L10,0 M-10,0 L0,0"},
        {"<PathGeometry><PathFigure StartPoint='0,0' IsClosed='true'><PolyLineSegment Points='10,0'/>"
         "<ArcSegment Point='20,0' Size='0,0' RotationAngle='0' IsLargeArc='false' SweepDirection='Clockwise'"
         " IsStroked='false'/></PathFigure></PathGeometry>",
         "M0,0 L10,0 L20,0 Z", "M0,0 L10,0 M20,0 L0,0"},
        {"<PathGeometry><PathFigure StartPoint='0,0' IsClosed='true'>"
         "<PolyLineSegment Points='10,0 10,10' IsStroked='False'/></PathFigure></PathGeometry>",
         "M0,0 L10,0 L10,10 Z", "M0,0 L10,0 L10,10 Z"},
    };
    for (const MarkupCase &c : cases) {
        SCOPED_TRACE(c.markup);
        EXPECT_EQ(ParseMarkup(c.markup, XPSGeometryMode::Fill).path, c.fill);
        EXPECT_EQ(ParseMarkup(c.markup, XPSGeometryMode::Stroke).path, c.stroke);
    }
}

struct RuleCase {
    std::string markup;
    XPSFillRule fillRule;
};

// The attribute is matched exactly, so 'nonzero' leaves the EvenOdd default; an F1 or F0 prefix in
// the Figures text then overrides the attribute, and Figures without a prefix keep it.
TEST(XPSPathGeometry, FillRuleComesFromTheAttributeThenTheFigures) {
    const RuleCase cases[] = {
        {"<PathGeometry FillRule='NonZero'/>", XPSFillRule::NonZero},
        {"<PathGeometry FillRule='EvenOdd'/>", XPSFillRule::EvenOdd},
        {"<PathGeometry FillRule='nonzero'/>", XPSFillRule::EvenOdd},
        {"<PathGeometry FillRule='EvenOdd' Figures='F1 M0,0 L1,1'/>", XPSFillRule::NonZero},
        {"<PathGeometry FillRule='NonZero' Figures='F0 M0,0 L1,1'/>", XPSFillRule::EvenOdd},
        {"<PathGeometry FillRule='NonZero' Figures='M0,0 L1,1'/>", XPSFillRule::NonZero},
    };
    for (const RuleCase &c : cases) {
        SCOPED_TRACE(c.markup);
        EXPECT_EQ(ParseMarkup(c.markup, XPSGeometryMode::Fill).fillRule, c.fillRule);
    }
    // ParseMarkup always starts from EvenOdd, so this call presets NonZero to show that an unknown
    // FillRule value leaves the caller's rule untouched.
    XXMLDocument document;
    const std::string markup = "<PathGeometry FillRule='Other' Figures='M0,0 L1,1'/>";
    document.Parse(markup.c_str(), markup.size());
    XPSFillRule kept = XPSFillRule::NonZero;
    ParsePathGeometry(nullptr, *document.firstChild, XPSGeometryMode::Fill, kept);
    EXPECT_EQ(kept, XPSFillRule::NonZero);
}

// A matrix a,b,c,d,e,f maps x,y to a*x + c*y + e, b*x + d*y + f, so 1,1 becomes 12,3 in the first
// case. A MatrixTransform child replaces the attribute, and the last child wins. A ScaleTransform
// child or space-separated matrix text leaves points unmapped. A zero matrix still yields a path.
// An overflowing product, 1e10*1e300, yields empty text.
TEST(XPSPathGeometry, TransformMapsTheWholeGeometry) {
    const MarkupCase cases[] = {
        {"<PathGeometry Figures='M0,0 L1,1' Transform='2,0,0,3,10,0'><PathFigure StartPoint='1,0'>"
         "<PolyLineSegment Points='2,0'/></PathFigure></PathGeometry>",
         "M10,0 L12,3 M12,0 L14,0", ""},
        {"<PathGeometry Figures='M1,1 L2,2' Transform='2,0,0,2,0,0'><PathGeometry.Transform>"
         "<MatrixTransform Matrix='1,0,0,1,5,5'/></PathGeometry.Transform></PathGeometry>",
         "M6,6 L7,7", ""},
        {"<PathGeometry Figures='M1,1 L2,2' Transform='2,0,0,2,0,0'><PathGeometry.Transform>"
         "<ScaleTransform ScaleX='3'/></PathGeometry.Transform></PathGeometry>",
         "M1,1 L2,2", ""},
        {"<PathGeometry Figures='M1,1 L2,2'><PathGeometry.Transform/></PathGeometry>", "M1,1 L2,2", ""},
        {"<PathGeometry Figures='M1,1 L2,2'><PathGeometry.Transform><MatrixTransform Matrix='2,0,0,2,0,0'/>"
         "</PathGeometry.Transform><PathGeometry.Transform><MatrixTransform Matrix='1,0,0,1,1,0'/>"
         "</PathGeometry.Transform></PathGeometry>",
         "M2,1 L3,2", ""},
        {"<PathGeometry Figures='M1,1 L2,2 Z' Transform='0,0,0,0,0,0'/>", "M0,0 L0,0 Z", ""},
        {"<PathGeometry Figures='M1,1 L1e10,2' Transform='1e300,0,0,1,0,0'/>", "", ""},
        {"<PathGeometry Figures='M1,1 L2,2' Transform='1 0 0 1 10 20'/>", "M1,1 L2,2", ""},
    };
    for (const MarkupCase &c : cases) {
        SCOPED_TRACE(c.markup);
        EXPECT_EQ(ParseMarkup(c.markup, XPSGeometryMode::Fill).path, c.fill);
    }
}

// Resolves "{StaticResource key}" from a table of keyed elements, as a dictionary in force would.
class TableLookup : public XPSResourceLookup {
public:
    // Keys each child of the root by x:Key; the pointers point into m_Document, so they stay valid
    // as long as the lookup does.
    explicit TableLookup(const std::string &markup) {
        m_Document.Parse(markup.c_str(), markup.size());
        for (const XXMLElement *e = m_Document.firstChild->firstChild; e; e = e->nextSibling)
            m_Entries[e->GetAttribute("x:Key")] = e;
    }
    // Only text that starts with the prefix and ends in '}' is resolved; a hit clears text and
    // points slot at the keyed element, and any miss leaves both unchanged.
    void ApplyStaticResource(const char *&text, const XXMLElement *&slot) const override {
        if (!text)
            return;
        const std::string_view prefix = "{StaticResource ";
        const std::string value = text;
        // The prefix test runs first, so an empty value is rejected before back() reads its last
        // character.
        if (value.rfind(prefix, 0) != 0 || value.back() != '}')
            return;
        // For "{StaticResource move}" the key is substr(16, 21 - 16 - 1) = "move".
        const auto found = m_Entries.find(value.substr(prefix.size(), value.size() - prefix.size() - 1));
        if (found == m_Entries.end())
            return;
        text = nullptr;
        slot = found->second;
    }

private:
    XXMLDocument m_Document;
    std::map<std::string, const XXMLElement *> m_Entries;
};

// A resolved Transform attribute wins over a PathGeometry.Transform child, so the second case is
// shifted by 100 but not scaled. A resolved Figures resource comes ahead of the child figures. An
// unknown key leaves the reference text in place, which the last case expects to map every x to 0.
TEST(XPSPathGeometry, ResourceReferencesFillTheTransformAndFigureSlots) {
    const TableLookup resources("<ResourceDictionary>"
                                "<MatrixTransform x:Key='move' Matrix='1,0,0,1,100,0'/>"
                                "<PathFigure x:Key='figure' StartPoint='3,3'><PolyLineSegment Points='4,4'/>"
                                "</PathFigure></ResourceDictionary>");
    const MarkupCase cases[] = {
        {"<PathGeometry Transform='{StaticResource move}' Figures='M1,1 L2,2'/>", "M101,1 L102,2", ""},
        {"<PathGeometry Transform='{StaticResource move}'><PathGeometry.Transform>"
         "<MatrixTransform Matrix='2,0,0,2,0,0'/></PathGeometry.Transform>"
         "<PathFigure StartPoint='1,1'><PolyLineSegment Points='2,2'/></PathFigure></PathGeometry>",
         "M101,1 L102,2", ""},
        {"<PathGeometry Figures='{StaticResource figure}'><PathFigure StartPoint='1,1'>"
         "<PolyLineSegment Points='2,2'/></PathFigure></PathGeometry>",
         "M3,3 L4,4 M1,1 L2,2", ""},
        {"<PathGeometry Transform='{StaticResource other}' Figures='M1,1 L2,2'/>", "M0,1 L0,2", ""},
    };
    for (const MarkupCase &c : cases) {
        SCOPED_TRACE(c.markup);
        EXPECT_EQ(ParseMarkup(c.markup, XPSGeometryMode::Fill, &resources).path, c.fill);
    }
}

// Each pass renames one required attribute and expects the arc dropped, leaving only the start
// move M0,0.
TEST(XPSPathGeometry, ArcSegmentsNeedAllTheirAttributes) {
    const std::string full = "Point='20,0' Size='10,10' RotationAngle='0' IsLargeArc='false' "
                             "SweepDirection='Clockwise'";
    const char *const required[] = {"Point", "Size", "RotationAngle", "IsLargeArc", "SweepDirection"};
    for (const char *name : required) {
        SCOPED_TRACE(name);
        std::string attributes = full;
        const size_t at = attributes.find(std::string(name) + "=");
        // Only the name is replaced, keeping '=' and the value: Size='10,10' becomes
        // Other='10,10'.
        attributes.replace(at, std::string(name).size(), "Other");
        const auto result = ParseMarkup("<PathGeometry><PathFigure><ArcSegment " + attributes +
                                            "/></PathFigure></PathGeometry>",
                                        XPSGeometryMode::Fill);
        EXPECT_EQ(result.path, "M0,0");
    }
}

// Arc markup, the circle every step end must lie on, and points, the number of steps after the
// opening move.
struct ArcSide {
    std::string point, size, rotation, large, sweep;
    XPoint centre;
    double radius;
    // Sign of the y offset of the arc's middle point from the centre.
    int side;
    size_t points;
};

// The cases expect one step per degree: 180 for half circles, 270 for the large arc, 90 for the
// small one. 'clockwise' and 'True' are not matched, so they draw the other side and the small arc
// about 0,10. Size 2,2 cannot span the 20-unit chord, and the expected radius is 10, half the
// chord.
TEST(XPSPathGeometry, ArcSegmentsRunAlongTheirCircle) {
    const ArcSide cases[] = {
        {"20,0", "10,10", "0", "false", "Clockwise", {10, 0}, 10, -1, 180},
        {"20,0", "10,10", "0", "false", "Counterclockwise", {10, 0}, 10, 1, 180},
        {"20,0", "10,10", "0", "false", "clockwise", {10, 0}, 10, 1, 180},
        {"10,10", "10,10", "0", "true", "Clockwise", {10, 0}, 10, -1, 270},
        {"10,10", "10,10", "0", "True", "Clockwise", {0, 10}, 10, -1, 90},
        {"20,0", "2,2", "45", "false", "Clockwise", {10, 0}, 10, -1, 180},
    };
    for (const ArcSide &c : cases) {
        const std::string markup = "<PathGeometry><PathFigure><ArcSegment Point='" + c.point + "' Size='" +
                                   c.size + "' RotationAngle='" + c.rotation + "' IsLargeArc='" + c.large +
                                   "' SweepDirection='" + c.sweep + "'/></PathFigure></PathGeometry>";
        SCOPED_TRACE(markup);
        XXMLDocument document;
        document.Parse(markup.c_str(), markup.size());
        XPSFillRule fillRule = XPSFillRule::EvenOdd;
        const auto path = ParsePathGeometry(nullptr, *document.firstChild, XPSGeometryMode::Fill, fillRule);
        ASSERT_NE(path, nullptr);
        const auto steps = PathSteps(*path);
        // PathSteps includes the opening move, hence one more than the arc's steps.
        ASSERT_EQ(steps.size(), c.points + 1);
        double endX = 0, endY = 0;
        ParseXPSPointPair(c.point, endX, endY);
        EXPECT_EQ(steps.back().end, XPoint(endX, endY));
        for (size_t i = 1; i < steps.size(); ++i)
            EXPECT_NEAR(std::hypot(steps[i].end.x - c.centre.x, steps[i].end.y - c.centre.y), c.radius, 1e-9);
        // With 181 steps, index 90 is halfway along a half circle, so its y offset tells which
        // side of the chord the arc passed.
        const double middle = steps[steps.size() / 2].end.y - c.centre.y;
        EXPECT_EQ(middle > 0 ? 1 : -1, c.side);
    }
}

// 60000 points divide evenly by 1, 3 and 2 points per step, and the last point is 60000,0 since
// 60000 % 5 is 0.
TEST(XPSPathGeometry, LongPointListsAreRead) {
    std::string points;
    for (int i = 1; i <= 60000; ++i)
        points += std::to_string(i) + ',' + std::to_string(i % 5) + ' ';
    const std::pair<std::string, size_t> segments[] = {
        {"PolyLineSegment", 1}, {"PolyBezierSegment", 3}, {"PolyQuadraticBezierSegment", 2}};
    for (const auto &[segment, perStep] : segments) {
        SCOPED_TRACE(segment);
        XXMLDocument document;
        const std::string markup = "<PathGeometry><PathFigure><" + segment + " Points='" + points +
                                   "'/></PathFigure></PathGeometry>";
        document.Parse(markup.c_str(), markup.size());
        XPSFillRule fillRule = XPSFillRule::EvenOdd;
        const auto path = ParsePathGeometry(nullptr, *document.firstChild, XPSGeometryMode::Fill, fillRule);
        ASSERT_NE(path, nullptr);
        const auto steps = PathSteps(*path);
        // One opening move plus a step per line point, three Bezier points or two quadratic
        // points: 60001, 20001 or 30001.
        ASSERT_EQ(steps.size(), 1 + 60000 / perStep);
        EXPECT_EQ(steps.back().end, XPoint(60000, 0));
    }
}

// Seed 7 makes the 1500 rounds identical on each run; each attribute gets up to 39 characters
// drawn from the alphabet.
TEST(XPSPathGeometry, RandomAttributeTextsParseToFinitePaths) {
    static const char alphabet[] = "0123456789+-.,eExM  \t";
    std::mt19937 random(7);
    const auto text = [&] {
        std::string t(random() % 40, ' ');
        for (char &c : t)
            c = alphabet[random() % (sizeof alphabet - 1)];
        return t;
    };
    for (int round = 0; round < 1500; ++round) {
        const std::string markup =
            "<PathGeometry Transform='" + text() + "'><PathFigure StartPoint='" + text() +
            "' IsClosed='true'><PolyLineSegment Points='" + text() + "'/><PolyBezierSegment Points='" +
            text() + "' IsStroked='false'/><PolyQuadraticBezierSegment Points='" + text() +
            "'/><ArcSegment Point='" + text() + "' Size='" + text() + "' RotationAngle='" + text() +
            "' IsLargeArc='true' SweepDirection='Clockwise'/></PathFigure>"
            "</PathGeometry>";
        SCOPED_TRACE(markup);
        XXMLDocument document;
        document.Parse(markup.c_str(), markup.size());
        // Whatever the text, both modes must give a non-null path with finite coordinates.
        for (const XPSGeometryMode mode : {XPSGeometryMode::Fill, XPSGeometryMode::Stroke}) {
            XPSFillRule fillRule = XPSFillRule::EvenOdd;
            const auto path = ParsePathGeometry(nullptr, *document.firstChild, mode, fillRule);
            ASSERT_NE(path, nullptr);
            EXPECT_TRUE(PathIsFinite(*path));
        }
    }
}

} // namespace
