/*
 * Tests XPSDeviceLevels, which records each save, clip and mask it passes to the device so that
 * UnwindTo can close them back to a recorded depth. Unwinding to the mark closes the inner clip
 * first, then finishes the open mask with EndMask before PopMask, then restores. The full unwind
 * adds three more lines for the outer state, clip and finished mask, ending with RestoreState.
 */
#include "render/XPSDeviceLevels.h"
#include "XRecordingDrawingContext.h"
#include "geometry/XPath.h"
#include "geometry/XRect.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(DeviceLevels, UnwindingClosesInnermostFirstAndFinishesAnOpenMask) {
    XRecordingDrawingContext device;
    XPSDeviceLevels levels;
    levels.SetDevice(&device);
    const XPath path;
    levels.SaveState();
    levels.ClipPath(path, nullptr, true, XMatrix());
    levels.BeginMask(XRect{0, 0, 1, 1}, false, nullptr, {}, 1);
    levels.EndMask();
    const size_t mark = levels.Depth();
    levels.SaveState();
    levels.BeginMask(XRect{0, 0, 1, 1}, false, nullptr, {}, 2);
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
