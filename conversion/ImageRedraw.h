// The image pipeline's drawing step: one image drawn onto a new canvas (scaled, turned and flipped, in the
// output colour model, with stamps and sharpening), and the last step that writes what was converted.
#pragma once

#include "ImageConversionContext.h"
#include "imageio/DecodedFileImage.h"

#include <cstdint>

// Where the image is drawn on the canvas, in pixels from the lower left corner.
struct DrawRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};

// Draws the (upright) image into `drawRect` of a canvas of `canvasWidth` x `canvasHeight`, turned and
// flipped by the context's rotation and flips (an odd number of quarter turns swaps the canvas sides and
// the resolutions), adds the stamps, sharpens when asked and emits the canvas. False when the canvas cannot
// be made or the image cannot be written.
bool RedrawImage(ImageConversionContext &context, const DecodedFileImage &image, int64_t canvasWidth,
                 int64_t canvasHeight, bool sharpen, const DrawRect &drawRect);
// Writes a converted image: WebP through a temporary TIFF file, metadata copied from the source when
// asked and the format holds it, a colour model the format cannot hold turned into RGB; otherwise as
// EmitImage does.
bool EmitConvertedImage(ImageConversionContext &context, const DecodedFileImage &image);
// WebP through a temporary TIFF file: lossless when the quality is 1, otherwise lossy at it, with EXIF.
bool EmitWebPImage(ImageConversionContext &context, const DecodedFileImage &image);
