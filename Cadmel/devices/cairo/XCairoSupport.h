// Conversions the cairo device makes before handing values to cairo: matrices cairo accepts, values in
// the unit range and colours in DeviceRGB.
#pragma once

#include "geometry/XMatrix.h"

#include <cairo.h>

#include <span>

class XColorSpace;

// The cairo form of `m` when cairo can use it: every entry finite and an inverse with finite entries.
// False for a matrix that would put a cairo context or pattern into its error state.
bool ToCairoMatrix(const XMatrix &m, cairo_matrix_t &out);

// `value` limited to [0, 1]; a value that is not a number gives 0.
double UnitValue(double value);

// The colour of `values` (one per component of `colorSpace`, missing ones taken as 0) in DeviceRGB.
// Without a colour space the colour is black.
void ToDeviceRGB(const XColorSpace *colorSpace, std::span<const double> values, double rgb[3]);
