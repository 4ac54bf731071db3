#include "XException.h"
#include "color/XColorSpace.h"
#include "color/XDeviceColorSpaces.h"
#include "filter/XCompressedBuffer.h"
#include "shade/XShade.h"
#include "stream/XBuffer.h"
#include "stream/XMemoryStream.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Triangle {
    XShadeVertex a, b, c;
};

void Collect(void *user, const XShadeVertex &a, const XShadeVertex &b, const XShadeVertex &c) {
    static_cast<std::vector<Triangle> *>(user)->push_back({a, b, c});
}

// A gray mesh with 8-bit coordinates over 0 to 255, 8-bit values over 0 to 1 and 8-bit flags.
void MakeMesh(XShade &shade, int32_t type) {
    shade.m_ColorSpace = GetDeviceGray();
    shade.m_ColorSpace->Retain();
    shade.m_Type = type;
    shade.m_BBox = XRect::Infinite();
    shade.m_BitsPerCoordinate = 8;
    shade.m_BitsPerComponent = 8;
    shade.m_BitsPerFlag = 8;
    shade.m_XMax = shade.m_YMax = 255;
    shade.m_DecodeMax[0] = 1;
}

std::vector<Triangle> Triangulate(const XShade &shade, const std::vector<uint8_t> &bytes,
                                  const XMatrix &ctm = XMatrix()) {
    std::vector<Triangle> triangles;
    XMemoryStream stream(bytes.data(), static_cast<int64_t>(bytes.size()));
    shade.TriangulateMesh(stream, ctm, &Collect, &triangles);
    return triangles;
}

void ExpectVertex(const XShadeVertex &v, double x, double y, double value) {
    EXPECT_DOUBLE_EQ(v.x, x);
    EXPECT_DOUBLE_EQ(v.y, y);
    EXPECT_DOUBLE_EQ(v.v[0], value);
}

} // namespace

TEST(ShadeTriangulate, FreeFormMeshStartsAndContinuesStrips) {
    XShade shade;
    MakeMesh(shade, XShade::kFreeFormMesh);
    // Flag, x, y, gray: a new triangle, then one continued from its last edge (flag 1), then one sharing
    // its first vertex (flag 2), then a vertex with an unknown flag.
    const std::vector<uint8_t> bytes = {0, 0,  0,  0,   0, 10, 0,  255, 0, 0, 10, 51,
                                        1, 10, 10, 102, 2, 20, 20, 0,   7, 1, 1,  1};
    const std::vector<Triangle> t = Triangulate(shade, bytes, XMatrix(2, 0, 0, 2, 1, 0));
    ASSERT_EQ(t.size(), 3u);
    ExpectVertex(t[0].a, 1, 0, 0);
    ExpectVertex(t[0].b, 21, 0, 1);
    ExpectVertex(t[0].c, 1, 20, 0.2);
    // (vb, vc, v)
    ExpectVertex(t[1].a, 21, 0, 1);
    ExpectVertex(t[1].b, 1, 20, 0.2);
    ExpectVertex(t[1].c, 21, 20, 0.4);
    // (va, vc, v) with va = the old vb
    ExpectVertex(t[2].a, 21, 0, 1);
    ExpectVertex(t[2].b, 21, 20, 0.4);
    ExpectVertex(t[2].c, 41, 40, 0);
}

TEST(ShadeTriangulate, LatticeMeshJoinsNeighbouringRows) {
    XShade shade;
    MakeMesh(shade, XShade::kLatticeMesh);
    shade.m_VerticesPerRow = 3;
    const std::vector<uint8_t> bytes = {0, 0, 0, 5, 0, 0, 10, 0, 0, 0, 5, 255, 5, 5, 255, 10, 5, 255};
    const std::vector<Triangle> t = Triangulate(shade, bytes);
    ASSERT_EQ(t.size(), 4u);
    ExpectVertex(t[0].a, 0, 0, 0);
    ExpectVertex(t[0].b, 5, 0, 0);
    ExpectVertex(t[0].c, 0, 5, 1);
    ExpectVertex(t[1].a, 5, 5, 1);
    ExpectVertex(t[1].b, 0, 5, 1);
    ExpectVertex(t[1].c, 5, 0, 0);
    ExpectVertex(t[3].a, 10, 5, 1);
}

// One Coons patch, the unit square scaled by 80, its corners gray 0, 0.2, 0.4, 0.6 in reading order.
std::vector<uint8_t> CoonsSquare(uint8_t flag) {
    std::vector<uint8_t> bytes = {flag};
    const uint8_t points[12][2] = {{0, 0},   {0, 27},  {0, 53},  {0, 80}, {27, 80}, {53, 80},
                                   {80, 80}, {80, 53}, {80, 27}, {80, 0}, {53, 0},  {27, 0}};
    for (const auto &p : points)
        bytes.insert(bytes.end(), {p[0], p[1]});
    bytes.insert(bytes.end(), {0, 51, 102, 153});
    return bytes;
}

TEST(ShadeTriangulate, CoonsPatchBecomesSixtyFourSubPatches) {
    XShade shade;
    MakeMesh(shade, XShade::kCoonsMesh);
    const std::vector<Triangle> t = Triangulate(shade, CoonsSquare(0));
    ASSERT_EQ(t.size(), 128u);
    ExpectVertex(t[0].a, 0, 0, 0);
    // The far corner of the last sub-patch is the patch's third corner.
    EXPECT_NEAR(t[127].a.x, 80, 1e-9);
    EXPECT_NEAR(t[127].a.y, 80, 1e-9);
    EXPECT_NEAR(t[127].a.v[0], 0.4, 1e-12);
    // The patch centre: the mean of the corner values.
    EXPECT_NEAR(t[2 * (4 * 8 + 4)].a.v[0], 0.3, 1e-12);
}

TEST(ShadeTriangulate, PatchContinuingNothingIsSkipped) {
    XShade shade;
    MakeMesh(shade, XShade::kCoonsMesh);
    std::vector<uint8_t> bytes = {1};
    bytes.resize(1 + 16 + 2, 9);
    EXPECT_TRUE(Triangulate(shade, bytes).empty());
}

TEST(ShadeTriangulate, FunctionGridOfTwoByTwoGivesEightTriangles) {
    XShade shade;
    shade.m_ColorSpace = GetDeviceGray();
    shade.m_ColorSpace->Retain();
    shade.m_Type = XShade::kFunctionBased;
    shade.m_XSteps = shade.m_YSteps = 2;
    shade.m_DomainX1 = shade.m_DomainY1 = 1;
    const double samples[9] = {0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8};
    shade.m_Samples = samples;
    std::vector<Triangle> t;
    shade.Triangulate(XMatrix::Scale(10, 10), &Collect, &t);
    ASSERT_EQ(t.size(), 8u);
    ExpectVertex(t[0].a, 0, 0, 0);
    ExpectVertex(t[0].b, 5, 0, 0.1);
    ExpectVertex(t[0].c, 0, 5, 0.3);
    ExpectVertex(t[7].a, 10, 10, 0.8);
}

TEST(ShadeTriangulate, MeshBoundsAreTheBoxOfItsVerticesCutByTheShadeBox) {
    XShade shade;
    MakeMesh(shade, XShade::kFreeFormMesh);
    const std::vector<uint8_t> bytes = {0, 10, 20, 0, 0, 60, 20, 0, 0, 30, 50, 0};
    XBuffer *buffer = new XBuffer(bytes.data(), bytes.size());
    XCompressedBuffer data;
    data.SetBuffer(buffer);
    buffer->Release();
    shade.m_MeshData = &data;
    EXPECT_EQ(shade.Bounds(XMatrix::Translate(1, 2)), (XRect{11, 22, 61, 52}));
    shade.m_BBox = XRect{0, 0, 40, 40};
    EXPECT_EQ(shade.Bounds(XMatrix::Translate(1, 2)), (XRect{11, 22, 41, 42}));
    data.Release();
}

TEST(ShadeTriangulate, HostileParametersAreRefusedBeforeWork) {
    struct Case {
        const char *name;
        void (*change)(XShade &);
        int code;
    };
    const Case cases[] = {
        {"no coordinate bits", [](XShade &s) { s.m_BitsPerCoordinate = 0; }, kShadeBadParameters},
        {"33 value bits", [](XShade &s) { s.m_BitsPerComponent = 33; }, kShadeBadParameters},
        {"negative flag bits", [](XShade &s) { s.m_BitsPerFlag = -1; }, kShadeBadParameters},
        {"one vertex per row",
         [](XShade &s) {
             s.m_Type = XShade::kLatticeMesh;
             s.m_VerticesPerRow = 1;
         },
         kShadeBadParameters},
        {"rows beyond the budget",
         [](XShade &s) {
             s.m_Type = XShade::kLatticeMesh;
             s.m_VerticesPerRow = INT32_MAX;
         },
         kAllocationFailed},
    };
    const std::vector<uint8_t> bytes(64, 1);
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        XShade shade;
        MakeMesh(shade, XShade::kFreeFormMesh);
        test.change(shade);
        try {
            Triangulate(shade, bytes);
            ADD_FAILURE() << "accepted";
        } catch (const XException &e) {
            EXPECT_EQ(e.code, test.code);
        }
    }

    XShade grid;
    grid.m_Type = XShade::kFunctionBased;
    grid.m_XSteps = grid.m_YSteps = 1 << 20;
    const double sample = 0;
    grid.m_Samples = &sample;
    std::vector<Triangle> t;
    try {
        grid.Triangulate(XMatrix(), &Collect, &t);
        ADD_FAILURE() << "a grid of 2^40 cells was accepted";
    } catch (const XException &e) {
        EXPECT_EQ(e.code, kAllocationFailed);
    }
    EXPECT_TRUE(t.empty());
}
