/*
 * Parses XPS matrix text and MatrixTransform elements into XMatrix values, and decides whether a
 * matrix may be handed to a device. ParseXPSMatrix and ParseMatrixTransform both end by calling
 * IsXPSMatrixInvertible. ReadXPSTransform reads the element if one is given, else the text, and
 * returns the matrix whether or not it is invertible.
 */
#include "package/XPSPackageInternal.h"
#include "render/XPSRenderInternal.h"

#include "xml/XXMLElement.h"

#include <cmath>

bool IsXPSMatrixInvertible(const XMatrix &m) {
    // Both the determinant and every inverse entry are checked because a finite matrix can still
    // fail: a = d = 1e200 gives det = 1e400, which overflows to infinity.
    const double det = m.a * m.d - m.b * m.c;
    if (!(det != 0) || !std::isfinite(det))
        return false;
    const double k = 1 / det;
    const double values[] = {m.a,
                             m.b,
                             m.c,
                             m.d,
                             m.e,
                             m.f,
                             k,
                             m.d * k,
                             m.b * k,
                             m.c * k,
                             m.a * k,
                             (m.c * m.f - m.d * m.e) * k,
                             (m.b * m.e - m.a * m.f) * k};
    for (double v : values)
        if (!std::isfinite(v))
            return false;
    return true;
}

bool ParseXPSMatrix(std::string_view text, XMatrix &m) {
    m = XMatrix();
    double *const values[6] = {&m.a, &m.b, &m.c, &m.d, &m.e, &m.f};
    size_t p = 0;
    for (double *value : values) {
        // Each field starts just after the previous comma, so "2,0,0,2" fills a to d and leaves e
        // and f at the identity's 0.
        if (p >= text.size())
            break;
        *value = ParseXPSDouble(text.substr(p));
        const size_t comma = text.find(',', p);
        p = comma == std::string_view::npos ? text.size() : comma + 1;
    }
    return IsXPSMatrixInvertible(m);
}

bool ParseMatrixTransform(const XXMLElement &element, XMatrix &m) {
    m = XMatrix();
    const char *matrix = element.name == "MatrixTransform" ? element.GetAttribute("Matrix") : nullptr;
    return matrix ? ParseXPSMatrix(matrix, m) : true;
}

XMatrix ReadXPSTransform(const char *text, const XXMLElement *element) {
    XMatrix m;
    if (element)
        ParseMatrixTransform(*element, m);
    else if (text)
        ParseXPSMatrix(text, m);
    return m;
}
