#include "color/XICCProfileRegistry.h"

#include "XException.h"
#include "color/XDeviceColorSpaces.h"
#include "resource/XResources.h"
#include "stream/XBuffer.h"
#include "stream/XFileStream.h"

#include <cstdio>
#include <limits>

namespace {

// Profile files beyond this size are not read.
constexpr int64_t kMaxProfileFileSize = 100 * 1024 * 1024;

std::mutex gInstanceMutex;
std::shared_ptr<XICCProfileRegistry> gInstance;

// The whole file at `path`, or null when it cannot be read or is empty or too large.
XBufferPtr ReadProfileFile(const std::string &path) {
    try {
        XFileStream stream;
        stream.Open(path.c_str());
        stream.Seek(0, 2);
        const int64_t length = stream.Tell();
        stream.Seek(0, 0);
        if (length <= 0 || length > kMaxProfileFileSize)
            return nullptr;
        XBufferPtr buffer(stream.ReadAll(length));
        if (!buffer || buffer->GetLength() <= 0)
            return nullptr;
        return buffer;
    } catch (const XException &) {
        return nullptr;
    }
}

} // namespace

std::shared_ptr<XICCProfileRegistry> XICCProfileRegistry::GetInstance() {
    std::lock_guard lock(gInstanceMutex);
    if (!gInstance)
        gInstance.reset(new XICCProfileRegistry);
    return gInstance;
}

void XICCProfileRegistry::DestroyInstance() {
    std::shared_ptr<XICCProfileRegistry> old;
    {
        std::lock_guard lock(gInstanceMutex);
        old.swap(gInstance);
    }
}

XICCProfileRegistry::~XICCProfileRegistry() {
    for (auto &[key, transform] : m_Transforms)
        if (transform)
            cmsDeleteTransform(transform);
    for (auto &[key, profile] : m_Profiles)
        cmsCloseProfile(profile);
}

cmsHPROFILE XICCProfileRegistry::FindLocked(const std::string &key) const {
    const auto found = m_Profiles.find(key);
    return found == m_Profiles.end() ? nullptr : found->second;
}

cmsHPROFILE XICCProfileRegistry::InsertLocked(const std::string &key, cmsHPROFILE profile) {
    const auto [entry, inserted] = m_Profiles.try_emplace(key, profile);
    if (!inserted && profile && profile != entry->second)
        cmsCloseProfile(profile);
    return entry->second;
}

cmsHPROFILE XICCProfileRegistry::Find(const std::string &key) {
    std::lock_guard lock(m_Mutex);
    return FindLocked(key);
}

cmsHPROFILE XICCProfileRegistry::Insert(const std::string &key, cmsHPROFILE profile) {
    if (!profile)
        return Find(key);
    std::lock_guard lock(m_Mutex);
    return InsertLocked(key, profile);
}

cmsHPROFILE XICCProfileRegistry::LoadProfile(const std::string &key, const uint8_t *bytes, size_t length) {
    cmsHPROFILE profile = nullptr;
    if (bytes && length <= std::numeric_limits<cmsUInt32Number>::max())
        profile = cmsOpenProfileFromMem(bytes, static_cast<cmsUInt32Number>(length));
    if (!profile) {
        std::fputs("Failed to load ICC profile", stdout);
        return nullptr;
    }
    return Insert(key, profile);
}

cmsHPROFILE XICCProfileRegistry::FindOrLoadProfile(const std::string &key, const uint8_t *bytes,
                                                   size_t length) {
    if (cmsHPROFILE profile = Find(key))
        return profile;
    return LoadProfile(key, bytes, length);
}

cmsHPROFILE XICCProfileRegistry::LoadBundleProfile(const char *name, const char *extension,
                                                   const std::string &key) {
    const std::string path = XResources::PathForResource(name, extension);
    if (path.empty())
        return nullptr;
    XBufferPtr buffer = ReadProfileFile(path);
    if (!buffer)
        return nullptr;
    uint8_t *data = nullptr;
    const int64_t length = buffer->GetData(&data);
    return FindOrLoadProfile(key, data, static_cast<size_t>(length));
}

cmsHPROFILE XICCProfileRegistry::GetSRGBProfile() {
    std::lock_guard lock(m_Mutex);
    if (cmsHPROFILE profile = FindLocked("XSRGB"))
        return profile;
    cmsHPROFILE created = cmsCreate_sRGBProfile();
    return created ? InsertLocked("XSRGB", created) : nullptr;
}

cmsHPROFILE XICCProfileRegistry::GetCMYKProfile() {
    if (cmsHPROFILE profile = Find("XCMYK"))
        return profile;
    return LoadBundleProfile("USWebCoatedSWOP", "icc", "XCMYK");
}

cmsHPROFILE XICCProfileRegistry::GetGrayProfile() {
    if (cmsHPROFILE profile = Find("XGRAY"))
        return profile;
    return LoadBundleProfile("GenericGray", "icc", "XGRAY");
}

cmsHPROFILE XICCProfileRegistry::GetTargetProfile(const XColorSpace *target) {
    if (target == GetDeviceGray())
        return GetGrayProfile();
    if (target == GetDeviceCMYK())
        return GetCMYKProfile();
    return GetSRGBProfile();
}

cmsHTRANSFORM XICCProfileRegistry::GetTransform(cmsHPROFILE input, cmsUInt32Number inputFormat,
                                                cmsHPROFILE output, cmsUInt32Number outputFormat) {
    if (!input || !output)
        return nullptr;
    std::lock_guard lock(m_Mutex);
    const TransformKey key{input, inputFormat, output, outputFormat};
    if (const auto found = m_Transforms.find(key); found != m_Transforms.end())
        return found->second;
    cmsHTRANSFORM transform =
        cmsCreateTransform(input, inputFormat, output, outputFormat, INTENT_PERCEPTUAL, 0);
    m_Transforms.emplace(key, transform);
    return transform;
}
