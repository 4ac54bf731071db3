// Fixtures for the colour tests: profile bytes made with Little CMS, the bundled profiles, a resource
// folder of the test's choosing, and owning handles for colour spaces, profiles and transforms.
#pragma once

#include "FileBytes.h"
#include "ScopedEnvironment.h"
#include "color/XColorSpace.h"
#include "color/XICCProfileRegistry.h"

#include <lcms2.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace colortest {

struct ProfileCloser {
    void operator()(void *profile) const { cmsCloseProfile(profile); }
};
using ProfilePtr = std::unique_ptr<void, ProfileCloser>;

struct TransformDeleter {
    void operator()(void *transform) const { cmsDeleteTransform(transform); }
};
using TransformPtr = std::unique_ptr<void, TransformDeleter>;

struct ColorSpaceReleaser {
    void operator()(XColorSpace *space) const { space->Release(); }
};
using ColorSpacePtr = std::unique_ptr<XColorSpace, ColorSpaceReleaser>;

inline std::vector<uint8_t> SaveProfile(cmsHPROFILE profile) {
    cmsUInt32Number size = 0;
    if (!profile || !cmsSaveProfileToMem(profile, nullptr, &size))
        std::abort();
    std::vector<uint8_t> bytes(size);
    if (!cmsSaveProfileToMem(profile, bytes.data(), &size))
        std::abort();
    return bytes;
}

inline std::vector<uint8_t> SRGBProfileBytes() {
    return SaveProfile(ProfilePtr(cmsCreate_sRGBProfile()).get());
}

inline std::vector<uint8_t> LabProfileBytes() {
    return SaveProfile(ProfilePtr(cmsCreateLab4Profile(nullptr)).get());
}

inline std::vector<uint8_t> GrayProfileBytes(double gamma) {
    cmsToneCurve *curve = cmsBuildGamma(nullptr, gamma);
    ProfilePtr profile(cmsCreateGrayProfile(cmsD50_xyY(), curve));
    cmsFreeToneCurve(curve);
    return SaveProfile(profile.get());
}

// A gray display profile without any tag: Little CMS opens it but cannot make a transform from it.
inline std::vector<uint8_t> UntaggedGrayProfileBytes() {
    ProfilePtr profile(cmsCreateProfilePlaceholder(nullptr));
    cmsSetDeviceClass(profile.get(), cmsSigDisplayClass);
    cmsSetColorSpace(profile.get(), cmsSigGrayData);
    cmsSetPCS(profile.get(), cmsSigXYZData);
    return SaveProfile(profile.get());
}

inline std::string SourceResourceDirectory() {
    return FOLIVO_RESOURCE_DIR_DEFAULT;
}

inline std::vector<uint8_t> BundledProfileBytes(const char *fileName) {
    const std::string bytes = ReadFileBytes(SourceResourceDirectory() + "/" + fileName);
    return {bytes.begin(), bytes.end()};
}

inline ProfilePtr OpenProfile(const std::vector<uint8_t> &bytes) {
    return ProfilePtr(cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size())));
}

// One colour through a transform made here, for comparing with the colour spaces.
inline std::vector<double> TransformOne(cmsHPROFILE input, cmsUInt32Number inputFormat, cmsHPROFILE output,
                                        cmsUInt32Number outputFormat, const std::vector<double> &values) {
    TransformPtr transform(
        cmsCreateTransform(input, inputFormat, output, outputFormat, INTENT_PERCEPTUAL, 0));
    if (!transform)
        std::abort();
    std::vector<double> out(cmsMAXCHANNELS);
    cmsDoTransform(transform.get(), values.data(), out.data(), 1);
    out.resize(T_CHANNELS(outputFormat));
    return out;
}

// Points the resource folder at `directory` (a fresh registry on entry and exit); restores the variable
// when destroyed.
class ScopedResources {
public:
    explicit ScopedResources(const std::filesystem::path &directory)
        : m_Variable(std::in_place, "FOLIVO_RESOURCES", directory.c_str()) {
        XICCProfileRegistry::DestroyInstance();
    }
    ~ScopedResources() {
        m_Variable.reset();
        XICCProfileRegistry::DestroyInstance();
    }
    ScopedResources(const ScopedResources &) = delete;
    ScopedResources &operator=(const ScopedResources &) = delete;

private:
    std::optional<ScopedEnvironment> m_Variable;
};

} // namespace colortest
