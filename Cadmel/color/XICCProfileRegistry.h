// The process-wide store of open Little CMS profiles, each under a key string, and of the transforms
// made between them. Callers keep the registry (a shared pointer) while they use a handle from it.
#pragma once

#include <lcms2.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <unordered_map>

class XColorSpace;

class XICCProfileRegistry {
public:
    // The current registry, made on first use. Safe from any thread.
    static std::shared_ptr<XICCProfileRegistry> GetInstance();
    // Forgets the current registry; its profiles are closed once its last user lets it go, and the
    // next GetInstance makes an empty one.
    static void DestroyInstance();

    XICCProfileRegistry(const XICCProfileRegistry &) = delete;
    XICCProfileRegistry &operator=(const XICCProfileRegistry &) = delete;
    ~XICCProfileRegistry();

    cmsHPROFILE Find(const std::string &key);
    // Takes ownership of `profile`. When `key` is taken the map keeps its profile, `profile` is closed,
    // and the registered one is returned.
    cmsHPROFILE Insert(const std::string &key, cmsHPROFILE profile);
    // Opens the profile in `bytes` and registers it under `key`; prints "Failed to load ICC profile" and
    // returns null when Little CMS refuses the data.
    cmsHPROFILE LoadProfile(const std::string &key, const uint8_t *bytes, size_t length);
    cmsHPROFILE FindOrLoadProfile(const std::string &key, const uint8_t *bytes, size_t length);
    // Reads the resource file `name`.`extension` and registers its profile under `key`; null when the file
    // is missing, unreadable or refused.
    cmsHPROFILE LoadBundleProfile(const char *name, const char *extension, const std::string &key);

    cmsHPROFILE GetSRGBProfile(); // "XSRGB": the built-in sRGB profile
    cmsHPROFILE GetCMYKProfile(); // "XCMYK": resource "USWebCoatedSWOP.icc"
    cmsHPROFILE GetGrayProfile(); // "XGRAY": resource "GenericGray.icc"
    // Gray profile for DeviceGray, CMYK profile for DeviceCMYK, sRGB for every other space.
    cmsHPROFILE GetTargetProfile(const XColorSpace *target);

    // The transform between two profiles of this registry (intent perceptual, no flags), made on first
    // request and kept with the registry; null when Little CMS cannot make it.
    cmsHTRANSFORM GetTransform(cmsHPROFILE input, cmsUInt32Number inputFormat, cmsHPROFILE output,
                               cmsUInt32Number outputFormat);

private:
    XICCProfileRegistry() = default;
    cmsHPROFILE FindLocked(const std::string &key) const;
    cmsHPROFILE InsertLocked(const std::string &key, cmsHPROFILE profile);

    using TransformKey = std::tuple<cmsHPROFILE, cmsUInt32Number, cmsHPROFILE, cmsUInt32Number>;

    std::mutex m_Mutex;
    std::unordered_map<std::string, cmsHPROFILE> m_Profiles;
    std::map<TransformKey, cmsHTRANSFORM> m_Transforms;
};
