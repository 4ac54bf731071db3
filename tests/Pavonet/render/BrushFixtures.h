// Brush tests: a recording device that also logs what the recorder leaves out of shades and images, the
// pages drawn into it, and small PNG image parts.
#pragma once

#include "PNGBytes.h"
#include "RenderFixtures.h"
#include "color/XColorSpace.h"
#include "document/XPSPage.h"
#include "image/XXPSImage.h"
#include "shade/XShade.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace BrushFixtures {

using Lines = std::vector<std::string>;

inline std::string Number(double value) {
    return XRecordingDrawingContext::FormatNumber(value);
}

inline std::string List(std::span<const double> values) {
    std::string text = "[";
    for (size_t i = 0; i < values.size(); ++i)
        text += (i ? " " : "") + Number(values[i]);
    return text + "]";
}

// Logs as XRecordingDrawingContext does, and adds to each FillShade line the shade's spread, extend
// flags, box, colour space, geometry, every stop and colour-table entries 0, 64, 128 and 255; to each
// FillImage line the image's name, size and resolution.
class BrushDevice final : public XRecordingDrawingContext {
public:
    void FillShade(const XShade &s, const XMatrix &m, int32_t k, double a) override {
        XRecordingDrawingContext::FillShade(s, m, k, a);
        std::string extra = " spread=" + std::to_string(s.m_Spread) + " extend=[" +
                            std::to_string(s.m_ExtendStart) + " " + std::to_string(s.m_ExtendEnd) + "]";
        extra += " bbox=" + List(std::array{s.m_BBox.x1, s.m_BBox.y1, s.m_BBox.x2, s.m_BBox.y2});
        extra += " cs=" + std::string(s.m_ColorSpace && s.m_ColorSpace->GetName() ? s.m_ColorSpace->GetName()
                                                                                  : "none");
        extra += " geometry=" + List(std::array{s.m_X0, s.m_Y0, s.m_R0, s.m_X1, s.m_Y1, s.m_R1});
        extra += " allstops=[";
        for (int32_t i = 0; i < s.m_StopCount; ++i)
            extra += (i ? " " : "") + List(std::span<const double>(s.Stop(i), 5));
        extra += "] function=" + std::to_string(s.m_UseFunction) + " table=[";
        for (int entry : {0, 64, 128, 255})
            extra += (entry ? " " : "") + List(std::span<const double>(s.m_Function[entry], 4));
        m_Extras[GetLog().size() - 1] = extra + "]";
    }
    void FillImage(XImage &i, const XMatrix &m, int32_t r, double a) override {
        XRecordingDrawingContext::FillImage(i, m, r, a);
        const auto &image = dynamic_cast<const XXPSImage &>(i);
        m_Extras[GetLog().size() - 1] = " image=" + image.m_Name + " size=" + std::to_string(image.m_Width) +
                                        "x" + std::to_string(image.m_Height) +
                                        " res=" + List(std::array{image.m_XResolution, image.m_YResolution});
    }

    // The log with the additions.
    Lines LogWithExtras() const {
        Lines lines = GetLog();
        for (const auto &[index, extra] : m_Extras)
            lines[index] += extra;
        return lines;
    }

private:
    std::map<size_t, std::string> m_Extras;
};

// As RenderFixtures::Rendered, with the device's additions in the log; a type of this namespace, so that
// Inner here is the one found for it.
struct Rendered {
    Lines log; // ends in "PageEnd"
    int code = 0;
    std::string output;
    XDrawingBalance balance;
};

inline Rendered Render(RenderFixtures::Document &doc, int n = 0, bool raster = false) {
    BrushDevice device;
    const RenderFixtures::Rendered drawn = RenderFixtures::RenderInto(device, doc, n, raster);
    return {device.LogWithExtras(), drawn.code, drawn.output, drawn.balance};
}

// Draws one page (100 x 200) holding `content`, with further parts, and checks that the log balances;
// `raster` draws it with the raster device's profile.
inline Rendered RenderContent(std::string_view content,
                              const std::vector<std::pair<std::string, std::string>> &parts = {},
                              bool raster = false) {
    auto doc = RenderFixtures::Open({{RenderFixtures::Page(content), {}}}, parts);
    Rendered rendered = Render(*doc, 0, raster);
    EXPECT_TRUE(rendered.balance) << rendered.balance.message;
    return rendered;
}

// The lines inside the path's saved state and the page clip.
inline Lines Inner(const Rendered &rendered) {
    Lines lines = rendered.log;
    if (lines.size() >= 5 && lines[0].starts_with("ClipPath") && lines[1] == "SaveState" &&
        lines[lines.size() - 3] == "RestoreState" && lines[lines.size() - 2] == "PopClip")
        return {lines.begin() + 2, lines.end() - 3};
    return lines;
}

// A rectangle path from (10, 20) to (60, 80) filled with `brush` (a property element's content).
inline std::string FilledPath(std::string_view brush, std::string_view attributes = "") {
    return R"(<Path Data="M 10,20 L 60,20 60,80 10,80 Z" )" + std::string(attributes) + "><Path.Fill>" +
           std::string(brush) + "</Path.Fill></Path>";
}

inline const std::string kPathClip =
    "ClipPath scissor=none evenodd=1 ctm=[1 0 0 1 0 0] path=M 10 20 L 60 20 L 60 "
    "80 L 10 80 Z";

} // namespace BrushFixtures
