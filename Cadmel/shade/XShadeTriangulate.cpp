// Triangulation of the gradient and function-based shades; the mesh kinds read their vertices in
// XShadeMesh.cpp.
#include "XException.h"
#include "filter/XCompressedBuffer.h"
#include "shade/XShade.h"
#include "shade/XShadeEmitter.h"
#include "shade/XShadeMesh.h"
#include "stream/XStream.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

namespace {

// A distance beyond any page in device units.
constexpr double kFar = 32000;
// Each side of the line between the centres gets 16 slices of pi/16, which makes 32 slices around
// the full circle.
constexpr int kHalfSlices = 16;

// Lets unique_ptr call Release instead of delete, so the decode stream is released even when
// TriangulateMeshStream throws.
struct StreamReleaser {
    void operator()(XStream *stream) const { stream->Release(); }
};

// Only x, y and v[0] are set, so the vertex carries just the parameter t.
XShadeVertex DeviceVertex(const XPoint &p, double t) {
    XShadeVertex vertex;
    vertex.x = p.x;
    vertex.y = p.y;
    vertex.v[0] = t;
    return vertex;
}

// The quadrilateral a0 a1 b0 b1 (a0 and a1 on one side) as two triangles.
void EmitQuad(XShadeEmitter &emitter, const XShadeVertex &a0, const XShadeVertex &a1, const XShadeVertex &b0,
              const XShadeVertex &b1) {
    // Both triangles share the diagonal a1 to b0, and together they cover the quad.
    emitter.Emit(a0, a1, b0);
    emitter.Emit(b1, b0, a1);
}

// The axis p0 to p1 is taken in device space, and a normal of length kFar is built across it. For
// p0=(0,0) and p1=(100,0), the band runs from (0,±32000) at t 0 to (100,±32000) at t 1. When p0
// equals p1, dx and dy are 0, so the quads are degenerate.
void TriangulateLinear(const XShade &shade, XShadeEmitter &emitter) {
    XPoint p0{shade.m_X0, shade.m_Y0};
    XPoint p1{shade.m_X1, shade.m_Y1};
    p0.Transform(emitter.Matrix());
    p1.Transform(emitter.Matrix());
    const double dx = p1.x - p0.x;
    const double dy = p1.y - p0.y;
    const double angle = std::atan2(dy, dx) + std::numbers::pi / 2;
    const XPoint n{kFar * std::cos(angle), kFar * std::sin(angle)};
    const XShadeVertex s0 = DeviceVertex({p0.x + n.x, p0.y + n.y}, 0);
    const XShadeVertex s1 = DeviceVertex({p0.x - n.x, p0.y - n.y}, 0);
    const XShadeVertex e0 = DeviceVertex({p1.x + n.x, p1.y + n.y}, 1);
    const XShadeVertex e1 = DeviceVertex({p1.x - n.x, p1.y - n.y}, 1);
    EmitQuad(emitter, s0, e0, s1, e1);
    if (shade.m_ExtendStart) {
        // The extension is kFar times the axis vector, not a unit vector. With dx=100 it reaches
        // 3,200,000 units beyond the start, and t stays 0 throughout.
        const XShadeVertex f0 = DeviceVertex({s0.x - kFar * dx, s0.y - kFar * dy}, 0);
        const XShadeVertex f1 = DeviceVertex({s1.x - kFar * dx, s1.y - kFar * dy}, 0);
        EmitQuad(emitter, s0, s1, f0, f1);
    }
    if (shade.m_ExtendEnd) {
        const XShadeVertex f0 = DeviceVertex({e0.x + kFar * dx, e0.y + kFar * dy}, 1);
        const XShadeVertex f1 = DeviceVertex({e1.x + kFar * dx, e1.y + kFar * dy}, 1);
        EmitQuad(emitter, e0, e1, f0, f1);
    }
}

struct Circle {
    double x, y, r, t;
};

// The band between two circles in 32 slices, each joining an arc of the first with the arc of the second.
void EmitBand(XShadeEmitter &emitter, const Circle &a, const Circle &b) {
    // Slices start along the direction from a's centre to b's and fan out both ways, so the two
    // fans meet at beta+pi.
    const double beta = std::atan2(b.y - a.y, b.x - a.x);
    const double slice = std::numbers::pi / kHalfSlices;
    auto on = [&emitter](const Circle &c, double angle) {
        return emitter.Vertex(c.x + c.r * std::cos(angle), c.y + c.r * std::sin(angle), c.t);
    };
    for (int i = 0; i < kHalfSlices; ++i)
        for (const double sign : {1.0, -1.0}) {
            const double from = beta + sign * i * slice;
            const double to = beta + sign * (i + 1) * slice;
            EmitQuad(emitter, on(a, from), on(a, to), on(b, from), on(b, to));
        }
}

void TriangulateRadial(const XShade &shade, XShadeEmitter &emitter) {
    const double x0 = shade.m_X0, y0 = shade.m_Y0, r0 = shade.m_R0;
    const double x1 = shade.m_X1, y1 = shade.m_Y1, r1 = shade.m_R1;
    if (shade.m_ExtendStart) {
        // Back to the cone's apex when the circles grow, else far beyond the start.
        const double e = r0 < r1 ? r0 / (r0 - r1) : -kFar;
        EmitBand(emitter, {x0 + (x1 - x0) * e, y0 + (y1 - y0) * e, r0 + (r1 - r0) * e, 0}, {x0, y0, r0, 0});
    }
    EmitBand(emitter, {x0, y0, r0, 0}, {x1, y1, r1, 1});
    if (shade.m_ExtendEnd) {
        // This mirrors the start case. With r0=30 and r1=10, l=-0.5, which gives radius
        // 10+20*(-0.5)=0 past the end circle.
        const double l = r0 > r1 ? r1 / (r1 - r0) : -kFar;
        EmitBand(emitter, {x1, y1, r1, 1}, {x1 + (x0 - x1) * l, y1 + (y0 - y1) * l, r1 + (r0 - r1) * l, 1});
    }
}

// Each of the columns by rows cells becomes two triangles. m_Samples holds (columns+1) by (rows+1)
// grid values in row order, with ComponentCount values per point. A null sample array or
// non-positive steps emit nothing. The limit is half the triangle budget because each cell yields
// two triangles.
void TriangulateFunction(const XShade &shade, XShadeEmitter &emitter) {
    const int64_t columns = shade.m_XSteps;
    const int64_t rows = shade.m_YSteps;
    if (shade.m_Samples == nullptr || columns <= 0 || rows <= 0)
        return;
    if (columns * rows > kShadeMaxTriangles / 2)
        XThrow(kAllocationFailed);
    const int64_t stride = shade.ComponentCount();
    const XMatrix toDevice = XMatrix::Concat(shade.m_FunctionMatrix, emitter.Matrix());
    auto at = [&](int64_t c, int64_t r) {
        XPoint p{shade.m_DomainX0 + c * (shade.m_DomainX1 - shade.m_DomainX0) / columns,
                 shade.m_DomainY0 + r * (shade.m_DomainY1 - shade.m_DomainY0) / rows};
        p.Transform(toDevice);
        XShadeVertex vertex = DeviceVertex(p, 0);
        // Only the emitter's ValueCount values are copied, even though each grid point holds
        // stride values.
        std::copy_n(shade.m_Samples + (r * (columns + 1) + c) * stride, emitter.ValueCount(), vertex.v);
        return vertex;
    };
    for (int64_t r = 0; r < rows; ++r)
        for (int64_t c = 0; c < columns; ++c) {
            const XShadeVertex topLeft = at(c, r), topRight = at(c + 1, r);
            const XShadeVertex bottomLeft = at(c, r + 1), bottomRight = at(c + 1, r + 1);
            emitter.Emit(topLeft, topRight, bottomLeft);
            emitter.Emit(bottomRight, bottomLeft, topRight);
        }
}

} // namespace

// Parameter shades carry one value, t, per vertex; the others carry every colour component.
int32_t XShade::VertexValueCount() const {
    return CarriesParameter() ? 1 : ComponentCount();
}

// Rejects unknown types and a non-finite matrix before anything is emitted. Mesh kinds decode
// m_MeshData, and a mesh with no data emits nothing.
void XShade::Triangulate(const XMatrix &ctm, XShadeTriangleCallback callback, void *user) const {
    if (!IsKnownType(m_Type))
        XThrow(kShadeUnknownType);
    if (!ctm.IsFinite())
        XThrow(kShadeBadParameters);
    XShadeEmitter emitter(*this, ctm, callback, user);
    switch (m_Type) {
    case kLinear:
        TriangulateLinear(*this, emitter);
        break;
    case kRadial:
        TriangulateRadial(*this, emitter);
        break;
    case kFunctionBased:
        TriangulateFunction(*this, emitter);
        break;
    default:
        if (m_MeshData != nullptr) {
            std::unique_ptr<XStream, StreamReleaser> stream(OpenDecodeStream(*m_MeshData, nullptr));
            TriangulateMeshStream(*this, *stream, emitter);
        }
        break;
    }
}

// Takes a stream the caller supplies instead of decoding m_MeshData. Only the types from
// kFreeFormMesh to kTensorMesh are accepted.
void XShade::TriangulateMesh(XStream &stream, const XMatrix &ctm, XShadeTriangleCallback callback,
                             void *user) const {
    if (m_Type < kFreeFormMesh || m_Type > kTensorMesh)
        XThrow(kShadeUnknownType);
    if (!ctm.IsFinite())
        XThrow(kShadeBadParameters);
    XShadeEmitter emitter(*this, ctm, callback, user);
    TriangulateMeshStream(*this, stream, emitter);
}
