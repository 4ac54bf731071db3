// Affine matrix {a, b, c, d, e, f}: a point (x, y) maps to (a x + c y + e, b x + d y + f).
#pragma once

struct XIntRect;

struct XMatrix {
    double a, b, c, d, e, f;

    // The identity.
    constexpr XMatrix() : a(1), b(0), c(0), d(1), e(0), f(0) {}
    constexpr XMatrix(double a, double b, double c, double d, double e, double f)
        : a(a), b(b), c(c), d(d), e(e), f(f) {}
    // The product that applies `one` first and then `two`.
    XMatrix(const XMatrix &one, const XMatrix &two);

    bool operator==(const XMatrix &) const = default;

    static constexpr XMatrix Translate(double x, double y) { return {1, 0, 0, 1, x, y}; }
    static constexpr XMatrix Scale(double x, double y) { return {x, 0, 0, y, 0, 0}; }
    // Rotation by `degrees`, exact at the quarter turns.
    static XMatrix Rotate(double degrees);
    // The inverse; a singular or non-finite matrix is returned unchanged.
    static XMatrix Invert(const XMatrix &m);
    // The inverse of a matrix whose determinant is finite and not 0, however small (a page drawn scaled
    // down has such matrices), and whose translation is finite; false for any other.
    static bool InvertAnyScale(const XMatrix &m, XMatrix &inverse);
    static XMatrix Concat(const XMatrix &one, const XMatrix &two);
    // Whether all six values are finite.
    bool IsFinite() const;
    // Largest of |a|, |b|, |c|, |d|.
    static double MaxExpansion(const XMatrix &m);
    // Snaps an axis-aligned image matrix so that the unit square covers whole device pixels.
    static void GridFit(XMatrix &m, double tolerance);
    static XIntRect TransformIntRect(const XMatrix &m, const XIntRect &r);
};

// Tolerance of the matrix operations: the single-precision epsilon, 2^-23.
inline constexpr double kXMatrixEpsilon = 1.1920928955078125e-7;
