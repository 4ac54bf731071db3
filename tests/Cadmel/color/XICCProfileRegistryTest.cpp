#include "ColorTestSupport.h"
#include "ScratchFolder.h"

#include "color/XDeviceColorSpaces.h"
#include "color/XICCBasedColorspace.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace colortest;

namespace {

TEST(ICCProfileRegistry, InsertUnderATakenKeyKeepsTheFirst) {
    auto registry = XICCProfileRegistry::GetInstance();
    cmsHPROFILE first = cmsCreate_sRGBProfile();
    cmsHPROFILE second = cmsCreateLab4Profile(nullptr);
    EXPECT_EQ(registry->Insert("insert-test", first), first);
    EXPECT_EQ(registry->Insert("insert-test", second), first);
    EXPECT_EQ(registry->Find("insert-test"), first);
    EXPECT_EQ(cmsGetColorSpace(registry->Find("insert-test")), cmsSigRgbData);
    EXPECT_EQ(registry->Find("never-registered"), nullptr);
}

TEST(ICCProfileRegistry, FindOrLoadOpensAKeyOnce) {
    auto registry = XICCProfileRegistry::GetInstance();
    const std::vector<uint8_t> gray = GrayProfileBytes(2.2);
    const std::vector<uint8_t> rgb = SRGBProfileBytes();
    cmsHPROFILE loaded = registry->FindOrLoadProfile("load-test", gray.data(), gray.size());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(registry->FindOrLoadProfile("load-test", rgb.data(), rgb.size()), loaded);
    EXPECT_EQ(cmsGetColorSpace(loaded), cmsSigGrayData);
}

TEST(ICCProfileRegistry, RefusedBytesPrintAndLeaveTheKeyFree) {
    auto registry = XICCProfileRegistry::GetInstance();
    const uint8_t junk[] = {'a', 'c', 's', 'p', 0, 0, 0, 0};
    testing::internal::CaptureStdout();
    EXPECT_EQ(registry->LoadProfile("junk", junk, sizeof junk), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Failed to load ICC profile");
    EXPECT_EQ(registry->Find("junk"), nullptr);
}

TEST(ICCProfileRegistry, DefaultProfilesComeFromTheResourceFolder) {
    ScratchFolder folder;
    ScopedResources resources(folder.Path());
    auto registry = XICCProfileRegistry::GetInstance();
    EXPECT_EQ(registry->GetCMYKProfile(), nullptr);
    EXPECT_EQ(registry->GetGrayProfile(), nullptr);

    // Missing resources are looked for again at the next call.
    WriteFileBytes(folder / "USWebCoatedSWOP.icc", BundledProfileBytes("USWebCoatedSWOP.icc"));
    WriteFileBytes(folder / "GenericGray.icc", BundledProfileBytes("GenericGray.icc"));
    cmsHPROFILE cmyk = registry->GetCMYKProfile();
    cmsHPROFILE gray = registry->GetGrayProfile();
    ASSERT_NE(cmyk, nullptr);
    ASSERT_NE(gray, nullptr);
    EXPECT_EQ(cmsGetColorSpace(cmyk), cmsSigCmykData);
    EXPECT_EQ(cmsGetColorSpace(gray), cmsSigGrayData);
    EXPECT_EQ(registry->Find("XCMYK"), cmyk);
    EXPECT_EQ(registry->Find("XGRAY"), gray);
    EXPECT_EQ(registry->GetCMYKProfile(), cmyk);

    cmsHPROFILE srgb = registry->GetSRGBProfile();
    ASSERT_NE(srgb, nullptr);
    EXPECT_EQ(registry->Find("XSRGB"), srgb);
    EXPECT_EQ(registry->GetTargetProfile(GetDeviceGray()), gray);
    EXPECT_EQ(registry->GetTargetProfile(GetDeviceCMYK()), cmyk);
    EXPECT_EQ(registry->GetTargetProfile(GetDeviceRGB()), srgb);
    EXPECT_EQ(registry->GetTargetProfile(GetDeviceBGR()), srgb);
}

TEST(ICCProfileRegistry, UnreadableOrRefusedResourceGivesNoProfile) {
    ScratchFolder folder;
    ScopedResources resources(folder.Path());
    WriteFileBytes(folder / "GenericGray.icc", "");
    std::filesystem::create_directory(folder / "USWebCoatedSWOP.icc");
    auto registry = XICCProfileRegistry::GetInstance();
    testing::internal::CaptureStdout();
    EXPECT_EQ(registry->GetGrayProfile(), nullptr);
    EXPECT_EQ(registry->GetCMYKProfile(), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    WriteFileBytes(folder / "GenericGray.icc", "not a profile");
    testing::internal::CaptureStdout();
    EXPECT_EQ(registry->GetGrayProfile(), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Failed to load ICC profile");
}

TEST(ICCProfileRegistry, DestroyInstanceStartsAnEmptyRegistry) {
    auto before = XICCProfileRegistry::GetInstance();
    ASSERT_NE(before->GetSRGBProfile(), nullptr);
    EXPECT_EQ(XICCProfileRegistry::GetInstance(), before);
    XICCProfileRegistry::DestroyInstance();
    auto after = XICCProfileRegistry::GetInstance();
    EXPECT_NE(after, before);
    EXPECT_EQ(after->Find("XSRGB"), nullptr);
    EXPECT_NE(before->Find("XSRGB"), nullptr); // still open for whoever holds the old registry
}

TEST(ICCProfileRegistry, TransformsAreMadeOnceAndNullWhenImpossible) {
    auto registry = XICCProfileRegistry::GetInstance();
    cmsHPROFILE srgb = registry->GetSRGBProfile();
    cmsHPROFILE gray = registry->GetGrayProfile();
    ASSERT_NE(gray, nullptr);
    cmsHTRANSFORM transform = registry->GetTransform(srgb, TYPE_RGB_DBL, gray, TYPE_GRAY_DBL);
    ASSERT_NE(transform, nullptr);
    EXPECT_EQ(registry->GetTransform(srgb, TYPE_RGB_DBL, gray, TYPE_GRAY_DBL), transform);
    EXPECT_NE(registry->GetTransform(srgb, TYPE_RGB_DBL, srgb, TYPE_RGB_DBL), transform);

    const std::vector<uint8_t> untagged = UntaggedGrayProfileBytes();
    cmsHPROFILE broken = registry->FindOrLoadProfile("untagged", untagged.data(), untagged.size());
    ASSERT_NE(broken, nullptr);
    EXPECT_EQ(registry->GetTransform(broken, TYPE_GRAY_DBL, srgb, TYPE_RGB_DBL), nullptr);
    EXPECT_EQ(registry->GetTransform(nullptr, TYPE_GRAY_DBL, srgb, TYPE_RGB_DBL), nullptr);
}

// Several threads load, convert and let go of registries at once; every result matches the one made alone.
TEST(ICCProfileRegistry, ConcurrentConversionsAgreeWithSingleThreadedOnes) {
    const std::vector<std::vector<uint8_t>> profiles = {SRGBProfileBytes(), GrayProfileBytes(1.8),
                                                        BundledProfileBytes("USWebCoatedSWOP.icc")};
    const double colors[3][4] = {{0.8, 0.3, 0.1, 0}, {0.35, 0, 0, 0}, {0.1, 0.6, 0.3, 0.2}};
    XColorSpace *const targets[3] = {GetDeviceRGB(), GetDeviceGray(), GetDeviceCMYK()};

    // expected[p][t]: profile p into target t; expected[3][t]: DeviceCMYK colour 2 into target t.
    double expected[4][3][4] = {};
    for (int p = 0; p < 3; ++p) {
        ColorSpacePtr space(
            new XICCBasedColorspace("mt/" + std::to_string(p), profiles[p].data(), profiles[p].size()));
        for (int t = 0; t < 3; ++t)
            space->ConvertColor(colors[p], targets[t], expected[p][t]);
    }
    for (int t = 0; t < 3; ++t)
        GetDeviceCMYK()->ConvertColor(colors[2], targets[t], expected[3][t]);
    const std::vector<uint8_t> pixels = {10, 200, 30, 40, 255, 0, 0, 0, 255, 128};
    uint8_t expectedPixels[8];
    GetDeviceCMYK()->ConvertPixels(pixels.data(), GetDeviceRGB(), expectedPixels, 2);
    XICCProfileRegistry::DestroyInstance();

    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < 6; ++w) {
        threads.emplace_back([&, w] {
            for (int round = 0; round < 40; ++round) {
                if (w == 0 && round % 10 == 9)
                    XICCProfileRegistry::DestroyInstance();
                const int p = (w + round) % 3;
                ColorSpacePtr space(new XICCBasedColorspace("mt/" + std::to_string(p), profiles[p].data(),
                                                            profiles[p].size()));
                for (int t = 0; t < 3; ++t) {
                    double out[4] = {};
                    space->ConvertColor(colors[p], targets[t], out);
                    double device[4] = {};
                    GetDeviceCMYK()->ConvertColor(colors[2], targets[t], device);
                    for (int i = 0; i < targets[t]->m_NComponents; ++i)
                        if (out[i] != expected[p][t][i] || device[i] != expected[3][t][i])
                            ++mismatches;
                }
                uint8_t out[8];
                GetDeviceCMYK()->ConvertPixels(pixels.data(), GetDeviceRGB(), out, 2);
                if (!std::equal(out, out + 8, expectedPixels))
                    ++mismatches;
            }
        });
    }
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(mismatches.load(), 0);
}

} // namespace
