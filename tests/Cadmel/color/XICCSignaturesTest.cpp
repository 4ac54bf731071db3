#include "color/XICCSignatures.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ICCSignatures, NamesDropTrailingBlanks) {
    const struct {
        uint32_t signature;
        const char *name;
    } cases[] = {
        {cmsSigGrayData, "GRAY"},    {cmsSigRgbData, "RGB"},     {cmsSigCmyData, "CMY"},
        {cmsSigCmykData, "CMYK"},    {cmsSigXYZData, "XYZ"},     {cmsSigLabData, "Lab"},
        {cmsSigLuvData, "Luv"},      {cmsSigLuvKData, "LuvK"},   {cmsSigYCbCrData, "YCbr"},
        {cmsSigYxyData, "Yxy"},      {cmsSigHsvData, "HSV"},     {cmsSigHlsData, "HLS"},
        {cmsSigNamedData, "nmcl"},   {cmsSig1colorData, "1CLR"}, {cmsSig10colorData, "ACLR"},
        {cmsSig15colorData, "FCLR"}, {cmsSigMCH1Data, "MCH1"},   {cmsSigMCHFData, "MCHF"},
    };
    for (const auto &c : cases)
        EXPECT_STREQ(ColorSpaceSignatureName(c.signature), c.name);
}

TEST(ICCSignatures, UnknownSignatureHasNoName) {
    EXPECT_EQ(ColorSpaceSignatureName(0), nullptr);
    EXPECT_EQ(ColorSpaceSignatureName(0x47434C52 /* "GCLR" */), nullptr);
    EXPECT_EQ(ColorSpaceSignatureName(cmsSigDisplayClass), nullptr);
}

TEST(ICCSignatures, PixelFormatFollowsTheSignature) {
    EXPECT_EQ(ICCPixelFormat(cmsSigGrayData), TYPE_GRAY_DBL);
    EXPECT_EQ(ICCPixelFormat(cmsSig1colorData), TYPE_GRAY_DBL);
    EXPECT_EQ(ICCPixelFormat(cmsSigMCH1Data), TYPE_GRAY_DBL);
    EXPECT_EQ(ICCPixelFormat(cmsSigCmykData), TYPE_CMYK_DBL);
    EXPECT_EQ(ICCPixelFormat(cmsSig4colorData), TYPE_CMYK_DBL);
    EXPECT_EQ(ICCPixelFormat(cmsSigLabData), TYPE_Lab_DBL);
    EXPECT_EQ(ICCPixelFormat(cmsSigXYZData), TYPE_XYZ_DBL);
    EXPECT_EQ(ICCPixelFormat(cmsSigRgbData), TYPE_RGB_DBL);
    EXPECT_EQ(ICCPixelFormat(cmsSig3colorData), TYPE_RGB_DBL);
    EXPECT_EQ(ICCPixelFormat(cmsSig13colorData), TYPE_RGB_DBL);
    EXPECT_EQ(ICCPixelFormat(cmsSigMCHFData), TYPE_RGB_DBL);

    // The rest carry doubles, one per channel, in 0 to 1 (not as ink percentages).
    const struct {
        cmsColorSpaceSignature signature;
        cmsUInt32Number channels;
    } plain[] = {{cmsSig2colorData, 2}, {cmsSigMCH5Data, 5}, {cmsSig12colorData, 12}, {cmsSigCmyData, 3},
                 {cmsSigHsvData, 3},    {cmsSigLuvKData, 4}, {cmsSigYCbCrData, 3}};
    for (const auto &c : plain) {
        const cmsUInt32Number format = ICCPixelFormat(c.signature);
        EXPECT_EQ(T_CHANNELS(format), c.channels);
        EXPECT_EQ(T_FLOAT(format), 1u);
        EXPECT_EQ(T_BYTES(format), 0u);
        EXPECT_EQ(T_COLORSPACE(format), static_cast<cmsUInt32Number>(PT_ANY));
    }
}

} // namespace
