/*
 * Tests CreateColorSpaceFromICCData with profiles built by Little CMS. A usable profile must give
 * an ICCBased space with its component count, profile bytes, alternate device space and range
 * filled in. RenderImageSamples must then convert samples through the profile to RGB. Empty,
 * truncated, mis-signed, random and Lab profiles must give null.
 */
#include "pdfread/PDFImageColorSpace.h"
#include "pdfread/PDFImageRendering.h"

#include <gtest/gtest.h>

#include <lcms2.h>

#include <string>
#include <vector>

namespace {

using Kind = PDFImageColorSpace::Kind;

std::vector<uint8_t> Saved(cmsHPROFILE profile) {
    // The first call with a null buffer only reports the size; the second call writes the profile.
    // The profile is closed afterwards, so callers pass ownership in.
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::vector<uint8_t> bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

std::vector<uint8_t> LinearGrayProfile() {
    cmsToneCurve *linear = cmsBuildGamma(nullptr, 1.0);
    std::vector<uint8_t> bytes = Saved(cmsCreateGrayProfile(cmsD50_xyY(), linear));
    cmsFreeToneCurve(linear);
    return bytes;
}

struct ICCCase {
    std::string name;
    std::vector<uint8_t> profile;
    int32_t components;
    Kind alternate;
    std::vector<uint8_t> samples;
    std::vector<int> rgb;
};

TEST(CreateColorSpaceFromICCData, ProfilesTransformTheirSamples) {
    const ICCCase cases[] = {
        // Linear gray 0.5 is about 188 in sRGB: the profile, not the device space, is used.
        {"linear gray", LinearGrayProfile(), 1, Kind::DeviceGray, {128, 0}, {188, 188, 188, 0, 0, 0}},
        {"sRGB", Saved(cmsCreate_sRGBProfile()), 3, Kind::DeviceRGB, {200, 100, 50}, {200, 100, 50}},
    };
    for (const ICCCase &c : cases) {
        const PDFColorSpaceRef space = CreateColorSpaceFromICCData(c.profile);
        ASSERT_NE(space, nullptr) << c.name;
        EXPECT_EQ(space->kind, Kind::ICCBased) << c.name;
        EXPECT_EQ(space->components, c.components) << c.name;
        EXPECT_EQ(space->profile, c.profile) << c.name;
        ASSERT_NE(space->alternate, nullptr) << c.name;
        EXPECT_EQ(space->alternate->kind, c.alternate) << c.name;
        // The range holds one minimum and one maximum per component.
        EXPECT_EQ(space->range.size(), static_cast<size_t>(2 * c.components)) << c.name;

        PDFExtractedImage image;
        // One RGB triple is expected per pixel, so the gray case renders two pixels, 128 and 0,
        // and sRGB renders one.
        const auto width = static_cast<int32_t>(c.rgb.size() / 3);
        ASSERT_TRUE(RenderImageSamples(*space, c.samples, width, 1, 8, {}, image)) << c.name;
        EXPECT_EQ(image.model, ImageColorModel::RGB) << c.name;
        ASSERT_EQ(image.samples.size(), c.rgb.size()) << c.name;
        for (size_t i = 0; i < c.rgb.size(); ++i)
            EXPECT_NEAR(image.samples[i], c.rgb[i], 2) << c.name << " sample " << i;
    }
}

TEST(CreateColorSpaceFromICCData, RejectsMissingDamagedAndUnusableProfiles) {
    const std::vector<uint8_t> good = Saved(cmsCreate_sRGBProfile());
    std::vector<uint8_t> badSignature = good;
    badSignature[36] = 'x'; // the "acsp" file signature
    const std::vector<uint8_t> rejected[] = {
        {},
        std::vector<uint8_t>(good.begin(), good.begin() + 100),
        badSignature,
        std::vector<uint8_t>(500, 0xa5),
        Saved(cmsCreateLab4Profile(nullptr)),
    };
    for (size_t i = 0; i < std::size(rejected); ++i)
        EXPECT_EQ(CreateColorSpaceFromICCData(rejected[i]), nullptr) << "case " << i;
}

} // namespace
