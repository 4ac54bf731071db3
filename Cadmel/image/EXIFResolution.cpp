#include "image/EXIFResolution.h"

#include "ByteOrder.h"

#include <cstring>

namespace {

constexpr uint16_t kTagXResolution = 0x011A;
constexpr uint16_t kTagYResolution = 0x011B;
constexpr uint16_t kTagResolutionUnit = 0x0128;
constexpr uint16_t kTagOrientation = 0x0112;
constexpr uint16_t kTypeShort = 3;
constexpr uint16_t kTypeRational = 5;

// The TIFF structure inside the block; every read is checked against its end.
class TIFFView {
public:
    TIFFView(const uint8_t *data, uint64_t length, bool bigEndian)
        : m_Data(data), m_Length(length), m_BigEndian(bigEndian) {}

    bool Fits(uint64_t offset, uint64_t size) const {
        return offset <= m_Length && size <= m_Length - offset;
    }

    uint32_t Read(uint64_t offset, int size) const {
        return ReadUnsigned(m_Data + offset, size, m_BigEndian);
    }

private:
    const uint8_t *m_Data;
    uint64_t m_Length;
    bool m_BigEndian;
};

// A positive rational at `offset`, or 0.
double ReadRational(const TIFFView &tiff, uint64_t offset) {
    if (!tiff.Fits(offset, 8))
        return 0;
    const uint32_t numerator = tiff.Read(offset, 4);
    const uint32_t denominator = tiff.Read(offset + 4, 4);
    return denominator == 0 ? 0 : static_cast<double>(numerator) / denominator;
}

// The first image directory of an EXIF block: the view over its TIFF structure and the directory's offset.
bool OpenFirstDirectory(const uint8_t *data, size_t length, TIFFView &tiff, uint64_t &directory) {
    if (!data || length < 14 || std::memcmp(data, "Exif\0\0", 6) != 0)
        return false;
    const uint8_t *header = data + 6;
    bool bigEndian = false;
    if (std::memcmp(header, "MM\0*", 4) == 0)
        bigEndian = true;
    else if (std::memcmp(header, "II*\0", 4) != 0)
        return false;
    tiff = TIFFView(header, length - 6, bigEndian);
    directory = tiff.Read(4, 4);
    return tiff.Fits(directory, 2);
}

} // namespace

bool ReadEXIFResolution(const uint8_t *data, size_t length, double &x, double &y) {
    TIFFView tiff(nullptr, 0, false);
    uint64_t directory = 0;
    if (!OpenFirstDirectory(data, length, tiff, directory))
        return false;
    const uint32_t entries = tiff.Read(directory, 2);
    double xValue = 0;
    double yValue = 0;
    uint32_t unit = 2;
    for (uint32_t i = 0; i < entries; ++i) {
        const uint64_t entry = directory + 2 + uint64_t{i} * 12;
        if (!tiff.Fits(entry, 12))
            return false;
        const uint32_t tag = tiff.Read(entry, 2);
        const uint32_t type = tiff.Read(entry + 2, 2);
        const uint32_t count = tiff.Read(entry + 4, 4);
        if (count != 1)
            continue;
        if ((tag == kTagXResolution || tag == kTagYResolution) && type == kTypeRational) {
            const double value = ReadRational(tiff, tiff.Read(entry + 8, 4));
            (tag == kTagXResolution ? xValue : yValue) = value;
        } else if (tag == kTagResolutionUnit && type == kTypeShort) {
            unit = tiff.Read(entry + 8, 2);
        }
    }
    if (xValue <= 0 || yValue <= 0 || (unit != 2 && unit != 3))
        return false;
    const double scale = unit == 3 ? 2.54 : 1.0;
    x = xValue * scale;
    y = yValue * scale;
    return true;
}

int32_t ReadEXIFOrientation(const uint8_t *data, size_t length) {
    TIFFView tiff(nullptr, 0, false);
    uint64_t directory = 0;
    if (!OpenFirstDirectory(data, length, tiff, directory))
        return 0;
    const uint32_t entries = tiff.Read(directory, 2);
    for (uint32_t i = 0; i < entries; ++i) {
        const uint64_t entry = directory + 2 + uint64_t{i} * 12;
        if (!tiff.Fits(entry, 12))
            return 0;
        if (tiff.Read(entry, 2) == kTagOrientation && tiff.Read(entry + 2, 2) == kTypeShort &&
            tiff.Read(entry + 4, 4) == 1) {
            const uint32_t value = tiff.Read(entry + 8, 2);
            return value >= 1 && value <= 8 ? static_cast<int32_t>(value) : 0;
        }
    }
    return 0;
}
