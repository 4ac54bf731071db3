#include "color/XICCBasedColorspace.h"

#include "color/XColorFormulas.h"
#include "color/XDeviceColorSpaces.h"
#include "color/XICCProfileRegistry.h"
#include "color/XICCSignatures.h"

#include <algorithm>

namespace {

XColorSpace *DeviceSpaceOfKind(int32_t kind) {
    switch (kind) {
    case XColorSpace::kKindDeviceGray:
        return GetDeviceGray();
    case XColorSpace::kKindDeviceCMYK:
        return GetDeviceCMYK();
    default:
        return GetDeviceRGB();
    }
}

int32_t ComponentsOfKind(int32_t kind) {
    switch (kind) {
    case XColorSpace::kKindDeviceGray:
        return 1;
    case XColorSpace::kKindDeviceCMYK:
        return 4;
    default:
        return 3;
    }
}

} // namespace

XICCBasedColorspace::XICCBasedColorspace(const std::string &key, const uint8_t *bytes, size_t length)
    : XColorSpace(kKindICCBased, 3), m_Profile(nullptr), m_Registry(XICCProfileRegistry::GetInstance()) {
    m_Profile = m_Registry->FindOrLoadProfile(key, bytes, length);
    if (m_Profile)
        m_NComponents = static_cast<int32_t>(cmsChannelsOf(cmsGetColorSpace(m_Profile)));
}

void XICCBasedColorspace::ConvertColor(const double *source, const XColorSpace *target, double *out) const {
    const int32_t kind = DeviceKindForTarget(target);
    if (kind == kKindBase) {
        WriteZeroColor(target, out);
        return;
    }
    double result[4];
    if (!ConvertWithProfiles(source, kind, result)) {
        ConvertWithoutProfiles(source, target, out);
        return;
    }
    if (kind == kKindDeviceBGR)
        std::swap(result[0], result[2]);
    std::copy_n(result, ComponentsOfKind(kind), out);
}

// Through Little CMS from this space's profile to the registry's profile for the target kind; false when a
// profile is missing, does not match the target's component count, or no transform results.
bool XICCBasedColorspace::ConvertWithProfiles(const double *source, int32_t targetKind, double *out) const {
    if (!m_Profile)
        return false;
    cmsHPROFILE outputProfile = m_Registry->GetTargetProfile(DeviceSpaceOfKind(targetKind));
    if (!outputProfile)
        return false;
    const cmsColorSpaceSignature outputSpace = cmsGetColorSpace(outputProfile);
    const int32_t outputChannels = static_cast<int32_t>(cmsChannelsOf(outputSpace));
    if (outputChannels != ComponentsOfKind(targetKind))
        return false;
    const cmsUInt32Number inputFormat = ICCPixelFormat(cmsGetColorSpace(m_Profile));
    const cmsUInt32Number outputFormat = ICCPixelFormat(outputSpace);
    cmsHTRANSFORM transform = m_Registry->GetTransform(m_Profile, inputFormat, outputProfile, outputFormat);
    if (!transform)
        return false;

    double input[cmsMAXCHANNELS] = {};
    if (inputFormat == TYPE_CMYK_DBL) {
        for (int i = 0; i < 4; ++i)
            input[i] = CMYKPercent(source[i]);
    } else if (inputFormat == TYPE_Lab_DBL) {
        input[0] = 128 * Clamp01(source[0]);
        input[1] = Clamp01(source[1]);
        input[2] = Clamp01(source[2]);
    } else {
        for (int32_t i = 0; i < std::min<int32_t>(m_NComponents, cmsMAXCHANNELS); ++i)
            input[i] = Clamp01(source[i]);
    }

    double output[cmsMAXCHANNELS] = {};
    cmsDoTransform(transform, input, output, 1);

    if (outputFormat == TYPE_CMYK_DBL) {
        for (int i = 0; i < 4; ++i)
            out[i] = output[i] / 100;
    } else if (outputFormat == TYPE_Lab_DBL) {
        out[0] = output[0] * 0.0078125;
        out[1] = output[1];
        out[2] = output[2];
    } else {
        for (int32_t i = 0; i < outputChannels; ++i)
            out[i] = Clamp01(output[i]);
    }
    return true;
}

// By formula: the values taken as the device space with this space's component count (gray, CMYK, and
// otherwise the first three values as RGB).
void XICCBasedColorspace::ConvertWithoutProfiles(const double *source, const XColorSpace *target,
                                                 double *out) const {
    switch (m_NComponents) {
    case 1:
        GetDeviceGray()->ConvertColor(source, target, out);
        break;
    case 4:
        GetDeviceCMYK()->ConvertColor(source, target, out);
        break;
    default: {
        const double rgb[3] = {source[0], m_NComponents > 1 ? source[1] : 0,
                               m_NComponents > 2 ? source[2] : 0};
        GetDeviceRGB()->ConvertColor(rgb, target, out);
        break;
    }
    }
}
