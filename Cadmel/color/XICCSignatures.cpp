#include "color/XICCSignatures.h"

namespace {

struct SignatureName {
    uint32_t signature;
    const char *name;
};

constexpr SignatureName kNames[] = {
    {cmsSigGrayData, "GRAY"},    {cmsSigRgbData, "RGB"},      {cmsSigCmyData, "CMY"},
    {cmsSigCmykData, "CMYK"},    {cmsSigXYZData, "XYZ"},      {cmsSigLabData, "Lab"},
    {cmsSigLuvData, "Luv"},      {cmsSigLuvKData, "LuvK"},    {cmsSigYCbCrData, "YCbr"},
    {cmsSigYxyData, "Yxy"},      {cmsSigHsvData, "HSV"},      {cmsSigHlsData, "HLS"},
    {cmsSigNamedData, "nmcl"},   {cmsSig1colorData, "1CLR"},  {cmsSig2colorData, "2CLR"},
    {cmsSig3colorData, "3CLR"},  {cmsSig4colorData, "4CLR"},  {cmsSig5colorData, "5CLR"},
    {cmsSig6colorData, "6CLR"},  {cmsSig7colorData, "7CLR"},  {cmsSig8colorData, "8CLR"},
    {cmsSig9colorData, "9CLR"},  {cmsSig10colorData, "ACLR"}, {cmsSig11colorData, "BCLR"},
    {cmsSig12colorData, "CCLR"}, {cmsSig13colorData, "DCLR"}, {cmsSig14colorData, "ECLR"},
    {cmsSig15colorData, "FCLR"}, {cmsSigMCH1Data, "MCH1"},    {cmsSigMCH2Data, "MCH2"},
    {cmsSigMCH3Data, "MCH3"},    {cmsSigMCH4Data, "MCH4"},    {cmsSigMCH5Data, "MCH5"},
    {cmsSigMCH6Data, "MCH6"},    {cmsSigMCH7Data, "MCH7"},    {cmsSigMCH8Data, "MCH8"},
    {cmsSigMCH9Data, "MCH9"},    {cmsSigMCHAData, "MCHA"},    {cmsSigMCHBData, "MCHB"},
    {cmsSigMCHCData, "MCHC"},    {cmsSigMCHDData, "MCHD"},    {cmsSigMCHEData, "MCHE"},
    {cmsSigMCHFData, "MCHF"},
};

// Doubles in 0 to 1 for `channels` channels, the colour space left unchecked by Little CMS.
constexpr cmsUInt32Number PlainDoubles(cmsUInt32Number channels) {
    return FLOAT_SH(1) | COLORSPACE_SH(PT_ANY) | CHANNELS_SH(channels) | BYTES_SH(0);
}

} // namespace

const char *ColorSpaceSignatureName(uint32_t signature) {
    for (const SignatureName &entry : kNames)
        if (entry.signature == signature)
            return entry.name;
    return nullptr;
}

cmsUInt32Number ICCPixelFormat(cmsColorSpaceSignature signature) {
    switch (signature) {
    case cmsSigGrayData:
    case cmsSig1colorData:
    case cmsSigMCH1Data:
        return TYPE_GRAY_DBL;
    case cmsSigCmykData:
    case cmsSig4colorData:
    case cmsSigMCH4Data:
        return TYPE_CMYK_DBL;
    case cmsSigLabData:
        return TYPE_Lab_DBL;
    case cmsSigXYZData:
        return TYPE_XYZ_DBL;
    case cmsSig2colorData:
    case cmsSigMCH2Data:
    case cmsSig5colorData:
    case cmsSigMCH5Data:
    case cmsSig6colorData:
    case cmsSigMCH6Data:
    case cmsSig7colorData:
    case cmsSigMCH7Data:
    case cmsSig8colorData:
    case cmsSigMCH8Data:
    case cmsSig9colorData:
    case cmsSigMCH9Data:
    case cmsSig10colorData:
    case cmsSigMCHAData:
    case cmsSig11colorData:
    case cmsSigMCHBData:
    case cmsSig12colorData:
    case cmsSigMCHCData:
    case cmsSigCmyData:
    case cmsSigHlsData:
    case cmsSigHsvData:
    case cmsSigLuvData:
    case cmsSigLuvKData:
    case cmsSigYCbCrData:
    case cmsSigYxyData:
    case cmsSigNamedData:
        return PlainDoubles(cmsChannelsOf(signature));
    default:
        return TYPE_RGB_DBL;
    }
}
