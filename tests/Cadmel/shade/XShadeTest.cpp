#include "shade/XShade.h"
#include "XException.h"
#include "color/XColorSpace.h"
#include "color/XDeviceColorSpaces.h"

#include <gtest/gtest.h>

#include <array>
#include <clocale>
#include <memory>
#include <string>

namespace {

// Counts its own destruction, so tests can see when a shade drops its reference.
class CountedColorSpace final : public XColorSpace {
public:
    CountedColorSpace(int32_t components, bool &destroyed)
        : XColorSpace(kKindBase, components), m_Destroyed(destroyed) {}
    ~CountedColorSpace() override { m_Destroyed = true; }
    void ConvertColor(const double *, const XColorSpace *, double *) const override {}
    void ConvertPixels(const uint8_t *, const XColorSpace *, uint8_t *, int64_t) const override {}

private:
    bool &m_Destroyed;
};

void UseDeviceRGB(XShade &shade) {
    shade.m_ColorSpace = GetDeviceRGB();
    shade.m_ColorSpace->Retain();
}

std::string PrintedBy(const XShade &shade) {
    testing::internal::CaptureStdout();
    shade.Print();
    return testing::internal::GetCapturedStdout();
}

TEST(Shade, FreshShadeIsBoundedByTheEmptyBox) {
    XShade shade;
    EXPECT_TRUE(shade.m_BBox.IsEmpty());
    EXPECT_TRUE(shade.Bounds(XMatrix(3, 0, 0, 3, 10, 10)).IsEmpty());
    EXPECT_EQ(shade.m_Type, XShade::kLinear);
    EXPECT_EQ(shade.m_UseFunction, 0);
    EXPECT_EQ(shade.m_StopCount, 0);
    EXPECT_EQ(shade.m_Stops, nullptr);
    EXPECT_EQ(shade.m_RefCount, 1);
    EXPECT_EQ(shade.m_Matrix, XMatrix());
    EXPECT_EQ(shade.m_FunctionMatrix, XMatrix());
}

TEST(Shade, InfiniteBoxStaysInfiniteUnderAnyMatrix) {
    for (const int32_t type : {XShade::kLinear, XShade::kRadial}) {
        XShade shade;
        shade.m_Type = type;
        shade.m_BBox = XRect::Infinite();
        shade.m_Matrix = XMatrix(0, 2, -2, 0, 7, 9);
        EXPECT_TRUE(shade.Bounds(XMatrix(1.5, 0.5, 0, 1, -40, 3)).IsInfinite()) << "type " << type;
    }
}

TEST(Shade, BoundsApplyTheShadeMatrixBeforeTheCtm) {
    XShade shade;
    shade.m_BBox = {0, 0, 10, 20};
    shade.m_Matrix = XMatrix(2, 0, 0, 2, 0, 0);
    // Scaling first and then moving by (5, 7) puts the box at (5, 7)-(25, 47); the other order would not.
    EXPECT_EQ(shade.Bounds(XMatrix(1, 0, 0, 1, 5, 7)), (XRect{5, 7, 25, 47}));
}

TEST(Shade, BoundsOfAnUnknownKindFailWithTheShadingCode) {
    for (const int32_t type : {2, 8, -1}) {
        XShade shade;
        shade.m_Type = type;
        shade.m_BBox = {0, 0, 1, 1};
        try {
            shade.Bounds(XMatrix());
            ADD_FAILURE() << "type " << type << " was bounded";
        } catch (const XException &e) {
            EXPECT_EQ(e.code, kShadeUnknownType) << "type " << type;
        }
    }
}

TEST(Shade, SetGeometryStoresTheSixValuesInOrder) {
    XShade shade;
    shade.SetGeometry(1, 2, 3, 4, 5, 6);
    EXPECT_EQ((std::array{shade.m_X0, shade.m_Y0, shade.m_R0, shade.m_X1, shade.m_Y1, shade.m_R1}),
              (std::array{1.0, 2.0, 3.0, 4.0, 5.0, 6.0}));
}

TEST(Shade, StopsAreCopiedIntoSlotsOfTheirOwn) {
    XShade shade;
    UseDeviceRGB(shade);
    std::array stops{0.0, 1.0, 0.5, 0.25, 1.0, 1.0, 0.0, 0.0, 1.0, 0.5};
    shade.SetStops(stops.data(), 2);
    stops.fill(-1);
    ASSERT_EQ(shade.m_StopCount, 2);
    EXPECT_EQ((std::array{shade.Stop(0)[0], shade.Stop(0)[1], shade.Stop(0)[2], shade.Stop(0)[3],
                          shade.Stop(0)[4]}),
              (std::array{0.0, 1.0, 0.5, 0.25, 1.0}));
    EXPECT_EQ((std::array{shade.Stop(1)[0], shade.Stop(1)[3], shade.Stop(1)[4]}),
              (std::array{1.0, 1.0, 0.5}));

    shade.SetStops(stops.data(), 0);
    EXPECT_EQ(shade.m_StopCount, 0);
    EXPECT_EQ(shade.m_Stops, nullptr);
}

TEST(Shade, ComponentCountFollowsTheColourSpace) {
    XShade shade;
    EXPECT_EQ(shade.ComponentCount(), 0);
    shade.m_ColorSpace = GetDeviceCMYK();
    shade.m_ColorSpace->Retain();
    EXPECT_EQ(shade.ComponentCount(), 4);
}

TEST(Shade, ReleaseKeepsASharedShadeAlive) {
    bool destroyed = false;
    XShade *shade = new XShade;
    shade->m_ColorSpace = new CountedColorSpace(3, destroyed);
    shade->m_RefCount = 2;
    shade->Release();
    EXPECT_EQ(shade->m_RefCount, 1);
    EXPECT_FALSE(destroyed);
    shade->Release();
    EXPECT_TRUE(destroyed);
}

TEST(Shade, DestructionDropsOneColourSpaceReference) {
    bool destroyed = false;
    auto *space = new CountedColorSpace(1, destroyed);
    space->Retain();
    {
        XShade shade;
        shade.m_ColorSpace = space;
    }
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(space->m_RefCount.load(), 1);
    space->Release();
    EXPECT_TRUE(destroyed);
}

TEST(Shade, PrintOfALinearShadeWithoutBackgroundIsSixLines) {
    XShade shade;
    UseDeviceRGB(shade);
    shade.m_BBox = XRect::Infinite();
    const std::array stops{0.0, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0};
    shade.SetStops(stops.data(), 2);
    EXPECT_EQ(PrintedBy(shade), "shading {\n"
                                "\ttype linear\n"
                                "\tbbox [1 1 -1 -1]\n"
                                "\tcolorspace DeviceRGB\n"
                                "\tmatrix [1 0 0 1 0 0]\n"
                                "}\n");
}

TEST(Shade, PrintShowsBackgroundAndTable) {
    XShade shade;
    UseDeviceRGB(shade);
    shade.m_Type = XShade::kRadial;
    shade.m_BBox = {0.5, 0, 100, 1e-7};
    shade.m_Matrix = XMatrix(0.25, 0, 0, -1, 1234567, 2.5);
    shade.m_UseBackground = 1;
    shade.m_Background[0] = 1;
    shade.m_Background[1] = 0.5;
    shade.m_Background[2] = 0.125;
    shade.m_UseFunction = 1;
    EXPECT_EQ(PrintedBy(shade), "shading {\n"
                                "\ttype radial\n"
                                "\tbbox [0.5 0 100 1e-07]\n"
                                "\tcolorspace DeviceRGB\n"
                                "\tmatrix [0.25 0 0 -1 1.23457e+06 2.5]\n"
                                "\tbackground [1 0.5 0.125]\n"
                                "\tfunction\n"
                                "}\n");
}

TEST(Shade, PrintNamesOnlyLinearRadialAndMeshKinds) {
    const std::pair<int32_t, const char *> cases[] = {
        {2, "\ttype mesh\n"}, {XShade::kLatticeMesh, nullptr}, {XShade::kFunctionBased, nullptr}};
    for (const auto &[type, line] : cases) {
        XShade shade;
        shade.m_Type = type;
        const std::string text = PrintedBy(shade);
        EXPECT_EQ(text.find("\ttype"), line ? text.find(line) : std::string::npos) << "type " << type;
        EXPECT_NE(text.find("\tcolorspace none\n"), std::string::npos);
    }
}

TEST(Shade, PrintWritesPointsWhateverTheLocale) {
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    bool found = false;
    for (const char *name : {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE", "fr_FR"}) {
        if (std::setlocale(LC_NUMERIC, name)) {
            found = true;
            break;
        }
    }
    if (!found)
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    XShade shade;
    shade.m_BBox = {0.5, 1.25, 2, 3};
    const std::string text = PrintedBy(shade);
    std::setlocale(LC_NUMERIC, previous.c_str());
    EXPECT_NE(text.find("\tbbox [0.5 1.25 2 3]\n"), std::string::npos) << text;
}

} // namespace
