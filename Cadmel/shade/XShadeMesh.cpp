#include "shade/XShadeMesh.h"

#include "XException.h"
#include "pixmap/XPixelBudgetCheck.h"
#include "shade/XShade.h"
#include "shade/XShadeEmitter.h"
#include "stream/XStream.h"

#include <array>
#include <cmath>
#include <vector>

namespace {

bool ValidBits(int32_t bits) {
    return bits >= 1 && bits <= 32;
}

// Reads vertices: coordinates and values as unsigned integers mapped onto their decode ranges.
class MeshReader {
public:
    MeshReader(const XShade &shade, XStream &stream, XShadeEmitter &emitter)
        : m_Shade(shade), m_Stream(stream), m_Emitter(emitter) {
        if (!ValidBits(shade.m_BitsPerCoordinate) || !ValidBits(shade.m_BitsPerComponent))
            XThrow(kShadeBadParameters);
    }

    bool AtEnd() { return m_Stream.IsEOF(); }
    int64_t Flag() {
        if (!ValidBits(m_Shade.m_BitsPerFlag))
            XThrow(kShadeBadParameters);
        return m_Stream.ReadBits(m_Shade.m_BitsPerFlag);
    }
    XPoint Point() {
        const double x = Decode(m_Shade.m_BitsPerCoordinate, m_Shade.m_XMin, m_Shade.m_XMax);
        const double y = Decode(m_Shade.m_BitsPerCoordinate, m_Shade.m_YMin, m_Shade.m_YMax);
        XPoint p{x, y};
        p.Transform(m_Emitter.Matrix());
        return p;
    }
    void Values(double *values) {
        for (int32_t j = 0; j < m_Emitter.ValueCount(); ++j)
            values[j] = Decode(m_Shade.m_BitsPerComponent, m_Shade.m_DecodeMin[j], m_Shade.m_DecodeMax[j]);
    }
    XShadeVertex Vertex() {
        const XPoint p = Point();
        XShadeVertex vertex;
        vertex.x = p.x;
        vertex.y = p.y;
        Values(vertex.v);
        return vertex;
    }

private:
    double Decode(int32_t bits, double min, double max) {
        const double k = static_cast<double>(m_Stream.ReadBits(bits));
        return min + k * (max - min) / (std::ldexp(1.0, bits) - 1);
    }

    const XShade &m_Shade;
    XStream &m_Stream;
    XShadeEmitter &m_Emitter;
};

void FreeForm(MeshReader &reader, XShadeEmitter &emitter) {
    // A strip continued before any triangle starts from three zero vertices.
    XShadeVertex va, vb, vc;
    while (!reader.AtEnd()) {
        const int64_t flag = reader.Flag();
        const XShadeVertex v = reader.Vertex();
        if (flag == 0) {
            if (reader.AtEnd())
                return;
            reader.Flag();
            const XShadeVertex second = reader.Vertex();
            if (reader.AtEnd())
                return;
            reader.Flag();
            const XShadeVertex third = reader.Vertex();
            emitter.Emit(v, second, third);
            va = v;
            vb = second;
            vc = third;
        } else if (flag == 1) {
            emitter.Emit(vb, vc, v);
            va = vb;
            vb = vc;
            vc = v;
        } else if (flag == 2) {
            emitter.Emit(va, vc, v);
            vb = vc;
            vc = v;
        }
    }
}

void Lattice(const XShade &shade, MeshReader &reader, XShadeEmitter &emitter) {
    const int64_t perRow = shade.m_VerticesPerRow;
    if (perRow < 2)
        XThrow(kShadeBadParameters);
    // Two rows are held at a time.
    XPixelBudgetCheck(perRow * 2, sizeof(XShadeVertex), 1, kAllocationFailed);
    std::vector<XShadeVertex> upper, lower;
    while (!reader.AtEnd()) {
        lower.clear();
        for (int64_t i = 0; i < perRow; ++i)
            lower.push_back(reader.Vertex());
        if (!upper.empty())
            for (int64_t i = 0; i + 1 < perRow; ++i) {
                emitter.Emit(upper[i], upper[i + 1], lower[i]);
                emitter.Emit(lower[i + 1], lower[i], upper[i + 1]);
            }
        upper.swap(lower);
    }
}

// Control points row by row and the colours of the corners (0, 0), (0, 3), (3, 3), (3, 0).
struct Patch {
    XPoint p[4][4];
    std::array<std::array<double, XShade::kMaxComponents>, 4> colour;
};

// Boundary points in reading order, then the tensor patch's inner points.
constexpr int kReadOrder[16][2] = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 3}, {2, 3}, {3, 3}, {3, 2},
                                   {3, 1}, {3, 0}, {2, 0}, {1, 0}, {1, 1}, {1, 2}, {2, 2}, {2, 1}};

XPoint Combine(std::initializer_list<std::pair<double, XPoint>> terms) {
    XPoint sum{0, 0};
    for (const auto &[weight, point] : terms) {
        sum.x += weight * point.x;
        sum.y += weight * point.y;
    }
    return {sum.x / 9, sum.y / 9};
}

// The Coons patch's inner control point next to corner (i, j); (di, dj) step inward.
XPoint CoonsInner(const XPoint (&p)[4][4], int i, int j) {
    const int di = i == 0 ? 1 : -1, dj = j == 0 ? 1 : -1;
    const int fi = 3 - i, fj = 3 - j;
    return Combine({{-4, p[i][j]},
                    {6, p[i][j + dj]},
                    {6, p[i + di][j]},
                    {-2, p[i][fj]},
                    {-2, p[fi][j]},
                    {3, p[fi][j + dj]},
                    {3, p[i + di][fj]},
                    {-1, p[fi][fj]}});
}

double Bernstein(int k, double t) {
    const double s = 1 - t;
    switch (k) {
    case 0:
        return s * s * s;
    case 1:
        return 3 * t * s * s;
    case 2:
        return 3 * t * t * s;
    default:
        return t * t * t;
    }
}

// The patch split at eighths in both directions: 64 sub-patches of two triangles each.
void EmitPatch(const Patch &patch, XShadeEmitter &emitter) {
    constexpr int kSteps = 8;
    XShadeVertex grid[kSteps + 1][kSteps + 1];
    for (int r = 0; r <= kSteps; ++r)
        for (int c = 0; c <= kSteps; ++c) {
            const double u = double(r) / kSteps, v = double(c) / kSteps;
            XShadeVertex &vertex = grid[r][c];
            for (int i = 0; i < 4; ++i)
                for (int j = 0; j < 4; ++j) {
                    const double w = Bernstein(i, u) * Bernstein(j, v);
                    vertex.x += w * patch.p[i][j].x;
                    vertex.y += w * patch.p[i][j].y;
                }
            const double w[4] = {(1 - u) * (1 - v), (1 - u) * v, u * v, u * (1 - v)};
            for (int k = 0; k < emitter.ValueCount(); ++k)
                vertex.v[k] = w[0] * patch.colour[0][k] + w[1] * patch.colour[1][k] +
                              w[2] * patch.colour[2][k] + w[3] * patch.colour[3][k];
        }
    for (int r = 0; r < kSteps; ++r)
        for (int c = 0; c < kSteps; ++c) {
            emitter.Emit(grid[r][c], grid[r][c + 1], grid[r + 1][c]);
            emitter.Emit(grid[r + 1][c + 1], grid[r + 1][c], grid[r][c + 1]);
        }
}

void Patches(const XShade &shade, MeshReader &reader, XShadeEmitter &emitter) {
    const bool tensor = shade.m_Type == XShade::kTensorMesh;
    const int pointCount = tensor ? 16 : 12;
    Patch previous{};
    bool havePrevious = false;
    while (!reader.AtEnd()) {
        const int64_t flag = reader.Flag();
        XPoint points[16];
        std::array<std::array<double, XShade::kMaxComponents>, 4> colours{};
        // Points and colours carried over from the previous patch's edge.
        const int firstRead = flag == 0 ? 0 : 4;
        const int firstColour = flag == 0 ? 0 : 2;
        for (int k = firstRead; k < pointCount; ++k)
            points[k] = reader.Point();
        for (int k = firstColour; k < 4; ++k)
            reader.Values(colours[k].data());
        if (flag > 3 || (flag != 0 && !havePrevious))
            continue;
        if (flag != 0) {
            static constexpr int kEdgePoints[4][4] = {{}, {3, 4, 5, 6}, {6, 7, 8, 9}, {9, 10, 11, 0}};
            static constexpr int kEdgeColours[4][2] = {{}, {1, 2}, {2, 3}, {3, 0}};
            for (int k = 0; k < 4; ++k) {
                const auto [i, j] = kReadOrder[kEdgePoints[flag][k]];
                points[k] = previous.p[i][j];
            }
            colours[0] = previous.colour[kEdgeColours[flag][0]];
            colours[1] = previous.colour[kEdgeColours[flag][1]];
        }
        Patch patch{};
        for (int k = 0; k < pointCount; ++k)
            patch.p[kReadOrder[k][0]][kReadOrder[k][1]] = points[k];
        if (!tensor) {
            const XPoint(&p)[4][4] = patch.p;
            const XPoint inner[4] = {CoonsInner(p, 0, 0), CoonsInner(p, 0, 3), CoonsInner(p, 3, 3),
                                     CoonsInner(p, 3, 0)};
            patch.p[1][1] = inner[0];
            patch.p[1][2] = inner[1];
            patch.p[2][2] = inner[2];
            patch.p[2][1] = inner[3];
        }
        patch.colour = colours;
        EmitPatch(patch, emitter);
        previous = patch;
        havePrevious = true;
    }
}

} // namespace

void TriangulateMeshStream(const XShade &shade, XStream &stream, XShadeEmitter &emitter) {
    MeshReader reader(shade, stream, emitter);
    switch (shade.m_Type) {
    case XShade::kFreeFormMesh:
        FreeForm(reader, emitter);
        break;
    case XShade::kLatticeMesh:
        Lattice(shade, reader, emitter);
        break;
    default:
        Patches(shade, reader, emitter);
        break;
    }
}
