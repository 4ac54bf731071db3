/*
 * Decodes a JPEG through the pixel-map decoder, then takes resolution and orientation from the
 * markers before the first scan. Decoder failures become allocation failure or file damage.
 * Resolution comes from JFIF when it gives both axes, else from EXIF, else 72. Orientation
 * defaults to 1.
 */
#include "imageio/readers/ImageDecoders.h"

#include "ByteOrder.h"
#include "XException.h"
#include "image/DecodeJPEGToPixelMap.h"
#include "image/EXIFResolution.h"
#include "imageio/DecodedFileImage.h"
#include "imageio/readers/JPEGMarkers.h"
#include "pixmap/XPixelMap.h"

#include <cstring>

namespace {

// What the markers before the first scan say about resolution and orientation.
struct JPEGMarkers {
    double jfifX = 0;
    double jfifY = 0;
    double exifX = 0;
    double exifY = 0;
    int32_t orientation = 0;
};

JPEGMarkers ReadMarkers(const uint8_t *bytes, size_t length) {
    JPEGMarkers markers;
    ForEachJPEGMarker(bytes, length, [&](uint8_t marker, const uint8_t *data, size_t dataLength) {
        if (marker == 0xE0 && dataLength >= 12 && std::memcmp(data, "JFIF\0", 5) == 0) {
            const uint8_t unit = data[7];
            // JFIF unit 1 is per inch and unit 2 per centimetre, so 118 dots per centimetre
            // becomes 299.72 per inch. Unit 0 gives zero, which leaves the choice to EXIF.
            const double scale = unit == 1 ? 1.0 : unit == 2 ? 2.54 : 0.0;
            markers.jfifX = ReadBigEndian16(data + 8) * scale;
            markers.jfifY = ReadBigEndian16(data + 10) * scale;
        } else if (marker == 0xE1 && markers.orientation == 0) {
            markers.orientation = ReadEXIFOrientation(data, dataLength);
            ReadEXIFResolution(data, dataLength, markers.exifX, markers.exifY);
        }
        return true;
    });
    return markers;
}

} // namespace

DecodedFileImage DecodeJPEGImage(const uint8_t *bytes, size_t length) {
    XPixelMap *decoded = nullptr;
    try {
        decoded = DecodeJPEGToPixelMap(bytes, static_cast<int64_t>(length));
    } catch (const XException &error) {
        // Any failure other than allocation is reported as a damaged file.
        XThrow(error.code == kAllocationFailed ? kAllocationFailed : kImageFileDamaged);
    }
    const XPixelMapPtr map(decoded);
    DecodedFileImage image = FileImageFromPixelMap(*map, false);
    const JPEGMarkers markers = ReadMarkers(bytes, length);
    if (markers.jfifX > 0 && markers.jfifY > 0) {
        image.resolutionX = markers.jfifX;
        image.resolutionY = markers.jfifY;
    } else if (markers.exifX > 0 && markers.exifY > 0) {
        image.resolutionX = markers.exifX;
        image.resolutionY = markers.exifY;
    } else {
        image.resolutionX = image.resolutionY = 72;
    }
    image.orientation = markers.orientation > 0 ? markers.orientation : 1;
    return image;
}
