#include "draw/XDeviceLevels.h"
#include "XRecordingDrawingContext.h"
#include "color/XDeviceColorSpaces.h"
#include "font/XText.h"
#include "geometry/XMatrix.h"
#include "geometry/XPath.h"
#include "geometry/XPoint.h"
#include "geometry/XRect.h"
#include "geometry/XStrokeState.h"
#include "image/XImage.h"
#include "shade/XShade.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

// An image the recorder never asks for pixels.
class BlankImage final : public XImage {
public:
    XPixelMap *GetPixmap(int32_t, int32_t) override { return nullptr; }
    void *GetAuxiliary() override { return nullptr; }
};

// Makes the same call on a recorder directly and through the levels: the levels must log it alike and
// open nothing.
template <typename Call> void ExpectPassedOn(Call call) {
    XRecordingDrawingContext direct;
    call(direct);
    XRecordingDrawingContext device;
    XDeviceLevels levels;
    levels.SetDevice(&device);
    call(levels);
    ASSERT_EQ(direct.GetLog().size(), 1u);
    EXPECT_EQ(device.GetLog(), direct.GetLog());
    EXPECT_EQ(levels.Depth(), 0u);
}

} // namespace

TEST(DeviceLevels, UnwindingClosesInnermostFirstAndFinishesAnOpenMask) {
    XRecordingDrawingContext device;
    XDeviceLevels levels;
    levels.SetDevice(&device);
    const XPath path;
    levels.SaveState();
    levels.ClipPath(path, nullptr, true, XMatrix());
    levels.BeginMask(XRect{0, 0, 1, 1}, false, nullptr, {}, XMaskKind::Image);
    levels.EndMask();
    const size_t mark = levels.Depth();
    levels.SaveState();
    levels.BeginMask(XRect{0, 0, 1, 1}, false, nullptr, {}, XMaskKind::Visual);
    levels.ClipPath(path, nullptr, true, XMatrix());
    device.Clear();
    levels.UnwindTo(mark);
    EXPECT_EQ(device.GetLog(), (std::vector<std::string>{"PopClip", "EndMask", "PopMask", "RestoreState"}));
    EXPECT_EQ(levels.Depth(), mark);
    levels.UnwindTo(0);
    EXPECT_EQ(device.GetLog().size(), 7u);
    EXPECT_EQ(device.GetLog().back(), "RestoreState");
    EXPECT_EQ(levels.Depth(), 0u);
}

TEST(DeviceLevels, OperationsThatOpenNoLevelReachTheDeviceUnchanged) {
    XPath path;
    path.MoveTo(1, 2);
    path.LineTo(3.5, 4);
    XStrokeState stroke;
    stroke.m_LineWidth = 2.5;
    XText run(nullptr, XMatrix(12, 0, 0, 12, 0, 0), XMatrix(), 12, false);
    run.AddGlyph(36, 'A', 10, 20);
    XShade shade;
    shade.m_Type = XShade::kRadial;
    BlankImage image;
    const XMatrix ctm(2, 0, 0, 3, 4, 5);
    const std::array color{0.25, 0.5, 0.75};
    const XColorSpace &rgb = *GetDeviceRGB();

    ExpectPassedOn([&](auto &target) { target.FillPath(path, true, ctm, rgb, color, 0.5); });
    ExpectPassedOn([&](auto &target) { target.StrokePath(path, stroke, ctm, rgb, color, 0.25); });
    ExpectPassedOn([&](auto &target) { target.FillText(run, ctm, rgb, color, 0.75); });
    ExpectPassedOn([&](auto &target) { target.FillShade(shade, ctm, 1, 0.5); });
    ExpectPassedOn([&](auto &target) { target.FillImage(image, ctm, 7, 0.25); });
    ExpectPassedOn([&](auto &target) { target.SetMatrix(ctm); });
    ExpectPassedOn([&](auto &target) { target.AddNamedDestination("Target", 6, 3, XPoint(1.5, 2.5)); });
}

TEST(DeviceLevels, FlagsAndKindsReachTheDeviceAsItsIntegers) {
    XText run(nullptr, XMatrix(12, 0, 0, 12, 0, 0), XMatrix(), 12, false);
    run.AddGlyph(36, 'A', 10, 20);
    XShade shade;
    const XRect box{0, 0, 1, 1};
    using Call = std::function<void(XDeviceLevels &)>;
    const auto text = [&](XDeviceLevels::TextClip part) -> Call {
        return [&run, part](XDeviceLevels &l) { l.ClipText(run, XMatrix(), part); };
    };
    const auto mask = [&](XMaskKind kind) -> Call {
        return [&box, kind](XDeviceLevels &l) { l.BeginMask(box, false, nullptr, {}, kind); };
    };
    const auto tile = [&](XTileMode mode, bool image, bool stroke) -> Call {
        return [&box, mode, image, stroke](XDeviceLevels &l) {
            l.BeginTile(box, box, XMatrix(), XMatrix(), mode, 1, 1, image, stroke);
        };
    };
    const auto fill = [&](bool stroke) -> Call {
        return [&shade, stroke](XDeviceLevels &l) { l.FillShade(shade, XMatrix(), stroke, 1); };
    };
    const std::pair<Call, std::string> cases[] = {
        {text(XDeviceLevels::TextClip::Single), " accumulate=0 "},
        {text(XDeviceLevels::TextClip::First), " accumulate=1 "},
        {text(XDeviceLevels::TextClip::Following), " accumulate=2 "},
        {mask(XMaskKind::SolidColor), " kind=0"},
        {mask(XMaskKind::Image), " kind=1"},
        {mask(XMaskKind::Visual), " kind=2"},
        {mask(XMaskKind::LinearGradient), " kind=3"},
        {mask(XMaskKind::RadialGradient), " kind=4"},
        {tile(XTileMode::None, false, false), " mode=0 xstep=1 ystep=1 imagetile=0 stroke=0"},
        {tile(XTileMode::Tile, true, false), " mode=1 xstep=1 ystep=1 imagetile=1 stroke=0"},
        {tile(XTileMode::FlipX, false, true), " mode=2 xstep=1 ystep=1 imagetile=0 stroke=1"},
        {tile(XTileMode::FlipY, true, true), " mode=3 xstep=1 ystep=1 imagetile=1 stroke=1"},
        {tile(XTileMode::FlipXY, false, false), " mode=4 xstep=1 ystep=1 imagetile=0 stroke=0"},
        {fill(false), " stroke=0 "},
        {fill(true), " stroke=1 "},
    };
    for (const auto &[call, field] : cases) {
        XRecordingDrawingContext device;
        XDeviceLevels levels;
        levels.SetDevice(&device);
        call(levels);
        ASSERT_EQ(device.GetLog().size(), 1u) << field;
        EXPECT_NE(device.GetLog()[0].find(field), std::string::npos) << device.GetLog()[0];
    }
}
