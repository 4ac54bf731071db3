// Readers of XPS transforms: the matrix syntax "a,b,c,d,e,f" of "RenderTransform", "Transform" and "Matrix"
// attributes, and the `MatrixTransform` element.
#pragma once

#include "geometry/XMatrix.h"

#include <string_view>

// Whether `m` can be handed to a device: its values, its determinant and its inverse are finite and the
// determinant is not zero. Content under a matrix that is not is drawn nowhere.
bool IsXPSMatrixInvertible(const XMatrix &m);

// Reads up to six comma-separated values in the order a, b, c, d, e, f into `m`, which starts as the
// identity; values after the end of the text keep the identity's. Returns IsXPSMatrixInvertible (m).
bool ParseXPSMatrix(std::string_view text, XMatrix &m);

class XXMLElement;

// The identity, unless `element` is a "MatrixTransform" with a "Matrix" attribute, which ParseXPSMatrix
// reads. Returns IsXPSMatrixInvertible (m).
bool ParseMatrixTransform(const XXMLElement &element, XMatrix &m);
