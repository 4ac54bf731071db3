// Conversions the cairo device makes before handing values to cairo: matrices and points cairo accepts and
// a PDF reader can read back, values in the unit range and colours in DeviceRGB.
#pragma once

#include "geometry/XMatrix.h"

#include <cairo.h>

#include <cstdint>
#include <span>

class XColorSpace;
struct XStrokeState;

// The largest magnitude of a coordinate, length or matrix entry given to cairo: the range of cairo's fixed
// point device coordinates, and far inside the integers every PDF reader takes (2^31 - 1). Larger values
// reach the PDF as digit strings that readers reject.
inline constexpr double kLargestCairoValue = 8388607;

// True for a finite value within kLargestCairoValue.
bool IsCairoValue(double value);

// The cairo form of `m` when cairo can use it: every entry, and the scale and shear of its inverse, within
// kLargestCairoValue, and the inverse's translation finite. False for a matrix that would put a cairo context
// or pattern into its error state or write numbers no reader takes.
bool ToCairoMatrix(const XMatrix &m, cairo_matrix_t &out);

// The device scale and offset of the surface `cairo` draws on (its group's while a group is open).
cairo_matrix_t DeviceTransform(cairo_t *cairo);

// True when the user-space point (x, y) is finite and its position on the surface drawn on (the context's
// matrix, then the surface's device scale and offset) lies within kLargestCairoValue: the coordinates
// cairo keeps of a path point. A page drawn scaled down takes user-space points beyond that range.
bool IsCairoSurfacePoint(cairo_t *cairo, double x, double y);
// The same for many points under one matrix: `toSurface` is CairoUserToSurface of the context.
bool IsCairoSurfacePoint(const cairo_matrix_t &toSurface, double x, double y);
// User space of `cairo` to the surface drawn on: the context's matrix, then the surface's device scale and
// offset.
cairo_matrix_t CairoUserToSurface(cairo_t *cairo);
// The same for a context whose matrix is `user` on a surface whose device transform is `device`.
cairo_matrix_t UserToSurface(const cairo_matrix_t &user, const cairo_matrix_t &device);

// The cairo form of `ctm`, a context's matrix, when it is finite and its place on the surface drawn on (then
// the surface's device scale and offset) is a matrix ToCairoMatrix takes. The matrix of a page drawn scaled
// down reaches beyond cairo's range where the surface does not.
bool ToCairoSurfaceMatrix(cairo_t *cairo, const XMatrix &ctm, cairo_matrix_t &out);
// The same for the surface whose device transform is `device` (DeviceTransform).
bool ToCairoSurfaceMatrix(const cairo_matrix_t &device, const XMatrix &ctm, cairo_matrix_t &out);

// The cairo form of `m` when it is finite and invertible, as a pattern's matrix must be. A pattern made
// before the matrix it is painted under is known has its place on the surface checked when it is painted
// (ToCairoPatternMatrix).
bool ToInvertibleCairoMatrix(const XMatrix &m, cairo_matrix_t &out);

// The cairo form of `m`, a pattern's matrix from user space to pattern space, when it is finite and
// invertible and the pattern's place on the surface drawn on (pattern space to user space, then to the
// surface as IsCairoSurfacePoint places a point) is a matrix ToCairoMatrix takes. User space of a page drawn
// scaled down reaches beyond cairo's range where the surface does not.
bool ToCairoPatternMatrix(cairo_t *cairo, const XMatrix &m, cairo_matrix_t &out);

// The cairo form of `m`, a matrix to set as the context's matrix, when it is invertible and its place on the
// surface drawn on (`m`, then the surface's device scale and offset) is a matrix ToCairoMatrix takes.
bool ToCairoUserMatrix(cairo_t *cairo, const XMatrix &m, cairo_matrix_t &out);

// `value` limited to [-kLargestCairoValue, kLargestCairoValue]; a value that is not a number gives 0.
double CairoValue(double value);

// `value` limited to [0, 1]; a value that is not a number gives 0.
double UnitValue(double value);

// The colour of `values` (one per component of `colorSpace`, missing ones taken as 0) in DeviceRGB.
// Without a colour space the colour is black.
void ToDeviceRGB(const XColorSpace *colorSpace, std::span<const double> values, double rgb[3]);

// The line width of a stroke under `ctm`: the state's width, or one device unit when the width would be
// drawn thinner than the single-precision 0.1 device units; never beyond cairo's range.
double DeviceStrokeWidth(double width, const XMatrix &ctm);

// Sets the dash lengths and phase when cairo can draw them (finite, none negative, not all 0), within
// cairo's range and with the phase moved by whole periods; otherwise a solid line. False for a solid line.
bool SetCairoDashes(cairo_t *cairo, std::span<const double> lengths, double phase);

// Frees with std::free a buffer that a cairo object keeps as user data or MIME data.
extern "C" void XCairoFreeBuffer(void *buffer);

// The pixel count of an image side drawn `length` device units long: 0 below one unit, at most the
// largest int32_t.
int32_t ImageSideInPixels(double length);
