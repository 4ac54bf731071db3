#include "render/XPSRenderInternal.h"

#include "xml/XXMLDocument.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct MatrixCase {
    std::string text;
    XMatrix matrix;
    bool invertible;
};

TEST(XPSTransform, MatrixSyntaxReadsCommaSeparatedValues) {
    const MatrixCase cases[] = {
        {"1,0,0,1,10,20", {1, 0, 0, 1, 10, 20}, true},
        {"", {1, 0, 0, 1, 0, 0}, true},
        {"2 0 0 2 5 5", {2, 0, 0, 1, 0, 0}, true},
        {"1,2,3,4,5,6,7,8", {1, 2, 3, 4, 5, 6}, true},
        {" 1.5 , 2e0 ,-3,+4,.5,6.", {1.5, 2, -3, 4, 0.5, 6}, true},
        {"0.5,0", {0.5, 0, 0, 1, 0, 0}, true},
        {"3,0,0,", {3, 0, 0, 1, 0, 0}, true},
        {"abc,1,0,2,0,0", {0, 1, 0, 2, 0, 0}, false},
        {"1,0,0,1,1e400,0", {1, 0, 0, 1, 0, 0}, true},
        {"1,0,0,1,inf,nan", {1, 0, 0, 1, 0, 0}, true},
        {",,,,,", {0, 0, 0, 0, 0, 0}, false},
        {"1,2,2,4,0,0", {1, 2, 2, 4, 0, 0}, false},
        {"0.001,0,0,0.001,0,0", {0.001, 0, 0, 0.001, 0, 0}, true},
        {"1e-200,0,0,1e-200,0,0", {1e-200, 0, 0, 1e-200, 0, 0}, false},
        {"1e-160,0,0,1e-160,0,0", {1e-160, 0, 0, 1e-160, 0, 0}, false},
        {"1e200,0,0,1e200,0,0", {1e200, 0, 0, 1e200, 0, 0}, false},
        {"1e-100,0,0,1e-100,1e300,0", {1e-100, 0, 0, 1e-100, 1e300, 0}, false},
    };
    for (const MatrixCase &c : cases) {
        SCOPED_TRACE(c.text);
        XMatrix m(9, 9, 9, 9, 9, 9);
        EXPECT_EQ(ParseXPSMatrix(c.text, m), c.invertible);
        EXPECT_EQ(m, c.matrix);
    }
}

TEST(XPSTransform, NonFiniteMatricesAreNotInvertible) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(IsXPSMatrixInvertible(XMatrix()));
    EXPECT_TRUE(IsXPSMatrixInvertible(XMatrix(0, 1, -1, 0, 3, 4)));
    EXPECT_FALSE(IsXPSMatrixInvertible(XMatrix(inf, 0, 0, 1, 0, 0)));
    EXPECT_FALSE(IsXPSMatrixInvertible(XMatrix(1, 0, 0, 1, nan, 0)));
    EXPECT_FALSE(IsXPSMatrixInvertible(XMatrix(1, 0, 0, 1, 0, -inf)));
    EXPECT_FALSE(IsXPSMatrixInvertible(XMatrix(1e300, 1e300, -1e300, 1e300, 0, 0)));
}

struct ElementCase {
    std::string markup;
    XMatrix matrix;
    bool invertible;
};

TEST(XPSTransform, OnlyAMatrixTransformWithMatrixGivesAMatrix) {
    const ElementCase cases[] = {
        {"<MatrixTransform Matrix='1,0,0,1,10,20'/>", {1, 0, 0, 1, 10, 20}, true},
        {"<MatrixTransform Matrix='0,0,0,0,0,0'/>", {0, 0, 0, 0, 0, 0}, false},
        {"<MatrixTransform/>", {}, true},
        {"<MatrixTransform matrix='2,0,0,2,0,0'/>", {}, true},
        {"<ScaleTransform Matrix='2,0,0,2,0,0'/>", {}, true},
        {"<matrixtransform Matrix='2,0,0,2,0,0'/>", {}, true},
    };
    for (const ElementCase &c : cases) {
        SCOPED_TRACE(c.markup);
        XXMLDocument document;
        document.Parse(c.markup.c_str(), c.markup.size());
        ASSERT_NE(document.firstChild, nullptr);
        XMatrix m(9, 9, 9, 9, 9, 9);
        EXPECT_EQ(ParseMatrixTransform(*document.firstChild, m), c.invertible);
        EXPECT_EQ(m, c.matrix);
    }
}

struct ReadCase {
    const char *text;
    std::string markup;
    XMatrix matrix;
};

TEST(XPSTransform, ReaderPrefersTheElementThenTheTextThenTheIdentity) {
    const ReadCase cases[] = {
        {nullptr, "", {}},
        {"2,0,0,2,5,6", "", {2, 0, 0, 2, 5, 6}},
        {nullptr, "<MatrixTransform Matrix='3,0,0,3,1,2'/>", {3, 0, 0, 3, 1, 2}},
        {"2,0,0,2,5,6", "<MatrixTransform Matrix='3,0,0,3,1,2'/>", {3, 0, 0, 3, 1, 2}},
        {"2,0,0,2,5,6", "<ScaleTransform Matrix='3,0,0,3,1,2'/>", {}},
        {"2,0,0,2,5,6", "<MatrixTransform/>", {}},
        {"1,2,2,4,0,0", "", {1, 2, 2, 4, 0, 0}},
        {nullptr, "<MatrixTransform Matrix='0,0,0,0,7,8'/>", {0, 0, 0, 0, 7, 8}},
        {"abc", "", {0, 0, 0, 1, 0, 0}},
    };
    for (const ReadCase &c : cases) {
        SCOPED_TRACE(std::string(c.text ? c.text : "(none)") + " " + c.markup);
        XXMLDocument document;
        if (!c.markup.empty())
            document.Parse(c.markup.c_str(), c.markup.size());
        EXPECT_EQ(ReadXPSTransform(c.text, document.firstChild), c.matrix);
    }
}

} // namespace
