/*
 * Checks and limits values before they reach cairo. Matrices pass only when their entries, their
 * inverse and, where a surface is involved, their product with the surface's device transform stay
 * within kLargestCairoValue. Points are tested after mapping them to surface coordinates. The
 * surface checks all build the user-to-surface matrix from the context's matrix and the group
 * target's device scale and offset, then run the product through ToCairoMatrix. Scalars are
 * clamped to cairo's range or to the unit range, and colours, stroke widths, dash patterns and
 * image sizes are adjusted to match.
 */
#include "cairo/XCairoSupport.h"

#include "color/XColorSpace.h"
#include "color/XDeviceColorSpaces.h"

#include <vector>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

// NaN fails the comparison, so NaN and both infinities give false.
bool IsCairoValue(double value) {
    return std::fabs(value) <= kLargestCairoValue;
}

bool ToCairoMatrix(const XMatrix &m, cairo_matrix_t &out) {
    for (double v : {m.a, m.b, m.c, m.d, m.e, m.f})
        if (!IsCairoValue(v))
            return false;
    // cairo's own test: a finite determinant that is not 0.
    const double determinant = m.a * m.d - m.b * m.c;
    if (!std::isfinite(determinant) || determinant == 0)
        return false;
    cairo_matrix_init(&out, m.a, m.b, m.c, m.d, m.e, m.f);
    cairo_matrix_t inverse = out;
    // The inverse is checked as well: a uniform scale of 1e-7 passes the entry test, but its
    // inverse of 1e7 exceeds 8388607 and is rejected.
    if (cairo_matrix_invert(&inverse) != CAIRO_STATUS_SUCCESS)
        return false;
    for (double v : {inverse.xx, inverse.yx, inverse.xy, inverse.yy})
        if (!IsCairoValue(v))
            return false;
    // The inverse's translation only has to be finite, not within range.
    return std::isfinite(inverse.x0) && std::isfinite(inverse.y0);
}

cairo_matrix_t DeviceTransform(cairo_t *cairo) {
    // While a group is pushed this is the group's surface, so its own device transform is the one
    // used.
    cairo_surface_t *surface = cairo_get_group_target(cairo);
    double sx = 1, sy = 1, dx = 0, dy = 0;
    cairo_surface_get_device_scale(surface, &sx, &sy);
    cairo_surface_get_device_offset(surface, &dx, &dy);
    cairo_matrix_t device;
    // The device transform maps (x, y) to (sx·x + dx, sy·y + dy).
    cairo_matrix_init(&device, sx, 0, 0, sy, dx, dy);
    return device;
}

cairo_matrix_t CairoUserToSurface(cairo_t *cairo) {
    cairo_matrix_t user;
    cairo_get_matrix(cairo, &user);
    return UserToSurface(user, DeviceTransform(cairo));
}

cairo_matrix_t UserToSurface(const cairo_matrix_t &user, const cairo_matrix_t &device) {
    cairo_matrix_t out;
    // cairo_matrix_multiply applies its first matrix and then its second. For example, a user
    // scale of 2 followed by a device scale of 0.5 with offset (10, 0) takes (4, 0) to (8, 0) and
    // then to (14, 0).
    cairo_matrix_multiply(&out, &user, &device);
    return out;
}

bool IsCairoSurfacePoint(cairo_t *cairo, double x, double y) {
    return IsCairoSurfacePoint(CairoUserToSurface(cairo), x, y);
}

bool IsCairoSurfacePoint(const cairo_matrix_t &toSurface, double x, double y) {
    // Non-finite input is rejected before the transform, because a NaN carried through would fail
    // IsCairoValue anyway but an infinity times 0 could turn into NaN.
    if (!std::isfinite(x) || !std::isfinite(y))
        return false;
    cairo_matrix_transform_point(&toSurface, &x, &y);
    return IsCairoValue(x) && IsCairoValue(y);
}

namespace {

// True when `first` then `second` is a matrix ToCairoMatrix takes.
bool IsCairoProduct(const cairo_matrix_t &first, const cairo_matrix_t &second) {
    cairo_matrix_t product, checked;
    cairo_matrix_multiply(&product, &first, &second);
    // cairo's field order xx, yx, xy, yy, x0, y0 matches XMatrix's a, b, c, d, e, f.
    return ToCairoMatrix(XMatrix(product.xx, product.yx, product.xy, product.yy, product.x0, product.y0),
                         checked);
}

} // namespace

bool ToCairoSurfaceMatrix(cairo_t *cairo, const XMatrix &ctm, cairo_matrix_t &out) {
    return ToCairoSurfaceMatrix(DeviceTransform(cairo), ctm, out);
}

bool ToCairoSurfaceMatrix(const cairo_matrix_t &device, const XMatrix &ctm, cairo_matrix_t &out) {
    if (!ctm.IsFinite())
        return false;
    // `out` holds the ctm itself, not its product with the device transform; the product is only
    // checked.
    cairo_matrix_init(&out, ctm.a, ctm.b, ctm.c, ctm.d, ctm.e, ctm.f);
    return IsCairoProduct(out, device);
}

bool ToInvertibleCairoMatrix(const XMatrix &m, cairo_matrix_t &out) {
    if (!m.IsFinite())
        return false;
    cairo_matrix_init(&out, m.a, m.b, m.c, m.d, m.e, m.f);
    cairo_matrix_t inverse = out;
    // Only invertibility is tested here; the entries may still exceed cairo's range.
    return cairo_matrix_invert(&inverse) == CAIRO_STATUS_SUCCESS;
}

bool ToCairoPatternMatrix(cairo_t *cairo, const XMatrix &m, cairo_matrix_t &out) {
    if (!ToInvertibleCairoMatrix(m, out))
        return false;
    // A pattern matrix maps user space to pattern space, so its inverse followed by
    // user-to-surface gives the pattern's place on the surface.
    cairo_matrix_t toUser = out;
    cairo_matrix_invert(&toUser);
    return IsCairoProduct(toUser, CairoUserToSurface(cairo));
}

bool ToCairoUserMatrix(cairo_t *cairo, const XMatrix &m, cairo_matrix_t &out) {
    if (!ToInvertibleCairoMatrix(m, out))
        return false;
    cairo_matrix_t inverse = out;
    cairo_matrix_invert(&inverse);
    // `m` in place of the context's matrix: as a pattern matrix its inverse takes the context's user space
    // to `m`'s.
    cairo_matrix_t current;
    cairo_get_matrix(cairo, &current);
    cairo_matrix_t toCurrent;
    // ToCairoPatternMatrix inverts this product again (the context's inverse, then `m`) and
    // follows it with the context's matrix and device transform. The net matrix checked is
    // therefore `m` followed by the device transform.
    cairo_matrix_multiply(&toCurrent, &current, &inverse);
    cairo_matrix_t checked;
    return ToCairoPatternMatrix(
        cairo, XMatrix(toCurrent.xx, toCurrent.yx, toCurrent.xy, toCurrent.yy, toCurrent.x0, toCurrent.y0),
        checked);
}

double CairoValue(double value) {
    // NaN gives 0, while infinities clamp to ±8388607.
    if (std::isnan(value))
        return 0;
    return std::clamp(value, -kLargestCairoValue, kLargestCairoValue);
}

double UnitValue(double value) {
    // The negated test catches NaN as well as 0 and negative values.
    if (!(value > 0))
        return 0;
    return std::min(value, 1.0);
}

void ToDeviceRGB(const XColorSpace *colorSpace, std::span<const double> values, double rgb[3]) {
    rgb[0] = rgb[1] = rgb[2] = 0;
    if (!colorSpace)
        return;
    constexpr int32_t kMaxComponents = 32;
    const int32_t count = colorSpace->m_NComponents;
    // A colour space with more components than the local buffer holds gives black.
    if (count <= 0 || count > kMaxComponents)
        return;
    double source[kMaxComponents] = {};
    // Missing values stay 0 and extra values are ignored.
    std::copy_n(values.begin(), std::min<size_t>(values.size(), static_cast<size_t>(count)), source);
    if (colorSpace->m_Kind == XColorSpace::kKindDeviceRGB)
        std::copy_n(source, 3, rgb);
    else
        colorSpace->ConvertColor(source, GetDeviceRGB(), rgb);
    for (int i = 0; i < 3; ++i)
        rgb[i] = UnitValue(rgb[i]);
}

double DeviceStrokeWidth(double width, const XMatrix &ctm) {
    // Below this device width (the single-precision 0.1) a stroke is widened to one device unit.
    constexpr double kThinnestStroke = static_cast<double>(0.1f);
    // Non-finite or non-positive widths become 0, which the test below then widens.
    width = std::isfinite(width) && width > 0 ? width : 0;
    // The square root of |det| is the average device units per user unit. With a ctm scaling both
    // axes by 2, the scale is 2, so a width of 0.04 gives 0.08 < 0.1 and is widened to 0.5, one
    // device unit.
    const double scale = std::sqrt(std::fabs(ctm.a * ctm.d - ctm.b * ctm.c));
    // A singular ctm has scale 0: the width becomes 1/0 = ∞ and the min below reduces it to
    // 8388607.
    if (scale * width < kThinnestStroke)
        width = 1 / scale;
    // A stroke as wide as cairo's range already covers any page.
    return std::min({width, kLargestCairoValue, kLargestCairoValue / scale});
}

bool SetCairoDashes(cairo_t *cairo, std::span<const double> lengths, double phase) {
    bool anyLength = false;
    bool usable = !lengths.empty() && std::isfinite(phase);
    for (double length : lengths) {
        // A single negative or non-finite length makes the whole pattern fall back to a solid
        // line.
        usable = usable && std::isfinite(length) && length >= 0;
        anyLength = anyLength || length > 0;
    }
    if (!usable || !anyLength) {
        cairo_set_dash(cairo, nullptr, 0, 0);
        return false;
    }
    std::vector<double> clamped(lengths.begin(), lengths.end());
    double period = 0;
    for (double &length : clamped) {
        length = CairoValue(length);
        period += length;
    }
    // cairo repeats an odd-length array with on and off swapped, so the true period is twice the
    // sum: {3} has period 6.
    if (clamped.size() % 2)
        period *= 2;
    cairo_set_dash(cairo, clamped.data(), static_cast<int>(clamped.size()),
                   CairoValue(std::fmod(phase, period)));
    return true;
}

// C linkage lets this be passed to cairo as a destroy callback.
extern "C" void XCairoFreeBuffer(void *buffer) {
    std::free(buffer);
}

int32_t ImageSideInPixels(double length) {
    // NaN and lengths below 1 give 0; longer lengths truncate, so 2.7 gives 2.
    if (!(length >= 1))
        return 0;
    return static_cast<int32_t>(std::min(length, static_cast<double>(std::numeric_limits<int32_t>::max())));
}
