// A colour space defined by an ICC profile embedded in a document. The profile belongs to the ICC profile
// registry; the colour space keeps that registry alive while it exists.
#pragma once

#include "color/XColorSpace.h"

#include <lcms2.h>

#include <cstddef>
#include <memory>
#include <string>

class XICCProfileRegistry;

class XICCBasedColorspace final : public XColorSpace {
public:
    // Finds the profile registered under `key` or opens it from `bytes`. Without a usable profile the
    // space has 3 components and converts by formula.
    XICCBasedColorspace(const std::string &key, const uint8_t *bytes, size_t length);

    void ConvertColor(const double *source, const XColorSpace *target, double *out) const override;
    // No pixel conversion from this space.
    void ConvertPixels(const uint8_t *, const XColorSpace *, uint8_t *, int64_t) const override {}

    cmsHPROFILE m_Profile; // owned by m_Registry; null when no profile resulted

private:
    bool ConvertWithProfiles(const double *source, int32_t targetKind, double *out) const;
    void ConvertWithoutProfiles(const double *source, const XColorSpace *target, double *out) const;

    std::shared_ptr<XICCProfileRegistry> m_Registry;
};
