// Settings an image encoder writes into its file.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>

struct ImageProperties {
    // Lossy quality 0 (smallest) to 1 (best) of JPEG and JPEG 2000; 1 makes JPEG 2000 lossless.
    std::optional<double> lossyQuality;
    // Compression ratio of lossy JPEG 2000; none means 2^(8 (1 - quality)).
    std::optional<double> jpeg2000Ratio;
    // Whether JPEG 2000 turns RGB into luminance and chrominance before coding.
    bool jpeg2000ColorTransform = true;
    // Dots per inch; written when both are positive.
    double dpiWidth = 0;
    double dpiHeight = 0;
    // The TIFF Compression tag value (5 LZW); none means uncompressed.
    std::optional<uint16_t> tiffCompression;
    // Whether PNG, GIF and JPEG 2000 files carry an alpha channel, opaque where the raster has none.
    bool hasAlpha = false;
    // PNG written for speed: the fastest deflate level and no row filters, which suits rendered pages of
    // flat colour (and costs size on photographs).
    bool fastPNG = false;
    // EXIF orientation 1 to 8 of TIFF, JPEG and PNG files; 0 writes none (TIFF then says 1).
    int32_t orientation = 0;

    bool HasOrientation() const { return orientation >= 1 && orientation <= 8; }
    bool HasResolution() const {
        return std::isfinite(dpiWidth) && std::isfinite(dpiHeight) && dpiWidth > 0 && dpiHeight > 0;
    }
    // The quality clamped to 0..1; `fallback` when none was given or it is not a number.
    double Quality(double fallback) const {
        if (!lossyQuality || std::isnan(*lossyQuality))
            return fallback;
        return std::fmin(1.0, std::fmax(0.0, *lossyQuality));
    }
};
