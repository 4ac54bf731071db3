#include "ColorTestSupport.h"

#include "color/XDeviceColorSpaces.h"
#include "color/XICCBasedColorspace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using namespace colortest;

namespace {

using ICCSpacePtr = std::unique_ptr<XICCBasedColorspace, ColorSpaceReleaser>;

double Clamp01(double v) {
    return std::clamp(v, 0.0, 1.0);
}

// The colour converted here with Little CMS from `profile` into the bundled target profile of `target`.
std::vector<double> Expected(cmsHPROFILE profile, cmsUInt32Number inputFormat,
                             const std::vector<double> &input, XColorSpace *target) {
    ProfilePtr output;
    cmsUInt32Number outputFormat = TYPE_RGB_DBL;
    if (target == GetDeviceGray()) {
        output = OpenProfile(BundledProfileBytes("GenericGray.icc"));
        outputFormat = TYPE_GRAY_DBL;
    } else if (target == GetDeviceCMYK()) {
        output = OpenProfile(BundledProfileBytes("USWebCoatedSWOP.icc"));
        outputFormat = TYPE_CMYK_DBL;
    } else {
        output.reset(cmsCreate_sRGBProfile());
    }
    std::vector<double> result = TransformOne(profile, inputFormat, output.get(), outputFormat, input);
    for (double &v : result)
        v = outputFormat == TYPE_CMYK_DBL ? v / 100 : Clamp01(v);
    if (target == GetDeviceBGR())
        std::swap(result[0], result[2]);
    return result;
}

struct ICCCase {
    const char *label;
    std::function<std::vector<uint8_t>()> bytes;
    cmsUInt32Number format;                        // the input format Little CMS is given
    std::function<double(size_t, double)> prepare; // component index, value -> what Little CMS receives
    std::vector<double> color;
};

double Plain(size_t, double v) {
    return Clamp01(v);
}
double Percent(size_t, double v) {
    return v <= 0 ? 0 : v >= 1 ? 100 : 100 * v;
}
double Lab(size_t i, double v) {
    return i == 0 ? std::clamp(128 * v, 0.0, 128.0) : Clamp01(v);
}

TEST(ICCBasedColorspace, ConvertsLikeLittleCMSIntoEveryDeviceSpace) {
    const ICCCase cases[] = {
        {"sRGB", SRGBProfileBytes, TYPE_RGB_DBL, Plain, {0.8, 0.3, 0.1}},
        {"sRGB out of range", SRGBProfileBytes, TYPE_RGB_DBL, Plain, {1.5, -0.2, 0.5}},
        {"gray gamma 1.8", [] { return GrayProfileBytes(1.8); }, TYPE_GRAY_DBL, Plain, {0.35}},
        {"CMYK",
         [] { return BundledProfileBytes("USWebCoatedSWOP.icc"); },
         TYPE_CMYK_DBL,
         Percent,
         {0.1, 0.6, 1.3, -0.5}},
        {"Lab", LabProfileBytes, TYPE_Lab_DBL, Lab, {0.5, 0.25, 0.75}},
    };
    for (const ICCCase &c : cases) {
        SCOPED_TRACE(c.label);
        const std::vector<uint8_t> bytes = c.bytes();
        ICCSpacePtr space(new XICCBasedColorspace(std::string("doc/") + c.label, bytes.data(), bytes.size()));
        EXPECT_EQ(space->m_Kind, 6);
        EXPECT_EQ(space->GetName(), nullptr);
        ASSERT_EQ(space->m_NComponents, static_cast<int32_t>(c.color.size()));

        ProfilePtr profile = OpenProfile(bytes);
        std::vector<double> input;
        for (size_t i = 0; i < c.color.size(); ++i)
            input.push_back(c.prepare(i, c.color[i]));
        for (XColorSpace *target : {GetDeviceRGB(), GetDeviceBGR(), GetDeviceGray(), GetDeviceCMYK()}) {
            SCOPED_TRACE(target->GetName());
            const std::vector<double> expected = Expected(profile.get(), c.format, input, target);
            std::vector<double> out(static_cast<size_t>(target->m_NComponents), -7);
            space->ConvertColor(c.color.data(), target, out.data());
            ASSERT_EQ(out.size(), expected.size());
            for (size_t i = 0; i < out.size(); ++i)
                EXPECT_DOUBLE_EQ(out[i], expected[i]) << "component " << i;
        }
    }
}

TEST(ICCBasedColorspace, RefusedProfilePrintsAndConvertsAsRGB) {
    const std::string junk = "this is not an ICC profile at all, just some bytes";
    const auto *bytes = reinterpret_cast<const uint8_t *>(junk.data());
    testing::internal::CaptureStdout();
    ICCSpacePtr space(new XICCBasedColorspace("doc/junk.icc", bytes, junk.size()));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Failed to load ICC profile");
    EXPECT_EQ(space->m_Profile, nullptr);
    EXPECT_EQ(space->m_NComponents, 3);

    // Every attempt tries again and says so again.
    testing::internal::CaptureStdout();
    ICCSpacePtr again(new XICCBasedColorspace("doc/junk.icc", bytes, junk.size()));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Failed to load ICC profile");

    const double color[3] = {1, 0.5, 0};
    double rgb[3] = {-7, -7, -7}, bgr[3], gray = -7, cmyk[4];
    space->ConvertColor(color, GetDeviceRGB(), rgb);
    space->ConvertColor(color, GetDeviceBGR(), bgr);
    space->ConvertColor(color, GetDeviceGray(), &gray);
    space->ConvertColor(color, GetDeviceCMYK(), cmyk);
    EXPECT_EQ(std::vector<double>(rgb, rgb + 3), (std::vector<double>{1, 0.5, 0}));
    EXPECT_EQ(std::vector<double>(bgr, bgr + 3), (std::vector<double>{0, 0.5, 1}));
    EXPECT_DOUBLE_EQ(gray, 0.30000001192092896 + 0.5899999737739563 * 0.5);
    EXPECT_EQ(std::vector<double>(cmyk, cmyk + 4), (std::vector<double>{0, 0.5, 1, 0}));
}

TEST(ICCBasedColorspace, EmptyProfileDataIsRefused) {
    testing::internal::CaptureStdout();
    ICCSpacePtr space(new XICCBasedColorspace("doc/empty.icc", nullptr, 0));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Failed to load ICC profile");
    EXPECT_EQ(space->m_Profile, nullptr);
}

// A gray profile that opens but yields no transform falls back as gray, reading only its one value.
TEST(ICCBasedColorspace, ProfileWithoutTransformFallsBackByComponentCount) {
    const std::vector<uint8_t> bytes = UntaggedGrayProfileBytes();
    ICCSpacePtr space(new XICCBasedColorspace("doc/untagged.icc", bytes.data(), bytes.size()));
    ASSERT_NE(space->m_Profile, nullptr);
    ASSERT_EQ(space->m_NComponents, 1);
    const double gray[1] = {0.25};
    double rgb[3], cmyk[4];
    space->ConvertColor(gray, GetDeviceRGB(), rgb);
    space->ConvertColor(gray, GetDeviceCMYK(), cmyk);
    EXPECT_EQ(std::vector<double>(rgb, rgb + 3), (std::vector<double>{0.25, 0.25, 0.25}));
    EXPECT_EQ(std::vector<double>(cmyk, cmyk + 4), (std::vector<double>{0, 0, 0, 0.75}));
}

TEST(ICCBasedColorspace, SameKeyKeepsTheFirstProfile) {
    const std::vector<uint8_t> gray = GrayProfileBytes(2.2);
    const std::vector<uint8_t> rgb = SRGBProfileBytes();
    ICCSpacePtr first(new XICCBasedColorspace("doc/shared.icc", gray.data(), gray.size()));
    ICCSpacePtr second(new XICCBasedColorspace("doc/shared.icc", rgb.data(), rgb.size()));
    EXPECT_EQ(second->m_Profile, first->m_Profile);
    EXPECT_EQ(second->m_NComponents, 1);
}

// The colour space keeps its registry, so its profile stays open after the registry is let go.
TEST(ICCBasedColorspace, OutlivesTheRegistryInstanceItCameFrom) {
    const std::vector<uint8_t> bytes = SRGBProfileBytes();
    ICCSpacePtr space(new XICCBasedColorspace("doc/kept.icc", bytes.data(), bytes.size()));
    const double color[3] = {0.2, 0.4, 0.6};
    double before[3], after[3];
    space->ConvertColor(color, GetDeviceRGB(), before);
    XICCProfileRegistry::DestroyInstance();
    EXPECT_EQ(XICCProfileRegistry::GetInstance()->Find("doc/kept.icc"), nullptr);
    space->ConvertColor(color, GetDeviceRGB(), after);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(before[i], after[i]);
}

} // namespace
