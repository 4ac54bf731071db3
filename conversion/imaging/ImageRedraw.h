// The image pipeline's drawing step: one image drawn onto a new canvas (scaled, turned and flipped, in the
// output colour model, with stamps and sharpening), and the last step that writes what was converted.
#pragma once

#include "geometry/XMatrix.h"
#include "imageio/DecodedFileImage.h"
#include "kit/ImageConversionContext.h"

#include <cstdint>
#include <string_view>
#include <vector>

struct ARGBImage;

// Where the image is drawn on the canvas, in pixels from the lower left corner.
struct DrawRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};

// An 8-bit alpha mask, rows of `stride` bytes (a multiple of 16).
struct AlphaMask {
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;
    std::vector<uint8_t> bytes;
};

// The alpha of `image` (already of the drawing rectangle's size) drawn into `drawRect` of a `width` x
// `height` canvas under the orientation `transform`, as the image itself is drawn. Throws kAllocationFailed
// for a canvas beyond the pixel budget.
AlphaMask CreateAlphaMask(const ARGBImage &image, int32_t width, int32_t height, const XMatrix &transform,
                          const DrawRect &drawRect);
// The mask becomes the image's premultiplied alpha (colour samples at most the alpha); for an RGB or CMYK
// image of the mask's size.
void ApplyAlphaMask(DecodedFileImage &image, const AlphaMask &mask);

// Draws the (upright) image into `drawRect` of a canvas of `canvasWidth` x `canvasHeight`, turned and
// flipped by the context's rotation and flips (an odd number of quarter turns swaps the canvas sides and
// the resolutions), adds the stamps, sharpens when asked and emits the canvas. A CMYK output of an image
// with alpha is RGB (colour mode 1) unless the format is TIFF (10 or 13), which keeps CMYK with the image's
// alpha as its mask. The image's samples are released once its 32-bit copy exists. False when the canvas
// cannot be made or the image cannot be written.
bool RedrawImage(ImageConversionContext &context, DecodedFileImage &image, int64_t canvasWidth,
                 int64_t canvasHeight, bool sharpen, const DrawRect &drawRect);
// The image itself, or its RGB copy made in `rgb` when the encoder of the type cannot write its model.
const DecodedFileImage &InModelTheEncoderTakes(std::string_view typeIdentifier, const DecodedFileImage &image,
                                               DecodedFileImage &rgb);
// Writes a converted image: WebP through a temporary TIFF file, metadata copied from the source when
// asked and the format holds it, a colour model the format cannot hold turned into RGB; otherwise as
// EmitImage does, the image's samples released before encoded bytes go to the handler.
bool EmitConvertedImage(ImageConversionContext &context, DecodedFileImage &image);
// WebP through a temporary TIFF file: lossless when the quality is 1, otherwise lossy at it, with EXIF.
bool EmitWebPImage(ImageConversionContext &context, const DecodedFileImage &image);
