// Colour spaces of PDF images as the image extractor rebuilds them from their PDF arrays: device, ICC-based,
// calibrated, Lab and indexed spaces, with the family code of the array they came from.
#pragma once

#include <qpdf/QPDFObjectHandle.hh>

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

// Family codes, in the order of the PDF colour-space families; 0 when no array was read.
enum PDFColorFamily : int32_t {
    kFamilyNone = 0,
    kFamilyDeviceGray = 1,
    kFamilyDeviceRGB = 2,
    kFamilyDeviceCMYK = 3,
    kFamilyCalGray = 4,
    kFamilyCalRGB = 5,
    kFamilyLab = 6,
    kFamilyICCBased = 7,
    kFamilyIndexed = 8,
    kFamilySeparation = 10,
    kFamilyDeviceN = 11,
};

// Colour spaces nested deeper than this (also through reference loops) give no colour space.
inline constexpr int kPDFColorSpaceMaxNesting = 8;

struct PDFImageColorSpace {
    enum class Kind { DeviceGray, DeviceRGB, DeviceCMYK, ICCBased, CalGray, CalRGB, Lab, Indexed };

    Kind kind = Kind::DeviceGray;
    int32_t components = 1;
    // ICCBased: the profile, the range of each component and the space used when the profile fails.
    std::vector<uint8_t> profile;
    std::vector<double> range;
    std::shared_ptr<const PDFImageColorSpace> alternate;
    // CalGray, CalRGB and Lab.
    std::array<double, 3> whitePoint{};
    std::array<double, 3> blackPoint{};
    std::array<double, 3> gamma{1, 1, 1};
    std::array<double, 9> matrix{1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::array<double, 4> labRange{-100, 100, -100, 100};
    // Indexed: the base space, the highest index and the table of base-space bytes.
    std::shared_ptr<const PDFImageColorSpace> base;
    int32_t highestIndex = 0;
    std::vector<uint8_t> lookup;
};

using PDFColorSpaceRef = std::shared_ptr<const PDFImageColorSpace>;

// The device space of a name: "DeviceRGB" or "RGB", "DeviceCMYK" or "CMYK", "DeviceGray" or "G" (with or
// without the leading slash); null for other names.
PDFColorSpaceRef CreateDeviceColorSpaceForName(std::string_view name);
// The device space of a name, with its component count.
PDFColorSpaceRef CreateDeviceColorSpaceWithComponents(std::string_view name, int32_t &components);
// 1 gray, 2 RGB, 3 CMYK; null for other codes.
PDFColorSpaceRef CreateDeviceColorSpaceForFamily(int32_t family);

// The ICC-based space of profile bytes: gray, RGB or CMYK as the profile says, with that device space as
// its alternate; null for empty data or a profile Little CMS cannot use as an input profile.
PDFColorSpaceRef CreateColorSpaceFromICCData(const std::vector<uint8_t> &data);

// The colour space of a PDF colour-space array, its family code and component count; null for unknown
// families, profiles that are not raw data, or nesting beyond kPDFColorSpaceMaxNesting. Separation and
// DeviceN give their alternate space (their family code says what they were); an indexed space whose base
// is one of them has its lookup table passed through the base's tint transform. Throws the codes of the
// tint transform.
PDFColorSpaceRef CreateColorSpaceFromArray(QPDFObjectHandle array, int32_t &family, int32_t &components,
                                           int depth = 0);
