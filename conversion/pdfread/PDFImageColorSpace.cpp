/*
 * Turns PDF colour-space names and arrays into shared PDFImageColorSpace records for the image
 * extractor. CreateColorSpaceFromArray reads the family name and hands the array to a builder for
 * ICC-based, indexed, calibrated or Lab spaces, or, for Separation and DeviceN, resolves the
 * alternate space instead. Builders call back into it with depth plus one, so
 * kPDFColorSpaceMaxNesting bounds every chain, reference loops included. Raw profile bytes are
 * classified through Little CMS.
 */
#include "pdfread/PDFImageColorSpace.h"

#include "pdfread/PDFStreamData.h"
#include "pdfread/PDFTintTransforms.h"
#include "pixmap/XPixelBudgetCheck.h"

#include <lcms2.h>

#include <algorithm>

namespace {

using Kind = PDFImageColorSpace::Kind;

// Profiles larger than this are not read.
constexpr int64_t kProfileBudget = int64_t{1} << 26;

PDFColorSpaceRef Device(Kind kind, int32_t components) {
    auto space = std::make_shared<PDFImageColorSpace>();
    space->kind = kind;
    space->components = components;
    return space;
}

// Names compare the same with or without their leading slash, so "/DeviceRGB" and "DeviceRGB" both
// match.
std::string_view WithoutSlash(std::string_view name) {
    if (!name.empty() && name.front() == '/')
        name.remove_prefix(1);
    return name;
}

// Copies at most N leading numbers into target; a missing key, a short array or a non-number entry
// leaves the existing value, so a two-number WhitePoint fills entries 0 and 1 and keeps the third
// default.
template <size_t N>
void ReadNumbers(QPDFObjectHandle dictionary, const char *key, std::array<double, N> &target) {
    QPDFObjectHandle array = dictionary.getKey(key);
    if (!array.isArray())
        return;
    const size_t count = std::min(N, static_cast<size_t>(array.getArrayNItems()));
    for (size_t i = 0; i < count; ++i) {
        QPDFObjectHandle item = array.getArrayItem(static_cast<int>(i));
        if (item.isNumber())
            target[i] = item.getNumericValue();
    }
}

// An array element as a space: an array parsed recursively, a name as a device space, else DeviceGray.
PDFColorSpaceRef SpaceOfElement(QPDFObjectHandle element, int32_t &family, int depth) {
    int32_t components = 0;
    // Reset first, so a name element reports no family; only an array writes one, through the
    // recursive call.
    family = kFamilyNone;
    PDFColorSpaceRef space;
    if (element.isArray())
        space = CreateColorSpaceFromArray(element, family, components, depth + 1);
    else if (element.isName())
        space = CreateDeviceColorSpaceForName(element.getName());
    // An unknown name, a failed array or any other object becomes DeviceGray, so callers can use
    // the result without a null check.
    return space ? space : Device(Kind::DeviceGray, 1);
}

// An ICC-based space of n components over the profile, each component ranging from 0 to 1.
std::shared_ptr<PDFImageColorSpace> ProfileSpace(std::vector<uint8_t> profile, int64_t n,
                                                 PDFColorSpaceRef alternate) {
    auto space = std::make_shared<PDFImageColorSpace>();
    space->kind = Kind::ICCBased;
    space->components = static_cast<int32_t>(n);
    space->profile = std::move(profile);
    space->alternate = std::move(alternate);
    // One low/high pair per component, starting at 0 and 1; n = 3 gives {0,1,0,1,0,1}.
    space->range.assign(static_cast<size_t>(2 * n), 0);
    for (int64_t i = 0; i < n; ++i)
        space->range[static_cast<size_t>(2 * i + 1)] = 1;
    return space;
}

PDFColorSpaceRef ICCBased(QPDFObjectHandle stream, int depth) {
    if (!stream.isStream())
        return nullptr;
    QPDFObjectHandle dictionary = stream.getDict();
    PDFColorSpaceRef alternate;
    // The Alternate is resolved first because it is both the answer for an unsupported N and the
    // fallback stored in the space.
    QPDFObjectHandle alternateObject = dictionary.getKey("/Alternate");
    if (alternateObject.isName()) {
        alternate = CreateDeviceColorSpaceForName(alternateObject.getName());
    } else if (alternateObject.isArray()) {
        int32_t family = 0, components = 0;
        alternate = CreateColorSpaceFromArray(alternateObject, family, components, depth + 1);
    }
    QPDFObjectHandle count = dictionary.getKey("/N");
    const int64_t n = count.isInteger() ? count.getIntValue() : 0;
    if (!alternate)
        alternate = n == 4   ? Device(Kind::DeviceCMYK, 4)
                    : n == 3 ? Device(Kind::DeviceRGB, 3)
                    : n == 1 ? Device(Kind::DeviceGray, 1)
                             : nullptr;
    PDFStreamData data;
    // The profile is read whole up to kProfileBudget; an oversized stream or data not in Raw
    // format gives no space, even when an Alternate exists.
    if (!CopyPDFStreamData(stream, kProfileBudget, PDFStreamLimit::Fail, data) ||
        data.format != PDFStreamFormat::Raw)
        return nullptr;
    // Any other N keeps only the alternate, which may be null.
    if (n != 1 && n != 3 && n != 4)
        return alternate;
    auto space = ProfileSpace(std::move(data.bytes), n, alternate);
    QPDFObjectHandle range = dictionary.getKey("/Range");
    if (range.isArray()) {
        // Range entries override the 0..1 defaults pairwise; N = 3 with a four-number Range
        // replaces the first two components' bounds and leaves the third at 0..1.
        const int count2 = std::min(range.getArrayNItems(), static_cast<int>(2 * n));
        for (int i = 0; i < count2; ++i)
            if (range.getArrayItem(i).isNumber())
                space->range[static_cast<size_t>(i)] = range.getArrayItem(i).getNumericValue();
    }
    return space;
}

PDFColorSpaceRef Calibrated(QPDFObjectHandle dictionary, Kind kind) {
    const Kind device = kind == Kind::CalGray ? Kind::DeviceGray : Kind::DeviceRGB;
    const int32_t components = kind == Kind::CalGray ? 1 : 3;
    // A missing dictionary or WhitePoint degrades to the plain device space rather than failing.
    if (!dictionary.isDictionary() || !dictionary.getKey("/WhitePoint").isArray())
        return Device(device, components);
    auto space = std::make_shared<PDFImageColorSpace>();
    space->kind = kind;
    space->components = components;
    ReadNumbers(dictionary, "/WhitePoint", space->whitePoint);
    ReadNumbers(dictionary, "/BlackPoint", space->blackPoint);
    if (kind == Kind::CalGray) {
        QPDFObjectHandle gamma = dictionary.getKey("/Gamma");
        if (gamma.isNumber())
            space->gamma[0] = gamma.getNumericValue();
    } else if (kind == Kind::CalRGB) {
        ReadNumbers(dictionary, "/Gamma", space->gamma);
        ReadNumbers(dictionary, "/Matrix", space->matrix);
    } else {
        ReadNumbers(dictionary, "/Range", space->labRange);
    }
    return space;
}

PDFColorSpaceRef Indexed(QPDFObjectHandle array, int depth) {
    if (array.getArrayNItems() < 4)
        return nullptr;
    int32_t baseFamily = kFamilyNone;
    QPDFObjectHandle baseObject = array.getArrayItem(1);
    PDFColorSpaceRef base = SpaceOfElement(baseObject, baseFamily, depth);
    // An indexed base is refused, so indexed spaces never nest.
    if (base->kind == Kind::Indexed)
        return nullptr;
    QPDFObjectHandle hival = array.getArrayItem(2);
    // A non-integer hival counts as 0, and 300 becomes 255.
    const int64_t highest = hival.isInteger() ? std::clamp<int64_t>(hival.getIntValue(), 0, 255) : 0;
    std::vector<uint8_t> lookup;
    QPDFObjectHandle table = array.getArrayItem(3);
    if (table.isString()) {
        const std::string bytes = table.getStringValue();
        lookup.assign(bytes.begin(), bytes.end());
    } else if (table.isStream()) {
        PDFStreamData data;
        if (CopyPDFStreamData(table, 256 * 32, PDFStreamLimit::Truncate, data) &&
            data.format == PDFStreamFormat::Raw)
            lookup = std::move(data.bytes);
    }
    // Here base is the Separation or DeviceN alternate while the table holds tints, n per entry:
    // the count of DeviceN names, or 1. The table is cut to (highest + 1) * n bytes, so hival 3
    // with two names keeps 8, and is then passed through the tint transform with base->components
    // as the output count.
    if (baseFamily == kFamilySeparation || baseFamily == kFamilyDeviceN) {
        const size_t n = baseFamily == kFamilyDeviceN && baseObject.getArrayItem(1).isArray()
                             ? static_cast<size_t>(std::max(baseObject.getArrayItem(1).getArrayNItems(), 1))
                             : 1;
        lookup.resize(std::min(lookup.size(), static_cast<size_t>(highest + 1) * n));
        if (baseFamily == kFamilySeparation)
            ApplySeparationTintTransform(baseObject, base->components, lookup);
        else
            ApplyDeviceNTintTransform(baseObject, base->components, lookup);
    }
    auto space = std::make_shared<PDFImageColorSpace>();
    space->kind = Kind::Indexed;
    space->components = 1;
    space->base = base;
    space->highestIndex = static_cast<int32_t>(highest);
    space->lookup = std::move(lookup);
    return space;
}

} // namespace

PDFColorSpaceRef CreateDeviceColorSpaceForName(std::string_view name) {
    int32_t components = 0;
    return CreateDeviceColorSpaceWithComponents(name, components);
}

// components is written only for a matching name; unknown names leave the caller's value.
PDFColorSpaceRef CreateDeviceColorSpaceWithComponents(std::string_view name, int32_t &components) {
    name = WithoutSlash(name);
    if (name == "DeviceRGB" || name == "RGB") {
        components = 3;
        return Device(Kind::DeviceRGB, 3);
    }
    if (name == "DeviceCMYK" || name == "CMYK") {
        components = 4;
        return Device(Kind::DeviceCMYK, 4);
    }
    if (name == "DeviceGray" || name == "G") {
        components = 1;
        return Device(Kind::DeviceGray, 1);
    }
    return nullptr;
}

PDFColorSpaceRef CreateColorSpaceFromICCData(const std::vector<uint8_t> &data) {
    // Little CMS takes the length as a 32-bit count, so larger data is refused before opening.
    if (data.empty() || data.size() > UINT32_MAX)
        return nullptr;
    cmsHPROFILE profile = cmsOpenProfileFromMem(data.data(), static_cast<cmsUInt32Number>(data.size()));
    if (!profile)
        return nullptr;
    const cmsColorSpaceSignature signature = cmsGetColorSpace(profile);
    // The profile must work as an input for relative colorimetric intent; it is closed here and
    // only its bytes are kept in the space.
    const bool usable = cmsIsIntentSupported(profile, INTENT_RELATIVE_COLORIMETRIC, LCMS_USED_AS_INPUT);
    cmsCloseProfile(profile);
    const int32_t family = !usable                       ? kFamilyNone
                           : signature == cmsSigGrayData ? kFamilyDeviceGray
                           : signature == cmsSigRgbData  ? kFamilyDeviceRGB
                           : signature == cmsSigCmykData ? kFamilyDeviceCMYK
                                                         : kFamilyNone;
    // Only gray, RGB and CMYK profiles yield an alternate; a Lab profile, for instance, gives
    // null.
    PDFColorSpaceRef alternate = CreateDeviceColorSpaceForFamily(family);
    if (!alternate)
        return nullptr;
    return ProfileSpace(data, alternate->components, alternate);
}

PDFColorSpaceRef CreateDeviceColorSpaceForFamily(int32_t family) {
    switch (family) {
    case 1:
        return Device(Kind::DeviceGray, 1);
    case 2:
        return Device(Kind::DeviceRGB, 3);
    case 3:
        return Device(Kind::DeviceCMYK, 4);
    default:
        return nullptr;
    }
}

PDFColorSpaceRef CreateColorSpaceFromArray(QPDFObjectHandle array, int32_t &family, int32_t &components,
                                           int depth) {
    // The depth test stops recursion through nested or looping arrays.
    if (depth > kPDFColorSpaceMaxNesting || !array.isArray() || array.getArrayNItems() < 1 ||
        !array.getArrayItem(0).isName())
        return nullptr;
    const std::string familyName = array.getArrayItem(0).getName();
    const std::string_view name = WithoutSlash(familyName);
    QPDFObjectHandle second =
        array.getArrayNItems() > 1 ? array.getArrayItem(1) : QPDFObjectHandle::newNull();
    PDFColorSpaceRef space;
    int32_t code = kFamilyNone;
    if (name == "ICCBased") {
        code = kFamilyICCBased;
        space = ICCBased(second, depth);
    } else if (name == "Indexed" || name == "I") {
        code = kFamilyIndexed;
        space = Indexed(array, depth);
    } else if (name == "CalRGB") {
        code = kFamilyCalRGB;
        space = Calibrated(second, Kind::CalRGB);
    } else if (name == "CalGray") {
        code = kFamilyCalGray;
        space = Calibrated(second, Kind::CalGray);
    } else if (name == "Lab") {
        code = kFamilyLab;
        space = Calibrated(second, Kind::Lab);
    } else if (name == "Separation" || name == "DeviceN") {
        code = name == "Separation" ? kFamilySeparation : kFamilyDeviceN;
        int32_t alternateFamily = 0;
        // Separation and DeviceN become their third element's space; an unreadable one becomes
        // DeviceGray, an indexed one is refused.
        space =
            SpaceOfElement(array.getArrayNItems() > 2 ? array.getArrayItem(2) : QPDFObjectHandle::newNull(),
                           alternateFamily, depth);
        if (space->kind == Kind::Indexed)
            space = nullptr;
    }
    if (!space)
        return nullptr;
    // Written only on success: [/Separation /Spot /DeviceCMYK fn] gives family 10, 4 components
    // and a DeviceCMYK space; any indexed space reports 1 component.
    family = code;
    components = space->kind == Kind::Indexed ? 1 : space->components;
    return space;
}
