#include "shade/XShadeEmitter.h"

#include "XException.h"

#include <algorithm>

XShadeEmitter::XShadeEmitter(const XShade &shade, const XMatrix &ctm, XShadeTriangleCallback callback,
                             void *user)
    : m_Matrix(ctm), m_Callback(callback), m_User(user), m_ValueCount(shade.VertexValueCount()) {}

XShadeVertex XShadeEmitter::Vertex(double x, double y, const double *values) const {
    XShadeVertex vertex = Vertex(x, y, 0.0);
    std::copy_n(values, m_ValueCount, vertex.v);
    return vertex;
}

XShadeVertex XShadeEmitter::Vertex(double x, double y, double t) const {
    XShadeVertex vertex;
    XPoint p{x, y};
    p.Transform(m_Matrix);
    vertex.x = p.x;
    vertex.y = p.y;
    vertex.v[0] = t;
    return vertex;
}

void XShadeEmitter::Emit(const XShadeVertex &a, const XShadeVertex &b, const XShadeVertex &c) {
    if (++m_Triangles > kShadeMaxTriangles)
        XThrow(kAllocationFailed);
    m_Callback(m_User, a, b, c);
}
