/*
 * Draws text and image watermarks on a cairo canvas. Each stamp's box is given on a reference
 * canvas; PlaceStamp places it axis by axis, and StampScale sizes it from the canvas's larger
 * side. Image stamps draw the first representation's pixels, upright and scaled. Text stamps are
 * shaped into glyphs in a fontconfig-matched face. They are then composed in a group with an
 * optional blurred shadow and painted at the text alpha. Positions arrive y-up from the bottom
 * edge and are flipped into cairo's y-down space when drawn.
 */
#include "imaging/ImageStamps.h"

#include "XException.h"
#include "imaging/ARGBImage.h"
#include "imaging/UprightImage.h"
#include "kit/KitColor.h"
#include "kit/KitFont.h"
#include "kit/KitImage.h"

#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr float kRadiansPerDegree = 0.017453292f;

// The anchor is whichever distance is smallest, compared in single precision: `u` to the near
// edge, `t` from the box centre to the reference centre, or `v` to the far edge. Reference 550,
// canvas 1100 and a box from 10 to 60 give u = 10, t = |10 + 25 - 275| = 240 and v = 490, so the
// result is 1100 / 550 * 10 = 20.
double PlaceAxis(double a, double c, double extent, double reference, double scale) {
    const double half = (c - a) * 0.5;
    const double fromCentre = a + half - 0.5 * reference;
    const float t = std::fabs(static_cast<float>(fromCentre));
    const float u = std::fabs(static_cast<float>(a));
    const float v = std::fabs(static_cast<float>(reference - c));
    if (u < t && u < v)
        return extent / reference * a;
    if (t < u && t < v)
        return extent * 0.5 + fromCentre * extent / reference - half * scale;
    if (v < u && v < t)
        return extent - (reference - c) * extent / reference - (c - a) * scale;
    // A full-width box from 0 to 550 on a 550 reference gives u = t = v = 0, so no test wins and
    // it lands here.
    return 0;
}

struct FaceDestroy {
    void operator()(cairo_font_face_t *face) const { cairo_font_face_destroy(face); }
};
using FontFace = std::unique_ptr<cairo_font_face_t, FaceDestroy>;

struct SurfaceDestroy {
    void operator()(cairo_surface_t *surface) const { cairo_surface_destroy(surface); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDestroy>;

// Fontconfig's best match for the name; its default font when nothing is called so.
FontFace FaceForName(const std::string &name) {
    // A name that fails to parse falls back to an empty pattern, so matching still ends at a
    // configured font.
    FcPattern *pattern = FcNameParse(reinterpret_cast<const FcChar8 *>(name.c_str()));
    if (!pattern)
        pattern = FcPatternCreate();
    if (!pattern)
        return nullptr;
    // The substitutions fill in the pattern's defaults, which FcFontMatch needs before it can rank
    // fonts.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern *match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match)
        return nullptr;
    FontFace face(cairo_ft_font_face_create_for_pattern(match));
    // The cairo face takes its own reference to the match, so the local one is released here.
    FcPatternDestroy(match);
    if (cairo_font_face_status(face.get()) != CAIRO_STATUS_SUCCESS)
        return nullptr;
    return face;
}

// A missing colour paints opaque black.
void SetColor(cairo_t *cr, const std::shared_ptr<const KitColor> &color) {
    if (color)
        cairo_set_source_rgba(cr, color->red, color->green, color->blue, color->alpha);
    else
        cairo_set_source_rgb(cr, 0, 0, 0);
}

// Three box blurs of `radius` over an alpha-only surface, close to a Gaussian.
void BlurAlpha(cairo_surface_t *surface, int radius) {
    if (radius <= 0)
        return;
    cairo_surface_flush(surface);
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    uint8_t *data = cairo_image_surface_get_data(surface);
    // One scratch line, sized for the longer side, serves both row and column passes.
    std::vector<uint8_t> line(static_cast<size_t>(std::max(width, height)));
    // Running-sum box filter with clamped edges: the window starts at -radius..radius around 0,
    // and each step adds the entering sample and drops the leaving one. Radius 1 averages 3
    // samples. Results go to `line` and are copied back after the pass, so each pass reads only
    // unmodified values.
    const auto blur = [&](uint8_t *start, int count, int step) {
        for (int pass = 0; pass < 3; ++pass) {
            int sum = 0;
            for (int i = -radius; i <= radius; ++i)
                sum += start[std::clamp(i, 0, count - 1) * step];
            for (int i = 0; i < count; ++i) {
                line[static_cast<size_t>(i)] = static_cast<uint8_t>(sum / (2 * radius + 1));
                sum +=
                    start[std::min(i + radius + 1, count - 1) * step] - start[std::max(i - radius, 0) * step];
            }
            for (int i = 0; i < count; ++i)
                start[i * step] = line[static_cast<size_t>(i)];
        }
    };
    for (int y = 0; y < height; ++y)
        blur(data + y * stride, width, 1);
    for (int x = 0; x < width; ++x)
        blur(data + x, height, stride);
    cairo_surface_mark_dirty(surface);
}

} // namespace

double StampScale(double canvasWidth, double canvasHeight) {
    return static_cast<float>(std::max(canvasWidth, canvasHeight)) / static_cast<float>(kStampReferenceSide);
}

KitPoint PlaceStamp(KitPoint origin, KitPoint endPoint, double canvasWidth, double canvasHeight,
                    double referenceWidth, double referenceHeight, double scaleX, double scaleY) {
    return {PlaceAxis(origin.x, endPoint.x, canvasWidth, referenceWidth, scaleX),
            PlaceAxis(origin.y, endPoint.y, canvasHeight, referenceHeight, scaleY)};
}

void DrawImageStamp(const ImageConversionContext &context, cairo_t *cr, double canvasWidth,
                    double canvasHeight) {
    const WatermarkOptions &stamp = context.stamp;
    if (!stamp.image || stamp.image->representations.empty())
        return;
    const double k = StampScale(canvasWidth, canvasHeight);
    const KitPoint at = PlaceStamp(stamp.imageOrigin, stamp.imageEndPoint, canvasWidth, canvasHeight,
                                   stamp.referenceSize.width, stamp.referenceSize.height, k, k);
    const DecodedFileImage upright = UprightImage(stamp.image->representations.front()->image);
    double w = upright.width;
    double h = upright.height;
    // The larger side is capped at the reference side before scaling, keeping the aspect: 1100 x
    // 400 becomes 550 x 200.
    if (w > h && w > kStampReferenceSide) {
        h = h / (w / kStampReferenceSide);
        w = kStampReferenceSide;
    } else if (h >= w && h > kStampReferenceSide) {
        w = w / (h / kStampReferenceSide);
        h = kStampReferenceSide;
    }
    const double drawWidth = w * stamp.imageScale * k;
    const double drawHeight = h * stamp.imageScale * k;
    // The negated comparisons reject NaN as well as zero or negative sizes.
    if (!(drawWidth > 0) || !(drawHeight > 0))
        return;
    ARGBImage pixels = ARGBImageFromFileImage(upright);
    // The surface draws straight from `pixels`' buffer. It is declared after `pixels`, so it is
    // destroyed first.
    const Surface surface(cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char *>(pixels.pixels.data()), CAIRO_FORMAT_ARGB32, pixels.width,
        pixels.height, pixels.Stride()));
    cairo_save(cr);
    // Subtracting the y position and the draw height from the canvas height turns the y-up
    // lower-left position into cairo's top-left corner.
    cairo_translate(cr, at.x, canvasHeight - at.y - drawHeight);
    cairo_scale(cr, drawWidth / pixels.width, drawHeight / pixels.height);
    cairo_set_source_surface(cr, surface.get(), 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint_with_alpha(cr, stamp.imageAlpha);
    cairo_restore(cr);
}

void DrawTextStamp(const ImageConversionContext &, cairo_t *cr, const WatermarkOptions &stamp,
                   double canvasWidth, double canvasHeight) {
    if (stamp.text.empty())
        return;
    const double k = StampScale(canvasWidth, canvasHeight);
    const KitPoint at = PlaceStamp(stamp.textOrigin, stamp.textEndPoint, canvasWidth, canvasHeight,
                                   stamp.referenceSize.width, stamp.referenceSize.height, k, k);
    const double fontSize = static_cast<double>(stamp.fontSize) * k;
    const double lineWidth = static_cast<double>(stamp.lineWidth) * k;
    const double blur = static_cast<double>(stamp.shadowBlur) * k;
    const double spacing = stamp.characterSpacing * k;
    const int offsetX = static_cast<int>(static_cast<double>(stamp.shadowOffsetX) * k);
    const int offsetY = static_cast<int>(static_cast<double>(stamp.shadowOffsetY) * k);
    // Without a font the empty name leaves fontconfig's default.
    const FontFace face = FaceForName(stamp.font ? stamp.font->name : std::string());
    if (!face || !(fontSize > 0))
        return;

    // The glyphs one for one with the characters, placed by their advances plus the spacing.
    cairo_save(cr);
    cairo_set_font_face(cr, face.get());
    cairo_set_font_size(cr, fontSize);
    cairo_glyph_t *glyphs = nullptr;
    int count = 0;
    // The face and size are set between save and restore only to get the matching scaled font,
    // leaving `cr` as it was. Glyphs are laid out from 0,0, and the later translate places them.
    const cairo_status_t status = cairo_scaled_font_text_to_glyphs(
        cairo_get_scaled_font(cr), 0, 0, stamp.text.c_str(), static_cast<int>(stamp.text.size()), &glyphs,
        &count, nullptr, nullptr, nullptr);
    cairo_restore(cr);
    if (status != CAIRO_STATUS_SUCCESS)
        return;
    // The spacing accumulates: with spacing 2 the third glyph moves 4 pixels right.
    for (int i = 0; i < count; ++i)
        glyphs[i].x += spacing * i;

    const auto draw = [&](cairo_t *target, double dx, double dy) {
        cairo_save(target);
        cairo_translate(target, at.x + dx, canvasHeight - at.y + dy);
        // The angle is negated so that a positive angle turns the text counter-clockwise on
        // cairo's y-down canvas.
        cairo_rotate(target, -static_cast<double>(stamp.rotationAngle) * kRadiansPerDegree);
        cairo_set_font_face(target, face.get());
        cairo_set_font_size(target, fontSize);
        // Mode 0 fills the glyphs; any other value strokes their outlines at the scaled line
        // width.
        if (stamp.textDrawingMode == 0) {
            cairo_show_glyphs(target, glyphs, count);
        } else {
            cairo_glyph_path(target, glyphs, count);
            cairo_set_line_width(target, lineWidth);
            cairo_stroke(target);
        }
        cairo_restore(target);
    };

    // Shadow and text share one group, so the text alpha applies once to their combination.
    cairo_push_group(cr);
    if (stamp.hasShadow) {
        const int width = static_cast<int>(std::ceil(canvasWidth));
        const int height = static_cast<int>(std::ceil(canvasHeight));
        const Surface shadow(cairo_image_surface_create(CAIRO_FORMAT_A8, width, height));
        cairo_t *shadowContext = cairo_create(shadow.get());
        // The y offset is negated because stamp offsets are y-up while the shadow surface is
        // y-down.
        draw(shadowContext, offsetX, -offsetY);
        cairo_destroy(shadowContext);
        // The blur radius is half the scaled blur, rounded; a result of 0 leaves the shadow sharp.
        BlurAlpha(shadow.get(), static_cast<int>(std::lround(blur / 2)));
        SetColor(cr, stamp.shadowColor);
        // The A8 surface's alpha masks the shadow colour onto the group.
        cairo_mask_surface(cr, shadow.get(), 0, 0);
    }
    SetColor(cr, stamp.textColor);
    draw(cr, 0, 0);
    cairo_pop_group_to_source(cr);
    cairo_paint_with_alpha(cr, stamp.textAlpha);
    // The glyphs are freed only after both draws are done with them.
    cairo_glyph_free(glyphs);
}

void DrawContextTextStamp(const ImageConversionContext &context, cairo_t *cr, double canvasWidth,
                          double canvasHeight) {
    DrawTextStamp(context, cr, context.stamp, canvasWidth, canvasHeight);
}
