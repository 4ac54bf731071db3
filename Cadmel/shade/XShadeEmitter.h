// The triangle sink shared by the triangulation of every shade kind: maps points to device space,
// counts triangles against the budget and hands them to the caller's callback.
#pragma once

#include "shade/XShade.h"

class XShadeEmitter {
public:
    XShadeEmitter(const XShade &shade, const XMatrix &ctm, XShadeTriangleCallback callback, void *user);

    // Values per vertex.
    int32_t ValueCount() const { return m_ValueCount; }
    const XMatrix &Matrix() const { return m_Matrix; }
    // A vertex at shading-space (x, y), mapped to device space, with `values`.
    XShadeVertex Vertex(double x, double y, const double *values) const;
    // A vertex at shading-space (x, y), mapped to device space, carrying t.
    XShadeVertex Vertex(double x, double y, double t) const;
    // Throws kAllocationFailed once the shade passes kShadeMaxTriangles.
    void Emit(const XShadeVertex &a, const XShadeVertex &b, const XShadeVertex &c);

private:
    XMatrix m_Matrix;
    XShadeTriangleCallback m_Callback;
    void *m_User;
    int32_t m_ValueCount;
    int64_t m_Triangles = 0;
};
