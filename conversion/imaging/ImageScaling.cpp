/*
 * Resamples an ARGB image by wrapping the source and a newly allocated result as pixman images
 * over their own pixel buffers, then compositing the source into the result through a scale
 * transform. The scale factors of each call decide the filter, so shrinking and growing an axis
 * take different paths.
 */
#include "imaging/ImageScaling.h"

#include "XException.h"

#include <pixman.h>

#include <cstdlib>
#include <memory>

namespace {

struct ImageUnref {
    void operator()(pixman_image_t *image) const { pixman_image_unref(image); }
};
using PixmanImage = std::unique_ptr<pixman_image_t, ImageUnref>;

PixmanImage Wrap(const ARGBImage &image) {
    return PixmanImage(pixman_image_create_bits(PIXMAN_a8r8g8b8, image.width, image.height,
                                                const_cast<uint32_t *>(image.pixels.data()), image.Stride()));
}

} // namespace

// A same-size request returns the parameter as it came, with no pixman work at all.
ARGBImage ScaleImage(ARGBImage source, int32_t width, int32_t height) {
    if (width == source.width && height == source.height)
        return source;
    ARGBImage result;
    result.Allocate(width, height);
    const PixmanImage from = Wrap(source);
    const PixmanImage to = Wrap(result);
    if (!from || !to)
        XThrow(kAllocationFailed);
    // The transform maps output pixels back to source pixels, so the factors are source over
    // output: shrinking 400 wide to 100 gives sx = 4, and output x reads around source x * 4.
    const double sx = static_cast<double>(source.width) / width;
    const double sy = static_cast<double>(source.height) / height;
    pixman_transform_t transform;
    pixman_transform_init_scale(&transform, pixman_double_to_fixed(sx), pixman_double_to_fixed(sy));
    pixman_image_set_transform(from.get(), &transform);
    // Pad repeat extends the edge pixels, so filter taps past the border do not pull in
    // transparent black.
    pixman_image_set_repeat(from.get(), PIXMAN_REPEAT_PAD);
    if (sx > 1 || sy > 1) {
        // Each output pixel averages the source pixels it covers.
        int count = 0;
        // Per axis, a shrinking side (factor above 1) gets an impulse reconstruction, a box of the
        // factor's width and one subsample bit; a side that does not shrink gets linear
        // reconstruction with an impulse sample at scale 1.
        pixman_fixed_t *params = pixman_filter_create_separable_convolution(
            &count, pixman_double_to_fixed(sx > 1 ? sx : 1), pixman_double_to_fixed(sy > 1 ? sy : 1),
            sx > 1 ? PIXMAN_KERNEL_IMPULSE : PIXMAN_KERNEL_LINEAR,
            sy > 1 ? PIXMAN_KERNEL_IMPULSE : PIXMAN_KERNEL_LINEAR,
            sx > 1 ? PIXMAN_KERNEL_BOX : PIXMAN_KERNEL_IMPULSE,
            sy > 1 ? PIXMAN_KERNEL_BOX : PIXMAN_KERNEL_IMPULSE, sx > 1 ? 1 : 0, sy > 1 ? 1 : 0);
        if (!params)
            XThrow(kAllocationFailed);
        pixman_image_set_filter(from.get(), PIXMAN_FILTER_SEPARABLE_CONVOLUTION, params, count);
        // pixman_image_set_filter keeps its own copy of the parameters, so the builder's array is
        // freed straight away.
        std::free(params);
    } else {
        pixman_image_set_filter(from.get(), PIXMAN_FILTER_BILINEAR, nullptr, 0);
    }
    // PIXMAN_OP_SRC replaces the destination pixels, alpha included, rather than blending over
    // them.
    pixman_image_composite32(PIXMAN_OP_SRC, from.get(), nullptr, to.get(), 0, 0, 0, 0, 0, 0, width, height);
    return result;
}
