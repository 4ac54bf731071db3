#include "color/XDeviceCMYKColorspace.h"

#include "color/XColorFormulas.h"
#include "color/XDeviceColorSpaces.h"
#include "color/XICCProfileRegistry.h"

#include <algorithm>
#include <vector>

namespace {

// Pixels converted per Little CMS call in a pixel run.
constexpr int64_t kPixelsPerBatch = 1024;

// The registry's transform from the CMYK profile to the sRGB or gray profile; null without one. The
// registry is returned too, as the transform lives as long as it does.
cmsHTRANSFORM CMYKTransform(bool toGray, std::shared_ptr<XICCProfileRegistry> &registry) {
    registry = XICCProfileRegistry::GetInstance();
    cmsHPROFILE cmyk = registry->GetCMYKProfile();
    cmsHPROFILE output = registry->GetTargetProfile(toGray ? GetDeviceGray() : GetDeviceRGB());
    if (!cmyk || !output)
        return nullptr;
    return registry->GetTransform(cmyk, TYPE_CMYK_DBL, output, toGray ? TYPE_GRAY_DBL : TYPE_RGB_DBL);
}

// One colour through Little CMS into RGB (3 values) or gray (1 value); false without profiles.
bool ConvertWithProfiles(const double *cmyk, bool toGray, double *out) {
    std::shared_ptr<XICCProfileRegistry> registry;
    cmsHTRANSFORM transform = CMYKTransform(toGray, registry);
    if (!transform)
        return false;
    const double percent[4] = {CMYKPercent(cmyk[0]), CMYKPercent(cmyk[1]), CMYKPercent(cmyk[2]),
                               CMYKPercent(cmyk[3])};
    cmsDoTransform(transform, percent, out, 1);
    return true;
}

uint8_t ToByte(double v) {
    return static_cast<uint8_t>(Clamp01(v) * 255);
}

void PixelsToRGBWithProfiles(cmsHTRANSFORM transform, const uint8_t *source, uint8_t *out, int64_t count) {
    const int64_t batch = std::min(count, kPixelsPerBatch);
    std::vector<double> cmyk(static_cast<size_t>(batch) * 4);
    std::vector<double> rgb(static_cast<size_t>(batch) * 3);
    for (int64_t done = 0; done < count; done += batch) {
        const int64_t n = std::min(batch, count - done);
        const uint8_t *in = source + done * 5;
        for (int64_t i = 0; i < n; ++i)
            for (int c = 0; c < 4; ++c)
                cmyk[i * 4 + c] = CMYKPercent(static_cast<float>(in[i * 5 + c]) / 255.0f);
        cmsDoTransform(transform, cmyk.data(), rgb.data(), static_cast<cmsUInt32Number>(n));
        uint8_t *o = out + done * 4;
        for (int64_t i = 0; i < n; ++i) {
            o[i * 4] = ToByte(rgb[i * 3]);
            o[i * 4 + 1] = ToByte(rgb[i * 3 + 1]);
            o[i * 4 + 2] = ToByte(rgb[i * 3 + 2]);
            o[i * 4 + 3] = in[i * 5 + 4];
        }
    }
}

void PixelsToGrayWithProfiles(cmsHTRANSFORM transform, const uint8_t *source, uint8_t *out, int64_t count) {
    const int64_t batch = std::min(count, kPixelsPerBatch);
    std::vector<double> cmyk(static_cast<size_t>(batch) * 4);
    std::vector<double> gray(static_cast<size_t>(batch));
    for (int64_t done = 0; done < count; done += batch) {
        const int64_t n = std::min(batch, count - done);
        const uint8_t *in = source + done * 5;
        for (int64_t i = 0; i < n; ++i)
            for (int c = 0; c < 4; ++c)
                cmyk[i * 4 + c] = CMYKPercent(in[i * 5 + c] / 255.0);
        cmsDoTransform(transform, cmyk.data(), gray.data(), static_cast<cmsUInt32Number>(n));
        uint8_t *o = out + done * 2;
        for (int64_t i = 0; i < n; ++i) {
            o[i * 2] = ToByte(gray[i]);
            o[i * 2 + 1] = in[i * 5 + 4];
        }
    }
}

void PixelsWithoutProfiles(bool toGray, const uint8_t *source, uint8_t *out, int64_t count) {
    for (int64_t i = 0; i < count; ++i) {
        const uint8_t *in = source + i * 5;
        const double cmyk[4] = {in[0] / 255.0, in[1] / 255.0, in[2] / 255.0, in[3] / 255.0};
        if (toGray) {
            out[i * 2] = ToByte(CMYKToGrayWithoutProfiles(cmyk));
            out[i * 2 + 1] = in[4];
        } else {
            double rgb[3];
            CMYKToRGBWithoutProfiles(cmyk, rgb);
            out[i * 4] = ToByte(rgb[0]);
            out[i * 4 + 1] = ToByte(rgb[1]);
            out[i * 4 + 2] = ToByte(rgb[2]);
            out[i * 4 + 3] = in[4];
        }
    }
}

} // namespace

XDeviceCMYKColorspace::XDeviceCMYKColorspace() : XColorSpace(kKindDeviceCMYK, 4) {
    SetName("DeviceCMYK");
}

void XDeviceCMYKColorspace::ConvertColor(const double *source, const XColorSpace *target, double *out) const {
    switch (const int32_t kind = DeviceKindForTarget(target)) {
    case kKindDeviceCMYK:
        std::copy_n(source, 4, out);
        break;
    case kKindDeviceRGB:
    case kKindDeviceBGR: {
        double rgb[3];
        if (!ConvertWithProfiles(source, false, rgb))
            CMYKToRGBWithoutProfiles(source, rgb);
        const bool blueFirst = kind == kKindDeviceBGR;
        out[0] = blueFirst ? rgb[2] : rgb[0];
        out[1] = rgb[1];
        out[2] = blueFirst ? rgb[0] : rgb[2];
        break;
    }
    case kKindDeviceGray:
        if (!ConvertWithProfiles(source, true, out))
            out[0] = CMYKToGrayWithoutProfiles(source);
        break;
    default:
        WriteZeroColor(target, out);
        break;
    }
}

void XDeviceCMYKColorspace::ConvertPixels(const uint8_t *source, const XColorSpace *target, uint8_t *out,
                                          int64_t count) const {
    const bool toGray = target == GetDeviceGray();
    if (!source || !out || count <= 0 || (!toGray && target != GetDeviceRGB()))
        return;
    std::shared_ptr<XICCProfileRegistry> registry;
    cmsHTRANSFORM transform = CMYKTransform(toGray, registry);
    if (!transform)
        PixelsWithoutProfiles(toGray, source, out, count);
    else if (toGray)
        PixelsToGrayWithProfiles(transform, source, out, count);
    else
        PixelsToRGBWithProfiles(transform, source, out, count);
}
