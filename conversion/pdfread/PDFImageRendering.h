// Turning the samples of a rebuilt PDF image into 8-bit pixels the image writers take: Decode arrays and
// depths applied, calibrated, Lab and ICC-based colours brought to sRGB through Little CMS.
#pragma once

#include "imageio/ImageRaster.h"
#include "pdfread/PDFImageColorSpace.h"

#include <cstdint>
#include <vector>

// A decoded image: rows of 8-bit samples of its model, packed, and an optional opacity per pixel.
struct PDFExtractedImage {
    int32_t width = 0;
    int32_t height = 0;
    ImageColorModel model = ImageColorModel::RGB;
    std::vector<uint8_t> samples;
    // width x height bytes, 255 opaque; empty for an opaque image.
    std::vector<uint8_t> alpha;
};

// Renders `data`, rows of width x components samples of `depth` bits (1, 2, 4, 8 or 16), each row starting
// at a byte boundary, in `space` with the Decode pairs (the space's default without them). Device spaces
// keep their model; every other space becomes RGB. Missing data reads as zero. False for other depths, an
// indexed space, or sizes beyond the pixel budget. 8- and 16-bit data is rendered in its own buffer.
bool RenderImageSamples(const PDFImageColorSpace &space, std::vector<uint8_t> data, int32_t width,
                        int32_t height, int32_t depth, const std::vector<double> &decode,
                        PDFExtractedImage &image);

// Gray and CMYK pixels become RGB (CMYK through the CMYK profile of the ICC profile registry).
void ConvertExtractedImageToRGB(PDFExtractedImage &image);
