/*
 * Turns a PDF image's packed samples into 8-bit device or sRGB pixels. RenderImageSamples unpacks
 * each sample, maps it through its component's Decode pair, then keeps the bytes for device spaces
 * or feeds them to a Little CMS transform from the space's input profile, falling back to a device
 * model when no profile works. ConvertExtractedImageToRGB widens gray or CMYK results to RGB. The
 * unique_ptr aliases close profiles, transforms and tone curves on every return path.
 */
#include "pdfread/PDFImageRendering.h"

#include "XException.h"
#include "color/XICCProfileRegistry.h"
#include "pixmap/XPixelBudgetCheck.h"

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

using Kind = PDFImageColorSpace::Kind;

struct ProfileCloser {
    void operator()(void *profile) const { cmsCloseProfile(profile); }
};
using Profile = std::unique_ptr<void, ProfileCloser>;

struct TransformDeleter {
    void operator()(void *transform) const { cmsDeleteTransform(transform); }
};
using Transform = std::unique_ptr<void, TransformDeleter>;

struct CurveFreer {
    void operator()(cmsToneCurve *curve) const { cmsFreeToneCurve(curve); }
};
using Curve = std::unique_ptr<cmsToneCurve, CurveFreer>;

// The default Decode pairs of a space: the component ranges.
std::vector<double> DefaultDecode(const PDFImageColorSpace &space) {
    // With the default labRange this gives {0,100,-100,100,-100,100}.
    if (space.kind == Kind::Lab)
        return {0, 100, space.labRange[0], space.labRange[1], space.labRange[2], space.labRange[3]};
    // An ICC range is used only when it holds exactly one pair per component.
    if (space.kind == Kind::ICCBased && space.range.size() == static_cast<size_t>(2 * space.components))
        return space.range;
    std::vector<double> decode;
    for (int32_t i = 0; i < space.components; ++i) {
        decode.push_back(0);
        decode.push_back(1);
    }
    return decode;
}

cmsCIExyY WhiteOf(const std::array<double, 3> &white) {
    const double sum = white[0] + white[1] + white[2];
    // A non-positive or NaN sum or Y falls back to a fixed white.
    if (!(sum > 0) || !(white[1] > 0))
        return cmsCIExyY{0.3457, 0.3585, 1};
    return cmsCIExyY{white[0] / sum, white[1] / sum, 1};
}

cmsCIExyY ChromaticityOf(double x, double y, double z) {
    // A matrix row such as (0.4, 0.2, 0.0) gives x = 0.667, y = 0.333.
    const double sum = x + y + z;
    if (!(sum > 0))
        return cmsCIExyY{0.3127, 0.329, 1};
    return cmsCIExyY{x / sum, y / sum, 1};
}

// The input profile of a calibrated, Lab or ICC-based space; null when Little CMS refuses it.
Profile InputProfile(const PDFImageColorSpace &space) {
    switch (space.kind) {
    case Kind::ICCBased:
        return Profile(
            cmsOpenProfileFromMem(space.profile.data(), static_cast<cmsUInt32Number>(space.profile.size())));
    case Kind::CalGray: {
        const cmsCIExyY white = WhiteOf(space.whitePoint);
        Curve curve(cmsBuildGamma(nullptr, space.gamma[0] > 0 ? space.gamma[0] : 1));
        return Profile(curve ? cmsCreateGrayProfile(&white, curve.get()) : nullptr);
    }
    case Kind::CalRGB: {
        const cmsCIExyY white = WhiteOf(space.whitePoint);
        const auto &m = space.matrix;
        const cmsCIExyYTRIPLE primaries{ChromaticityOf(m[0], m[1], m[2]), ChromaticityOf(m[3], m[4], m[5]),
                                        ChromaticityOf(m[6], m[7], m[8])};
        Curve curves[3];
        cmsToneCurve *raw[3];
        for (int i = 0; i < 3; ++i) {
            curves[i].reset(cmsBuildGamma(
                nullptr, space.gamma[static_cast<size_t>(i)] > 0 ? space.gamma[static_cast<size_t>(i)] : 1));
            if (!curves[i])
                return nullptr;
            raw[i] = curves[i].get();
        }
        return Profile(cmsCreateRGBProfile(&white, &primaries, raw));
    }
    case Kind::Lab: {
        const cmsCIExyY white = WhiteOf(space.whitePoint);
        return Profile(cmsCreateLab4Profile(&white));
    }
    default:
        return nullptr;
    }
}

cmsUInt32Number ByteFormat(int32_t components) {
    return components == 1 ? TYPE_GRAY_8 : components == 3 ? TYPE_RGB_8 : TYPE_CMYK_8;
}

// A profile whose colour space disagrees with the component count, such as RGB on four components,
// is dropped so the transform's input format matches the data.
bool ProfileFits(void *profile, const PDFImageColorSpace &space) {
    const cmsColorSpaceSignature signature = cmsGetColorSpace(profile);
    if (space.kind == Kind::Lab)
        return signature == cmsSigLabData;
    if (space.components == 1)
        return signature == cmsSigGrayData;
    if (space.components == 3)
        return signature == cmsSigRgbData;
    return signature == cmsSigCmykData;
}

void ModelOfDevice(Kind kind, PDFExtractedImage &image) {
    image.model = kind == Kind::DeviceGray   ? ImageColorModel::Gray
                  : kind == Kind::DeviceCMYK ? ImageColorModel::CMYK
                                             : ImageColorModel::RGB;
}

} // namespace

bool RenderImageSamples(const PDFImageColorSpace &space, std::vector<uint8_t> data, int32_t width,
                        int32_t height, int32_t depth, const std::vector<double> &decode,
                        PDFExtractedImage &image) {
    if ((depth != 1 && depth != 2 && depth != 4 && depth != 8 && depth != 16) ||
        space.kind == Kind::Indexed || width < 1 || height < 1)
        return false;
    const int32_t n = space.components;
    XPixelBudgetCheck(width, height, std::max(n, 3) + 1, kAllocationFailed);
    // A Decode array with fewer than two numbers per component is ignored; natural always holds
    // the defaults, used to scale decoded values back to bytes.
    std::vector<double> pairs = decode.size() >= static_cast<size_t>(2 * n) ? decode : DefaultDecode(space);
    const std::vector<double> natural = DefaultDecode(space);
    const double maxValue = std::ldexp(1.0, depth) - 1;
    const int64_t perRow = int64_t{width} * n;
    // Rows start on byte boundaries: width 5, three components at 4 bits gives 15 samples and (60
    // + 7) / 8 = 8 bytes per row.
    const int64_t rowBytes = (perRow * depth + 7) / 8;
    const size_t count = static_cast<size_t>(perRow) * static_cast<size_t>(height);

    // Each sample as a value of its component's range. At 8 and 16 bits no sample is written before it is
    // read, so the bytes take the place of the data.
    std::vector<double> values;
    const bool lab = space.kind == Kind::Lab;
    const size_t dataSize = data.size();
    // At 8 and 16 bits the output index never passes the byte being read, so the data is reused as
    // output; below 8 bits one byte yields several outputs and Lab keeps doubles, so the input
    // stays separate.
    std::vector<uint8_t> bytes = depth >= 8 && !lab ? std::move(data) : std::vector<uint8_t>();
    const std::vector<uint8_t> &source = depth >= 8 && !lab ? bytes : data;
    // At 16 bits bytes is twice count long, hence the trim after the loop.
    bytes.resize(std::max(bytes.size(), count));
    if (lab)
        values.resize(count);
    for (int32_t y = 0; y < height; ++y) {
        const int64_t start = int64_t{y} * rowBytes;
        for (int64_t i = 0; i < perRow; ++i) {
            uint32_t v = 0;
            const int64_t bit = i * depth;
            const auto at = static_cast<size_t>(start + bit / 8);
            // Sixteen-bit samples are high byte first and bytes past the data read as 0; below 8
            // bits the high bits come first, so at 4 bits sample 3 is the low nibble of the row's
            // second byte.
            if (depth == 16)
                v = at + 1 < dataSize ? (source[at] << 8) | source[at + 1] : 0;
            else if (depth == 8)
                v = at < dataSize ? source[at] : 0;
            else
                v = at < dataSize ? (source[at] >> (8 - depth - bit % 8)) & ((1u << depth) - 1) : 0;
            const size_t k = static_cast<size_t>(i % n);
            // At 8 bits with Decode [1 0], v = 128 gives t = 1 - 128/255 ≈ 0.498, which scales to
            // 127.
            const double t = pairs[2 * k] + v * (pairs[2 * k + 1] - pairs[2 * k]) / maxValue;
            const size_t out = static_cast<size_t>(int64_t{y} * perRow + i);
            if (lab) {
                values[out] = t;
                continue;
            }
            const double low = natural[2 * k], span = natural[2 * k + 1] - natural[2 * k];
            // An ICC range of -1..1 maps t = 0 to 127.5, rounded to 128; a zero span or NaN gives
            // 0.
            const double u = span != 0 ? (t - low) / span : 0;
            bytes[out] = static_cast<uint8_t>(std::isnan(u) ? 0 : std::clamp(std::lround(u * 255), 0L, 255L));
        }
    }
    bytes.resize(count);

    image.width = width;
    image.height = height;
    image.alpha.clear();
    if (space.kind == Kind::DeviceGray || space.kind == Kind::DeviceRGB || space.kind == Kind::DeviceCMYK) {
        ModelOfDevice(space.kind, image);
        image.samples = std::move(bytes);
        return true;
    }
    Profile input = InputProfile(space);
    if (input && !ProfileFits(input.get(), space))
        input.reset();
    Profile output(cmsCreate_sRGBProfile());
    Transform transform;
    if (input && output)
        transform.reset(cmsCreateTransform(input.get(), lab ? TYPE_Lab_DBL : ByteFormat(n), output.get(),
                                           TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC, 0));
    // Lab has no device equivalent and fails; others use the alternate when it is a device space
    // of the same component count, the <= test relying on Kind listing the three device spaces
    // first.
    if (!transform) {
        // Without a usable profile the samples are taken in the device space of their component count.
        if (lab)
            return false;
        const PDFImageColorSpace *fallback = space.alternate ? space.alternate.get() : nullptr;
        const Kind kind = fallback && fallback->components == n && fallback->kind <= Kind::DeviceCMYK
                              ? fallback->kind
                          : n == 1 ? Kind::DeviceGray
                          : n == 3 ? Kind::DeviceRGB
                                   : Kind::DeviceCMYK;
        ModelOfDevice(kind, image);
        image.samples = std::move(bytes);
        return true;
    }
    image.model = ImageColorModel::RGB;
    image.samples.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 3, 0);
    for (int32_t y = 0; y < height; ++y) {
        const size_t row = static_cast<size_t>(y) * static_cast<size_t>(width);
        // Lab rows are three doubles per pixel, others n bytes per pixel, matching the transform's
        // input format.
        const void *source = lab ? static_cast<const void *>(values.data() + row * 3)
                                 : static_cast<const void *>(bytes.data() + row * static_cast<size_t>(n));
        cmsDoTransform(transform.get(), source, image.samples.data() + row * 3,
                       static_cast<cmsUInt32Number>(width));
    }
    return true;
}

void ConvertExtractedImageToRGB(PDFExtractedImage &image) {
    if (image.model == ImageColorModel::RGB)
        return;
    // Any model other than RGB or Gray is read as four CMYK bytes per pixel.
    const size_t pixels = static_cast<size_t>(image.width) * static_cast<size_t>(image.height);
    std::vector<uint8_t> rgb(pixels * 3);
    if (image.model == ImageColorModel::Gray) {
        for (size_t i = 0; i < pixels; ++i)
            rgb[3 * i] = rgb[3 * i + 1] = rgb[3 * i + 2] = image.samples[i];
    } else {
        const std::shared_ptr<XICCProfileRegistry> registry = XICCProfileRegistry::GetInstance();
        cmsHPROFILE cmyk = registry->GetCMYKProfile();
        cmsHTRANSFORM transform =
            cmyk ? registry->GetTransform(cmyk, TYPE_CMYK_8, registry->GetSRGBProfile(), TYPE_RGB_8)
                 : nullptr;
        if (transform) {
            cmsDoTransform(transform, image.samples.data(), rgb.data(), static_cast<cmsUInt32Number>(pixels));
        } else {
            for (size_t i = 0; i < pixels; ++i) {
                // Each channel is (255 - C)(255 - K)/255 in integers: C = 128, K = 128 gives 127 *
                // 127 / 255 = 63.
                const int k = image.samples[4 * i + 3];
                for (size_t c = 0; c < 3; ++c)
                    rgb[3 * i + c] = static_cast<uint8_t>((255 - image.samples[4 * i + c]) * (255 - k) / 255);
            }
        }
    }
    image.samples = std::move(rgb);
    image.model = ImageColorModel::RGB;
}
