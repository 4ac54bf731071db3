// A smooth shading handed to a drawing device: an axial or radial gradient, a triangle or patch mesh, or
// a sampled function over a rectangle, with its colour space, matrices, colour stops and colour table.
#pragma once

#include "geometry/XIntRect.h"
#include "geometry/XMatrix.h"
#include "geometry/XRect.h"

#include <cstdint>
#include <memory>

class XColorSpace;
class XPixelMap;
class XStream;
struct XCompressedBuffer;

// Thrown when a shade of an unknown kind is bounded, triangulated or painted.
inline constexpr int kShadeUnknownType = -132;
// Thrown for a shade that cannot be triangulated as given: a matrix or geometry that is not finite,
// mesh bit widths outside 1 to 32, fewer than 2 lattice vertices per row. Same number as above.
inline constexpr int kShadeBadParameters = -132;
// Most triangles one shade may produce; beyond it triangulation throws kAllocationFailed.
inline constexpr int64_t kShadeMaxTriangles = int64_t{1} << 22;

// A vertex of a triangulated shade: device position, then t alone (shades painted through their colour
// table) or the colour components.
struct XShadeVertex {
    double x = 0;
    double y = 0;
    double v[32] = {};
};

// Receives the triangles of a shade in the order they are made.
using XShadeTriangleCallback = void (*)(void *user, const XShadeVertex &a, const XShadeVertex &b,
                                        const XShadeVertex &c);

class XShade {
public:
    // Values of m_Type.
    static constexpr int32_t kLinear = 0;
    static constexpr int32_t kRadial = 1;
    static constexpr int32_t kFreeFormMesh = 3;
    static constexpr int32_t kLatticeMesh = 4;
    static constexpr int32_t kCoonsMesh = 5;
    static constexpr int32_t kTensorMesh = 6;
    static constexpr int32_t kFunctionBased = 7;

    // Values of m_Spread.
    static constexpr int32_t kSpreadPad = 1;
    static constexpr int32_t kSpreadRepeat = 2;
    static constexpr int32_t kSpreadReflect = 3;

    static constexpr int32_t kMaxComponents = 32;
    // Entries of m_Function: entry i is the colour at t = i / 255.
    static constexpr int32_t kTableSize = 256;
    // Doubles in one slot of m_Stops: the offset, up to kMaxComponents components, then alpha.
    static constexpr int32_t kStopSize = kMaxComponents + 2;

    // An empty box (nothing painted), identity matrices, no table, no background, no stops, no colour
    // space, type linear and one reference.
    XShade();
    // Releases the colour space and frees the stops; mesh data and samples belong to the producer.
    ~XShade();
    XShade(const XShade &) = delete;
    XShade &operator=(const XShade &) = delete;

    // Drops one reference; the last one deletes the shade, which must have been made with new.
    void Release();

    // Stores the axis from (x0, y0) to (x1, y1) of a linear shade, or the start circle (x0, y0, r0) and
    // the end circle (x1, y1, r1) of a radial one.
    void SetGeometry(double x0, double y0, double r0, double x1, double y1, double r1);

    // Copies `count` stops, each the offset, ComponentCount() components and alpha, and sets m_StopCount;
    // a count of 0 or less leaves no stops.
    void SetStops(const double *stops, int32_t count);
    // Stop i (0 <= i < m_StopCount): the offset, the components in m_ColorSpace, then alpha.
    const double *Stop(int32_t i) const { return m_Stops.get() + static_cast<int64_t>(i) * kStopSize; }

    // Components of a colour of the shade: those of m_ColorSpace (at most kMaxComponents), 0 without one.
    int32_t ComponentCount() const;

    // The device-space box of the shade under ctm: m_BBox mapped by m_Matrix then ctm (the infinite box
    // stays infinite, the empty one empty), cut for the mesh and function kinds by the box of their
    // triangles. Throws kShadeUnknownType for a type that is not linear, radial, a mesh or a function, and
    // what Triangulate throws.
    XRect Bounds(const XMatrix &ctm) const;

    // Debug dump on standard output.
    void Print() const;

    // Linear, radial, the four meshes and function-based.
    static bool IsKnownType(int32_t type) {
        return type == kLinear || type == kRadial || (type >= kFreeFormMesh && type <= kFunctionBased);
    }
    // Whether vertices carry t for the colour table: always for linear and radial kinds, for the others
    // when m_UseFunction is set.
    bool CarriesParameter() const { return m_UseFunction > 0 || m_Type == kLinear || m_Type == kRadial; }
    // Values each vertex carries: 1 (t) when CarriesParameter(), else ComponentCount().
    int32_t VertexValueCount() const;
    // Breaks the shade into triangles in device space; `ctm` is the full shading-to-device matrix
    // (m_Matrix already applied). Linear and radial kinds carry t. Throws kShadeUnknownType,
    // kShadeBadParameters, kAllocationFailed past kShadeMaxTriangles, and the errors of the mesh data.
    void Triangulate(const XMatrix &ctm, XShadeTriangleCallback callback, void *user) const;
    // The same for a mesh kind reading its vertices from `stream` instead of m_MeshData.
    void TriangulateMesh(XStream &stream, const XMatrix &ctm, XShadeTriangleCallback callback,
                         void *user) const;
    // Paints the shade under m_Matrix then `ctm` into `target` inside `area` (cut to the target).
    // Through the colour table (m_UseFunction set) the triangles' coverage composites the table's
    // colours over the target; otherwise the triangles' colours are written straight into it.
    void Paint(const XMatrix &ctm, XPixelMap &target, const XIntRect &area) const;

    XRect m_BBox;                        // in shading space; infinite: unclipped; empty: nothing painted
    XColorSpace *m_ColorSpace = nullptr; // of every colour in the record; one reference held
    XMatrix m_Matrix;                    // shading space to user space
    XMatrix m_FunctionMatrix;            // domain to shading space, function-based kind only
    int32_t m_UseBackground = 0;         // non-zero: m_Background is painted first
    double m_Background[kMaxComponents] = {};
    // Greater than 0: vertices and gradient parameters carry t (0 to 1) and colours come from m_Function.
    int32_t m_UseFunction = 0;
    // Entry i: ComponentCount() components at t = i / 255, then alpha, all 0 to 1.
    double m_Function[kTableSize][kMaxComponents + 1] = {};
    int32_t m_StopCount = 0;
    std::unique_ptr<double[]> m_Stops; // m_StopCount slots of kStopSize doubles, sorted by offset; null
                                       // when there are none
    int32_t m_Type = kLinear;
    int32_t m_RefCount = 1;
    XCompressedBuffer *m_MeshData = nullptr; // encoded vertices of the mesh kinds; not owned

    // Linear and radial: continue the end colours before the start and past the end.
    int32_t m_ExtendStart = 0;
    int32_t m_ExtendEnd = 0;
    // Lattice mesh: vertices per row.
    int32_t m_VerticesPerRow = 0;
    // Free-form and patch meshes: bits of each vertex or patch flag.
    int32_t m_BitsPerFlag = 0;
    // Function-based: columns and rows of the sample grid.
    int32_t m_XSteps = 0;
    int32_t m_YSteps = 0;

    // Linear and radial geometry (a linear shade ignores the radii).
    double m_X0 = 0, m_Y0 = 0, m_R0 = 0, m_X1 = 0, m_Y1 = 0, m_R1 = 0;

    // Meshes: bits per coordinate and per value, the decode ranges of the coordinates and of each value
    // (of t in entry 0 when m_UseFunction is set).
    int32_t m_BitsPerCoordinate = 0;
    int32_t m_BitsPerComponent = 0;
    double m_XMin = 0, m_XMax = 0, m_YMin = 0, m_YMax = 0;
    double m_DecodeMin[kMaxComponents] = {};
    double m_DecodeMax[kMaxComponents] = {};

    // Function-based: the domain rectangle and (m_XSteps + 1) x (m_YSteps + 1) colours of
    // ComponentCount() values, row by row from y0, each row from x0; not owned.
    double m_DomainX0 = 0, m_DomainY0 = 0, m_DomainX1 = 0, m_DomainY1 = 0;
    const double *m_Samples = nullptr;

    int32_t m_Spread = kSpreadPad; // read only by devices that spread gradients themselves
};
