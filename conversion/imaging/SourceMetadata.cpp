/*
 * Rewrites the metadata of freshly encoded image bytes with the source file's EXIF, IPTC and XMP,
 * read through exiv2, after putting the conversion's orientation and resolution into the EXIF. The
 * output is edited in memory and then read back from exiv2's memory I/O, and `encoded` is replaced
 * only once that read-back is complete.
 */
#include "imaging/SourceMetadata.h"

#include <exiv2/exiv2.hpp>

#include <cmath>

namespace {

// Resolution as a rational over 100: 300 becomes 30000/100 and 72.5 becomes 7250/100, while NaN,
// infinities, zero and negatives fall back to 72/1.
Exiv2::URational Rational(double value) {
    if (!std::isfinite(value) || value <= 0)
        return {72, 1};
    return {static_cast<uint32_t>(std::lround(value * 100)), 100};
}

} // namespace

bool CopySourceMetadata(const ImageConversionContext &context, std::vector<uint8_t> &encoded) {
    if (context.sourceURL.empty() || encoded.empty())
        return false;
    try {
        auto source = Exiv2::ImageFactory::open(context.sourceURL.string());
        source->readMetadata();
        Exiv2::ExifData exif = source->exifData();
        // With nothing to copy, the output bytes stay exactly as encoded.
        if (exif.empty() && source->iptcData().empty() && source->xmpData().empty())
            return false;
        // The orientation and resolution tags are only added when the source had EXIF of its own;
        // otherwise the empty EXIF set below clears the output's.
        if (!exif.empty()) {
            exif["Exif.Image.Orientation"] =
                static_cast<uint16_t>(context.orientation > 0 ? context.orientation : 1);
            exif["Exif.Image.XResolution"] = Rational(context.resolutionX);
            exif["Exif.Image.YResolution"] = Rational(context.resolutionY);
            exif["Exif.Image.ResolutionUnit"] = static_cast<uint16_t>(2);
        }
        auto target = Exiv2::ImageFactory::open(encoded.data(), static_cast<long>(encoded.size()));
        target->readMetadata();
        target->setExifData(exif);
        target->setIptcData(source->iptcData());
        target->setXmpData(source->xmpData());
        target->writeMetadata();
        Exiv2::BasicIo &io = target->io();
        // writeMetadata left the new file in the memory I/O, so it is opened and read back whole;
        // a failed open or a short read leaves `encoded` as it was.
        if (io.open() != 0)
            return false;
        const size_t size = io.size();
        std::vector<uint8_t> written(static_cast<size_t>(size));
        const bool read = size > 0 && static_cast<size_t>(io.read(written.data(), size)) == size;
        io.close();
        if (!read)
            return false;
        encoded = std::move(written);
        return true;
    } catch (const std::exception &) {
        return false;
    }
}
