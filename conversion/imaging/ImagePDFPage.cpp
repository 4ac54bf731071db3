/*
 * Draws decoded images as PDF pages through cairo. The pixels become an ARGB image wrapped in a
 * surface that owns them, which is scaled from pixels to the page size in points and painted
 * before the page is ended. MakeCairoPDF runs a drawing callback on a PDF surface that streams
 * into a byte vector, and MakeImagePDFPage joins the two for one encoded image.
 */
#include "imaging/ImagePDFPage.h"

#include "XException.h"
#include "cairo/XCairoSurfaceRelease.h"
#include "imaging/ARGBImage.h"
#include "imaging/SourceImageLoading.h"
#include "imaging/UprightImage.h"
#include "kit/KitImage.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <utility>

namespace {

bool IsJPEG(const std::vector<uint8_t> &bytes) {
    // Checks for the JPEG start-of-image marker followed by the leading byte of the next marker.
    return bytes.size() > 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

// Gives cairo its own copy of the bytes, freed with the image surface.
void AttachJPEGData(cairo_surface_t *surface, const std::vector<uint8_t> &jpeg) {
    auto *copy = static_cast<unsigned char *>(std::malloc(jpeg.size()));
    if (!copy)
        return;
    std::memcpy(copy, jpeg.data(), jpeg.size());
    // On success cairo frees the copy with std::free when the surface goes; on failure the copy is
    // still ours to free.
    if (cairo_surface_set_mime_data(surface, CAIRO_MIME_TYPE_JPEG, copy, jpeg.size(), std::free, copy) !=
        CAIRO_STATUS_SUCCESS)
        std::free(copy);
}

cairo_user_data_key_t g_PixelsKey;

// An image surface that owns `pixels`: the PDF surface copies an image's pixels when the image goes, and
// a surface kept for want of memory for that copy (XReleaseCairoSurface) must keep them. Null when cairo
// cannot make it.
cairo_surface_t *SurfaceOwning(ARGBImage &&pixels, cairo_format_t format) {
    auto *owned = new ARGBImage(std::move(pixels));
    cairo_surface_t *surface =
        cairo_image_surface_create_for_data(reinterpret_cast<unsigned char *>(owned->pixels.data()), format,
                                            owned->width, owned->height, owned->Stride());
    // Destroying the surface deletes the ARGBImage, so the pixels live exactly as long as the
    // surface.
    if (cairo_surface_set_user_data(surface, &g_PixelsKey, owned, [](void *data) {
            delete static_cast<ARGBImage *>(data);
        }) != CAIRO_STATUS_SUCCESS) {
        // Not drawn yet, so no copy is made.
        cairo_surface_destroy(surface);
        delete owned;
        return nullptr;
    }
    return surface;
}

} // namespace

bool DrawImagePDFPage(cairo_t *cr, const DecodedFileImage &image, const std::vector<uint8_t> *jpeg,
                      KitSize &size) {
    // Orientations 2 to 8 are turned; 1 and any value out of range are drawn as stored.
    const bool uprightAsStored = image.orientation <= 1 || image.orientation > 8;
    // Only a turned image is copied.
    DecodedFileImage turned;
    if (!uprightAsStored)
        turned = UprightImage(image);
    const DecodedFileImage &upright = uprightAsStored ? image : turned;
    size = ImageSizeInPoints(upright);
    ARGBImage pixels;
    try {
        pixels = ARGBImageFromFileImage(upright);
    } catch (const XException &) {
        return false;
    }
    const double width = pixels.width;
    const double height = pixels.height;
    // RGB24 ignores the alpha byte, so an opaque image is drawn without an alpha channel.
    cairo_surface_t *surface =
        SurfaceOwning(std::move(pixels), upright.hasAlpha ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24);
    if (!surface)
        return false;
    // The JPEG bytes can stand for the pixels only when nothing was turned, and CMYK is excluded.
    if (jpeg && IsJPEG(*jpeg) && uprightAsStored && image.model != ImageColorModel::CMYK)
        AttachJPEGData(surface, *jpeg);
    // The page size has to be set before anything is drawn on the page.
    cairo_pdf_surface_set_size(cairo_get_target(cr), size.width, size.height);
    cairo_save(cr);
    // Pixels to points: a 600 x 300 pixel image of 144 x 72 points is scaled by 0.24 both ways.
    cairo_scale(cr, size.width / width, size.height / height);
    cairo_set_source_surface(cr, surface, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_show_page(cr);
    XReleaseCairoSurface(surface);
    return cairo_status(cr) == CAIRO_STATUS_SUCCESS;
}

bool MakeCairoPDF(std::vector<uint8_t> &bytes, const std::function<bool(cairo_t *)> &draw) {
    const auto write = [](void *closure, const unsigned char *data, unsigned int length) {
        auto *out = static_cast<std::vector<uint8_t> *>(closure);
        out->insert(out->end(), data, data + length);
        return CAIRO_STATUS_SUCCESS;
    };
    // DrawImagePDFPage sets each page's size, which replaces the initial 1 x 1.
    cairo_surface_t *pdf = cairo_pdf_surface_create_for_stream(write, &bytes, 1, 1);
    cairo_t *cr = cairo_create(pdf);
    const bool drawn = draw(cr);
    cairo_destroy(cr);
    // Finishing writes the rest of the PDF through the callback, so the status is read only
    // afterwards.
    cairo_surface_finish(pdf);
    const bool made = drawn && cairo_surface_status(pdf) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(pdf);
    return made;
}

std::vector<uint8_t> MakeImagePDFPage(const std::vector<uint8_t> &encoded, KitSize &size) {
    std::shared_ptr<KitImageRep> rep;
    if (!CreateImageFromData(encoded, rep))
        return {};
    std::vector<uint8_t> bytes;
    if (!MakeCairoPDF(bytes, [&](cairo_t *cr) { return DrawImagePDFPage(cr, rep->image, &encoded, size); }))
        bytes.clear();
    return bytes;
}
