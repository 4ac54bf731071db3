#include "XDrawingBalanceChecker.h"
#include "XRecordingDrawingContext.h"

#include "color/XColorSpace.h"
#include "color/XDeviceColorSpaces.h"
#include "font/XText.h"
#include "geometry/XMatrix.h"
#include "geometry/XPath.h"
#include "geometry/XPoint.h"
#include "geometry/XRect.h"
#include "geometry/XStrokeState.h"
#include "shade/XShade.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using MaskEnd = XDrawingBalanceChecker::MaskEnd;

// The recorder never looks into images, so any suitably aligned storage stands for one.
template <typename T> T &Opaque() {
    alignas(std::max_align_t) static std::byte storage[64];
    return *reinterpret_cast<T *>(storage);
}

class TestColorSpace final : public XColorSpace {
public:
    explicit TestColorSpace(int32_t kind) : XColorSpace(kind, 3) {}
    void ConvertColor(const double *, const XColorSpace *, double *) const override {}
    void ConvertPixels(const uint8_t *, const XColorSpace *, uint8_t *, int64_t) const override {}
};

struct Fixture {
    Fixture() {
        path.MoveTo(0, 0);
        path.LineTo(10, 0);
        path.LineTo(10, 5.25);
        path.ClosePath();
        stroke.m_StartCap = XStrokeState::kCapRound;
        stroke.m_EndCap = XStrokeState::kCapSquare;
        stroke.m_LineJoin = XStrokeState::kJoinMiterClipped;
        stroke.m_LineWidth = 2;
        stroke.m_MiterLimit = 10;
        stroke.m_DashPhase = 0.25;
        const std::array dashes{1.5, 0.5};
        stroke.SetDashes(dashes);
        run.AddGlyph(36, 'A', 10, 20);
        run.AddGlyph(37, 0x1F600, 17.5, 20);
    }

    XPath path;
    XStrokeState stroke;
    XText run{nullptr, XMatrix(12, 0, 0, 12, 0, 0), XMatrix(), 12.5, false};
    XMatrix ctm{1.5, 0, 0, 1.5, 2, 3};
    const XColorSpace &rgb = *GetDeviceRGB();
    std::array<double, 3> red{1, 0, 0};
};

const std::string kPath = "path=M 0 0 L 10 0 L 10 5.25 Z";
const std::string kStroke = "caps=[1 2 0] join=3 width=2 miter=10 dashes=[1.5 0.5] phase=0.25";
const std::string kCtm = "ctm=[1.5 0 0 1.5 2 3]";
const std::string kColor = "cs=DeviceRGB color=[1 0 0] alpha=0.5";
const std::string kRun = "size=12.5 sideways=0 matrix=[12 0 0 12 0 0] orientation=[1 0 0 1 0 0] "
                         "glyphs=36:U+0041@10,20 37:U+1F600@17.5,20";

struct FormatCase {
    const char *name;
    std::function<void(XRecordingDrawingContext &, Fixture &)> call;
    std::string line;
};

void PrintTo(const FormatCase &c, std::ostream *os) {
    *os << c.name;
}

const std::vector<FormatCase> &FormatCases() {
    static const std::vector<FormatCase> cases = {
        {"ClipPath", [](auto &d, auto &f) { d.ClipPath(f.path, nullptr, true, f.ctm); },
         "ClipPath scissor=none evenodd=1 " + kCtm + " " + kPath},
        {"ClipPathScissor",
         [](auto &d, auto &f) {
             const XRect scissor{1, 2, 3, 4};
             d.ClipPath(f.path, &scissor, false, f.ctm);
         },
         "ClipPath scissor=[1 2 3 4] evenodd=0 " + kCtm + " " + kPath},
        {"FillPath", [](auto &d, auto &f) { d.FillPath(f.path, false, f.ctm, f.rgb, f.red, 0.5); },
         "FillPath evenodd=0 " + kCtm + " " + kColor + " " + kPath},
        {"StrokePath", [](auto &d, auto &f) { d.StrokePath(f.path, f.stroke, f.ctm, f.rgb, f.red, 0.5); },
         "StrokePath " + kStroke + " " + kCtm + " " + kColor + " " + kPath},
        {"ClipStrokePath", [](auto &d, auto &f) { d.ClipStrokePath(f.path, nullptr, f.stroke, f.ctm); },
         "ClipStrokePath scissor=none " + kStroke + " " + kCtm + " " + kPath},
        {"FillText", [](auto &d, auto &f) { d.FillText(f.run, f.ctm, f.rgb, f.red, 0.5); },
         "FillText " + kCtm + " " + kColor + " " + kRun},
        {"StrokeText", [](auto &d, auto &f) { d.StrokeText(f.run, f.stroke, f.ctm, f.rgb, f.red, 0.5); },
         "StrokeText " + kStroke + " " + kCtm + " " + kColor + " " + kRun},
        {"ClipText", [](auto &d, auto &f) { d.ClipText(f.run, f.ctm, 1); },
         "ClipText " + kCtm + " accumulate=1 " + kRun},
        {"ClipStrokeText", [](auto &d, auto &f) { d.ClipStrokeText(f.run, f.stroke, f.ctm); },
         "ClipStrokeText " + kStroke + " " + kCtm + " " + kRun},
        {"IgnoreText", [](auto &d, auto &f) { d.IgnoreText(f.run, f.ctm); },
         "IgnoreText " + kCtm + " " + kRun},
        {"FillShadeWithoutStops",
         [](auto &d, auto &f) {
             XShade shade;
             shade.m_Type = XShade::kRadial;
             shade.m_Matrix = XMatrix(2, 0, 0, 2, 5, 6);
             d.FillShade(shade, f.ctm, 1, 0.75);
         },
         "FillShade type=1 matrix=[2 0 0 2 5 6] stops=0 " + kCtm + " stroke=1 alpha=0.75"},
        {"FillShadeStops",
         [](auto &d, auto &f) {
             XShade shade;
             shade.m_ColorSpace = GetDeviceRGB();
             shade.m_ColorSpace->Retain();
             const std::array stops{0.0, 1.0, 0.0, 0.0, 1.0, 0.25, 0.5,  0.5,
                                    0.5, 0.5, 1.0, 0.0, 0.0, 1.0,  0.125};
             shade.SetStops(stops.data(), 3);
             d.FillShade(shade, f.ctm, 0, 1);
         },
         "FillShade type=0 matrix=[1 0 0 1 0 0] stops=3 first=[0 1 0 0 1] last=[1 0 0 1 0.125] " + kCtm +
             " stroke=0 alpha=1"},
        {"FillImage", [](auto &d, auto &f) { d.FillImage(Opaque<XImage>(), f.ctm, 0, 1); },
         "FillImage " + kCtm + " reserved=0 alpha=1"},
        {"ClipImageMask",
         [](auto &d, auto &f) {
             d.ClipImageMask(Opaque<XImage>(), XRect{0, 0, 8, 8}, f.ctm);
         },
         "ClipImageMask scissor=[0 0 8 8] " + kCtm},
        {"BeginMask",
         [](auto &d, auto &) {
             d.BeginMask(XRect{0, 0, 100, 50}, false, nullptr, {}, XDrawingContext::kMaskLinearGradient);
         },
         "BeginMask bounds=[0 0 100 50] luminosity=0 cs=none backdrop=[] kind=3"},
        {"BeginMaskBackdrop",
         [](auto &d, auto &f) {
             const std::array backdrop{0.2, 0.4, 0.6};
             d.BeginMask(XRect{0, 0, 100, 50}, true, &f.rgb, backdrop, XDrawingContext::kMaskSolidColor);
         },
         "BeginMask bounds=[0 0 100 50] luminosity=1 cs=DeviceRGB backdrop=[0.2 0.4 0.6] kind=0"},
        {"PopClip", [](auto &d, auto &) { d.PopClip(); }, "PopClip"},
        {"FillImageMask",
         [](auto &d, auto &f) { d.FillImageMask(Opaque<XImage>(), f.ctm, f.rgb, f.red, 0.5); },
         "FillImageMask " + kCtm + " " + kColor},
        {"EndMask", [](auto &d, auto &) { d.EndMask(); }, "EndMask"},
        {"BeginGroup",
         [](auto &d, auto &) {
             d.BeginGroup(XRect{0, 0, 10, 10}, 0, 1, 3, 0.5);
         },
         "BeginGroup bounds=[0 0 10 10] reserved1=0 reserved2=1 blend=3 alpha=0.5"},
        {"EndGroup", [](auto &d, auto &) { d.EndGroup(); }, "EndGroup"},
        {"BeginTile",
         [](auto &d, auto &) {
             d.BeginTile(XRect{0, 0, 100, 100}, XRect{0, 0, 20, 10}, XMatrix(),
                         XMatrix(0.5, 0, 0, 0.5, -1, -2), 2, 20, 10, 1, 0);
         },
         "BeginTile area=[0 0 100 100] view=[0 0 20 10] ctm=[1 0 0 1 0 0] tile=[0.5 0 0 0.5 -1 -2] mode=2 "
         "xstep=20 ystep=10 imagetile=1 stroke=0"},
        {"EndTile", [](auto &d, auto &) { d.EndTile(); }, "EndTile"},
        {"SaveState", [](auto &d, auto &) { d.SaveState(); }, "SaveState"},
        {"RestoreState", [](auto &d, auto &) { d.RestoreState(); }, "RestoreState"},
        {"PopMask", [](auto &d, auto &) { d.PopMask(); }, "PopMask"},
        {"AddNamedDestination", [](auto &d, auto &) { d.AddNamedDestination("Top", 3, 2, XPoint(4.5, 6)); },
         "AddNamedDestination name=\"Top\" page=2 point=[4.5 6]"},
        {"ConcatMatrix", [](auto &d, auto &) { d.ConcatMatrix(XMatrix(0, 1, -1, 0, 5, 6)); },
         "ConcatMatrix m=[0 1 -1 0 5 6]"},
        {"SetMatrix", [](auto &d, auto &) { d.SetMatrix(XMatrix(2, 0, 0, 2, 0, 0)); },
         "SetMatrix m=[2 0 0 2 0 0]"},
    };
    return cases;
}

class RecordingFormat : public testing::TestWithParam<FormatCase> {};

TEST_P(RecordingFormat, EachOperationIsOneLineWithItsArguments) {
    Fixture fixture;
    XRecordingDrawingContext device;
    GetParam().call(device, fixture);
    ASSERT_EQ(device.GetLog().size(), 1u);
    EXPECT_EQ(device.GetLog()[0], GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(AllOperations, RecordingFormat, testing::ValuesIn(FormatCases()),
                         [](const testing::TestParamInfo<FormatCase> &info) { return info.param.name; });

TEST(RecordingContext, NumbersAreRoundedAndTrimmed) {
    struct Case {
        double value;
        std::string text;
    };
    for (const Case &c : {Case{1, "1"}, Case{0.5, "0.5"}, Case{1.23456, "1.235"}, Case{2.0004999, "2"},
                          Case{-2.5, "-2.5"}, Case{-0.0001, "0"}, Case{-0.0, "0"}, Case{1e6, "1000000"},
                          Case{123456.78949, "123456.789"}, Case{1.0 / 3, "0.333"}, Case{-2.0 / 3, "-0.667"},
                          Case{0.0096, "0.01"}, Case{1e20, "100000000000000000000"}}) {
        EXPECT_EQ(XRecordingDrawingContext::FormatNumber(c.value), c.text) << c.value;
    }
}

TEST(RecordingContext, MatrixInALineIsRoundedLikeEveryNumber) {
    XRecordingDrawingContext device;
    device.SetMatrix(XMatrix(1.0 / 3, -1e-9, 2.0 / 3, 1.23456, 1e6, -0.0004));
    EXPECT_EQ(device.GetLog().at(0), "SetMatrix m=[0.333 0 0.667 1.235 1000000 0]");
}

TEST(RecordingContext, PathsListEveryCommandWithItsPoints) {
    struct Case {
        const char *name;
        std::function<void(XPath &)> build;
        const char *text;
    };
    const Case cases[] = {
        {"empty", [](XPath &) {}, "path="},
        {"curve",
         [](XPath &p) {
             p.MoveTo(0, 0);
             p.CurveTo(1, 2, 3, 4, 5, 6);
         },
         "path=M 0 0 C 1 2 3 4 5 6"},
        {"two subpaths",
         [](XPath &p) {
             p.MoveTo(0, 0);
             p.LineTo(1, 0);
             p.ClosePath();
             p.MoveTo(5.5, 5);
             p.LineTo(6, 6.125);
         },
         "path=M 0 0 L 1 0 Z M 5.5 5 L 6 6.125"},
    };
    for (const Case &c : cases) {
        XPath path;
        c.build(path);
        XRecordingDrawingContext device;
        device.ClipPath(path, nullptr, false, XMatrix());
        EXPECT_EQ(device.GetLog().at(0),
                  std::string("ClipPath scissor=none evenodd=0 ctm=[1 0 0 1 0 0] ") + c.text)
            << c.name;
    }
}

TEST(RecordingContext, GlyphsShowIdUnicodeAndOrigin) {
    XText run(nullptr, XMatrix(), XMatrix(0, 1, -1, 0, 0, 0), 8, true);
    run.AddGlyph(3, 0x20, 0, 0);
    run.AddGlyph(4, -1, 1.5, -2);
    run.AddGlyph(-1, 0x10FFFF, 3, 0);
    XRecordingDrawingContext device;
    device.IgnoreText(run, XMatrix());
    EXPECT_EQ(device.GetLog().at(0),
              "IgnoreText ctm=[1 0 0 1 0 0] size=8 sideways=1 matrix=[1 0 0 1 0 0] "
              "orientation=[0 1 -1 0 0 0] glyphs=3:U+0020@0,0 4:-1@1.5,-2 -1:U+10FFFF@3,0");

    const XText empty(nullptr, XMatrix(), XMatrix(), 10, false);
    device.Clear();
    device.ClipText(empty, XMatrix(), 0);
    EXPECT_EQ(device.GetLog().at(0), "ClipText ctm=[1 0 0 1 0 0] accumulate=0 size=10 sideways=0 "
                                     "matrix=[1 0 0 1 0 0] orientation=[1 0 0 1 0 0] glyphs=");
}

TEST(RecordingContext, ColourSpacesWithoutNameAreNamedByKind) {
    const TestColorSpace icc(XColorSpace::kKindICCBased);
    TestColorSpace named(XColorSpace::kKindBase);
    named.SetName("Lab");
    const TestColorSpace unnamed(XColorSpace::kKindBase);
    const std::array color{0.25, 0.5, 0.75};
    XPath path;
    XRecordingDrawingContext device;
    device.FillPath(path, false, XMatrix(), icc, color, 1);
    device.FillPath(path, false, XMatrix(), named, color, 1);
    device.FillPath(path, false, XMatrix(), unnamed, color, 1);
    const std::string rest = " color=[0.25 0.5 0.75] alpha=1 path=";
    EXPECT_EQ(device.GetLog().at(0), "FillPath evenodd=0 ctm=[1 0 0 1 0 0] cs=ICCBased" + rest);
    EXPECT_EQ(device.GetLog().at(1), "FillPath evenodd=0 ctm=[1 0 0 1 0 0] cs=Lab" + rest);
    EXPECT_EQ(device.GetLog().at(2), "FillPath evenodd=0 ctm=[1 0 0 1 0 0] cs=kind0" + rest);
}

TEST(RecordingContext, SolidStrokeHasNoDashes) {
    XStrokeState stroke;
    stroke.m_LineWidth = 0.5;
    XPath path;
    XRecordingDrawingContext device;
    device.ClipStrokePath(path, nullptr, stroke, XMatrix());
    EXPECT_EQ(device.GetLog().at(0), "ClipStrokePath scissor=none caps=[0 0 0] join=0 width=0.5 miter=0 "
                                     "dashes=[] phase=0 ctm=[1 0 0 1 0 0] path=");
}

TEST(RecordingContext, NamedDestinationNameIsCutToItsLengthAndEscaped) {
    XRecordingDrawingContext device;
    const char name[] = "a\"b\\c\x01\xC3\xA9 d-tail";
    EXPECT_EQ(device.AddNamedDestination(name, 10, 0, XPoint(0, 0)), nullptr);
    EXPECT_EQ(device.GetLog().at(0),
              "AddNamedDestination name=\"a\\x22b\\x5Cc\\x01\\xC3\\xA9 d\" page=0 point=[0 0]");
}

TEST(RecordingContext, JoinedLogEndsEveryLineAndClearEmptiesIt) {
    XRecordingDrawingContext device;
    device.SaveState();
    device.RestoreState();
    device.MarkPageEnd();
    EXPECT_EQ(device.GetJoinedLog(), "SaveState\nRestoreState\nPageEnd\n");
    device.Clear();
    EXPECT_EQ(device.GetJoinedLog(), "");
}

TEST(RecordingContext, BalanceOfWhatWasDrawn) {
    Fixture f;
    XRecordingDrawingContext device;
    device.SaveState();
    device.ClipPath(f.path, nullptr, true, f.ctm);
    device.BeginMask(XRect{0, 0, 10, 10}, false, nullptr, {}, XDrawingContext::kMaskImage);
    device.ClipPath(f.path, nullptr, false, f.ctm);
    device.FillImage(Opaque<XImage>(), f.ctm, 0, 1);
    device.PopClip();
    device.EndMask();
    device.FillPath(f.path, false, f.ctm, f.rgb, f.red, 1);
    device.PopMask();
    device.PopClip();
    device.RestoreState();
    const XDrawingBalance balanced = device.CheckBalance();
    EXPECT_TRUE(balanced) << balanced.message;
    EXPECT_EQ(balanced.message, "");

    device.ClipText(f.run, f.ctm, 0);
    const XDrawingBalance open = device.CheckBalance();
    EXPECT_FALSE(open);
    EXPECT_EQ(open.message, "end of log: still open: ClipText at line 12");
}

struct BalanceCase {
    const char *name;
    std::vector<std::string> log;
    MaskEnd maskEnd;
    std::string message;
};

void PrintTo(const BalanceCase &c, std::ostream *os) {
    *os << c.name;
}

class UnbalancedLog : public testing::TestWithParam<BalanceCase> {};

TEST_P(UnbalancedLog, IsReported) {
    const XDrawingBalance verdict = XDrawingBalanceChecker::Check(GetParam().log, GetParam().maskEnd);
    EXPECT_FALSE(verdict.ok);
    EXPECT_EQ(verdict.message, GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, UnbalancedLog,
    testing::Values(
        BalanceCase{"ClipPathLeftOpen",
                    {"SaveState", "RestoreState", "ClipPath evenodd=1 ctm=[1 0 0 1 0 0] path="},
                    MaskEnd::PopMask,
                    "end of log: still open: ClipPath at line 3"},
        BalanceCase{"ClipStrokePathLeftOpen",
                    {"ClipStrokePath"},
                    MaskEnd::PopMask,
                    "end of log: still open: ClipStrokePath at line 1"},
        BalanceCase{"ClipTextLeftOpen",
                    {"ClipText", "ClipText", "PopClip"},
                    MaskEnd::PopMask,
                    "end of log: still open: ClipText at line 1"},
        BalanceCase{"ClipStrokeTextLeftOpen",
                    {"ClipStrokeText"},
                    MaskEnd::PopMask,
                    "end of log: still open: ClipStrokeText at line 1"},
        BalanceCase{"ClipImageMaskLeftOpen",
                    {"ClipImageMask"},
                    MaskEnd::PopMask,
                    "end of log: still open: ClipImageMask at line 1"},
        BalanceCase{"PopClipWithoutClip",
                    {"FillPath", "PopClip"},
                    MaskEnd::PopMask,
                    "line 2: PopClip, but nothing is open"},
        BalanceCase{"ClipClosedAfterState",
                    {"SaveState", "ClipPath", "RestoreState", "PopClip"},
                    MaskEnd::PopMask,
                    "line 3: RestoreState, but the innermost open level is ClipPath at line 2"},
        BalanceCase{"MaskLeftOpen",
                    {"BeginMask", "EndMask"},
                    MaskEnd::PopMask,
                    "end of log: still open: BeginMask at line 1"},
        BalanceCase{"PopMaskBeforeEndMask",
                    {"BeginMask", "FillShade", "PopMask"},
                    MaskEnd::PopMask,
                    "line 3: PopMask before EndMask of BeginMask at line 1"},
        BalanceCase{"EndMaskTwice",
                    {"BeginMask", "EndMask", "EndMask", "PopMask"},
                    MaskEnd::PopMask,
                    "line 3: EndMask again for BeginMask at line 1"},
        BalanceCase{
            "EndMaskWithoutMask", {"EndMask"}, MaskEnd::PopMask, "line 1: EndMask, but nothing is open"},
        BalanceCase{"PopMaskWithoutMask",
                    {"ClipPath", "PopClip", "PopMask"},
                    MaskEnd::PopMask,
                    "line 3: PopMask, but nothing is open"},
        BalanceCase{"MaskContentClipOpenAtEndMask",
                    {"BeginMask", "ClipPath", "FillShade", "EndMask", "PopClip", "PopMask"},
                    MaskEnd::PopMask,
                    "line 4: EndMask, but the innermost open level is ClipPath at line 2"},
        BalanceCase{"MaskClosedByPopClip",
                    {"BeginMask", "EndMask", "FillPath", "PopClip"},
                    MaskEnd::PopMask,
                    "line 4: PopClip, but the innermost open level is BeginMask at line 1"},
        BalanceCase{"MaskClosedInsideClip",
                    {"ClipPath", "BeginMask", "EndMask", "PopClip", "PopMask"},
                    MaskEnd::PopMask,
                    "line 4: PopClip, but the innermost open level is BeginMask at line 2"},
        BalanceCase{"MasksClosedOutOfOrder",
                    {"BeginMask", "EndMask", "ClipPath", "PopMask", "PopClip"},
                    MaskEnd::PopMask,
                    "line 4: PopMask, but the innermost open level is ClipPath at line 3"},
        BalanceCase{"PopClipBeforeEndMaskWhenPopClipEndsMasks",
                    {"BeginMask", "PopClip"},
                    MaskEnd::PopClip,
                    "line 2: PopClip, but the innermost open level is BeginMask at line 1"},
        BalanceCase{"PopMaskWhenPopClipEndsMasks",
                    {"BeginMask", "EndMask", "PopMask"},
                    MaskEnd::PopClip,
                    "line 3: PopMask, but masks end with PopClip here"},
        BalanceCase{"GroupLeftOpen",
                    {"BeginGroup"},
                    MaskEnd::PopMask,
                    "end of log: still open: BeginGroup at line 1"},
        BalanceCase{
            "EndGroupWithoutGroup", {"EndGroup"}, MaskEnd::PopMask, "line 1: EndGroup, but nothing is open"},
        BalanceCase{"GroupClosedInsideClip",
                    {"BeginGroup", "ClipPath", "EndGroup", "PopClip"},
                    MaskEnd::PopMask,
                    "line 3: EndGroup, but the innermost open level is ClipPath at line 2"},
        BalanceCase{"InnerTileLeftOpen",
                    {"BeginTile", "BeginTile", "EndTile"},
                    MaskEnd::PopMask,
                    "end of log: still open: BeginTile at line 1"},
        BalanceCase{
            "EndTileWithoutTile", {"EndTile"}, MaskEnd::PopMask, "line 1: EndTile, but nothing is open"},
        BalanceCase{"TileClosedInsideState",
                    {"BeginTile", "SaveState", "EndTile", "RestoreState"},
                    MaskEnd::PopMask,
                    "line 3: EndTile, but the innermost open level is SaveState at line 2"},
        BalanceCase{"StateLeftOpen",
                    {"SaveState", "SaveState", "RestoreState"},
                    MaskEnd::PopMask,
                    "end of log: still open: SaveState at line 1"},
        BalanceCase{"RestoreWithoutSave",
                    {"RestoreState"},
                    MaskEnd::PopMask,
                    "line 1: RestoreState, but nothing is open"},
        BalanceCase{"SeveralLeftOpenAreAllNamed",
                    {"SaveState", "ClipPath", "BeginTile"},
                    MaskEnd::PopMask,
                    "end of log: still open: SaveState at line 1, ClipPath at line 2, BeginTile at line 3"},
        BalanceCase{"ClipOpenAtPageEnd",
                    {"ClipPath", "PageEnd", "PopClip", "PageEnd"},
                    MaskEnd::PopMask,
                    "end of page at line 2: still open: ClipPath at line 1"},
        BalanceCase{"UnknownOperation",
                    {"SaveState", "FillPaht", "RestoreState"},
                    MaskEnd::PopMask,
                    "line 2: unknown operation \"FillPaht\""}),
    [](const testing::TestParamInfo<BalanceCase> &info) { return info.param.name; });

class BalancedLog : public testing::TestWithParam<BalanceCase> {};

TEST_P(BalancedLog, IsAccepted) {
    const XDrawingBalance verdict = XDrawingBalanceChecker::Check(GetParam().log, GetParam().maskEnd);
    EXPECT_TRUE(verdict.ok) << verdict.message;
}

INSTANTIATE_TEST_SUITE_P(
    Nestings, BalancedLog,
    testing::Values(
        BalanceCase{"Empty", {}, MaskEnd::PopMask, ""},
        BalanceCase{"PathWithMaskClippedToItsGeometry",
                    {"SaveState", "ClipPath", "BeginMask", "ClipPath", "FillShade", "PopClip", "EndMask",
                     "FillPath", "PopMask", "PopClip", "RestoreState"},
                    MaskEnd::PopMask,
                    ""},
        BalanceCase{"AllClipKinds",
                    {"ClipPath", "ClipStrokePath", "ClipText", "ClipStrokeText", "ClipImageMask",
                     "FillImageMask", "PopClip", "PopClip", "PopClip", "PopClip", "PopClip"},
                    MaskEnd::PopMask,
                    ""},
        BalanceCase{
            "MaskInsideMaskContent",
            {"BeginMask", "BeginMask", "EndMask", "FillPath", "PopMask", "EndMask", "FillText", "PopMask"},
            MaskEnd::PopMask,
            ""},
        BalanceCase{"MasksInsideMaskedContent",
                    {"BeginMask", "EndMask", "BeginMask", "EndMask", "PopMask", "PopMask"},
                    MaskEnd::PopMask,
                    ""},
        BalanceCase{
            "NestedTilesWithFlipClips",
            {"BeginTile", "SetMatrix", "ClipPath", "BeginTile", "FillImage", "EndTile", "PopClip", "EndTile"},
            MaskEnd::PopMask,
            ""},
        BalanceCase{"GroupInsideClipInsideState",
                    {"SaveState", "ClipPath", "BeginGroup", "StrokePath", "StrokeText", "IgnoreText",
                     "EndGroup", "PopClip", "RestoreState", "ConcatMatrix", "AddNamedDestination"},
                    MaskEnd::PopMask,
                    ""},
        BalanceCase{"TwoPages",
                    {"ClipPath", "PopClip", "PageEnd", "SaveState", "RestoreState", "PageEnd"},
                    MaskEnd::PopMask,
                    ""},
        BalanceCase{"MaskEndedByPopClip",
                    {"ClipPath", "BeginMask", "FillShade", "EndMask", "FillPath", "PopClip", "PopClip"},
                    MaskEnd::PopClip,
                    ""}),
    [](const testing::TestParamInfo<BalanceCase> &info) { return info.param.name; });

} // namespace
