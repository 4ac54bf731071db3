/*
 * Tests reading PDF function objects into PDFFunction and evaluating them. Functions come from
 * dictionaries parsed with qpdf, or from streams that carry sample tables or calculator programs.
 * Evaluate feeds one input and reads the outputs, which the evaluation fills in place. The read
 * limits are checked too: a self-referencing stitching function, a sample table past
 * kPDFFunctionDataBudget, and too many distinct sub-functions. Each must end in an XException with
 * its own code.
 */
#include "ImageFixtures.h"
#include "XException.h"
#include "pdfread/PDFFunctionEvaluation.h"

#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>

#include <cmath>
#include <string>

namespace {

QPDFObjectHandle Parse(const std::string &text) {
    return QPDFObjectHandle::parse(text);
}

PDFFunction Read(const std::string &dictionary) {
    PDFFunction function;
    ReadPDFFunctionDictionary(function, Parse(dictionary));
    // Read always prepares calculator functions after reading, as the calculator test does by
    // hand.
    PreparePostScriptFunction(function);
    return function;
}

double Evaluate(PDFFunction &function, double x, size_t output = 0) {
    EvaluatePDFFunction(function, &x, 1);
    // Only a one-input call is made, and at() throws if the requested output index is past the
    // outputs that were filled.
    return function.outputs.at(output);
}

TEST(PDFFunction, ReadingFillsTheFieldsAndFixesTheOutputsByRange) {
    // Four /Range numbers give two outputs, because ranges come in pairs. Without /Range, the
    // three numbers of /C1 give three outputs; with neither key, there are no outputs.
    PDFFunction f = Read("<< /FunctionType 2 /Domain [0 1] /Range [0 1 0 2] /C0 [0 0] /C1 [1 2] /N 2.2 >>");
    EXPECT_EQ(f.functionType, 2u);
    EXPECT_EQ(f.domain, (std::vector<double>{0, 1}));
    EXPECT_EQ(f.outputCount, 2);
    EXPECT_EQ(f.outputs.size(), 2u);
    EXPECT_DOUBLE_EQ(f.exponent, 2.2);

    PDFFunction byC1 = Read("<< /FunctionType 2 /Domain [0 1] /C1 [1 0.5 0.25] /N 1 >>");
    EXPECT_EQ(byC1.outputCount, 3);
    PDFFunction none = Read("<< /FunctionType 2 /Domain [0 1] /N 1 >>");
    EXPECT_EQ(none.outputCount, 0);
    EXPECT_TRUE(none.outputs.empty());
}

TEST(PDFFunction, ExponentialRaisesTheInputToN) {
    PDFFunction f = Read("<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 2.2 >>");
    for (double x : {0.0, 0.25, 0.5, 1.0})
        EXPECT_NEAR(Evaluate(f, x), std::pow(x, 2.2), 1e-12);
    PDFFunction clipped = Read("<< /FunctionType 2 /Domain [0 1] /Range [0 0.5] /C0 [0.2] /C1 [1] /N 1 >>");
    // The value is C0 + x^N * (C1 - C0) = 0.2 + 0.1 * 0.8 = 0.28. At 0.9 the result is 0.92, which
    // is clipped to the range maximum of 0.5.
    EXPECT_NEAR(Evaluate(clipped, 0.1), 0.28, 1e-12);
    EXPECT_EQ(Evaluate(clipped, 0.9), 0.5);
}

TEST(PDFFunction, SampledTakesTheNearestSample) {
    QPDF pdf;
    pdf.emptyPDF();
    // The table holds three 8-bit samples: 0, 128 and 255.
    QPDFObjectHandle stream = pdf.newStream(std::string("\x00\x80\xff", 3));
    stream.replaceDict(
        Parse("<< /FunctionType 0 /Domain [0 1] /Range [0.2 0.8] /Size [3] /BitsPerSample 8 >>"));
    PDFFunction f;
    ReadPDFFunctionStream(f, stream);
    EXPECT_EQ(f.sampleLength, 3);
    // Input 0.5 selects index 1, so 128 is scaled into the range [0.2, 0.8]. Input 0.2 lands
    // nearest index 0, which gives 0.2. Input 7 is clipped to the domain end, which gives index 2
    // and 0.8.
    EXPECT_NEAR(Evaluate(f, 0.5), 0.2 + 128 * 0.6 / 255, 1e-12);
    EXPECT_NEAR(Evaluate(f, 0.2), 0.2, 1e-12);
    EXPECT_NEAR(Evaluate(f, 1.0), 0.8, 1e-12);
    EXPECT_NEAR(Evaluate(f, 7.0), 0.8, 1e-12);
}

TEST(PDFFunction, SampledReadsSubByteSamplesInTwoDimensionsAndNothingBeyondTheTable) {
    QPDF pdf;
    pdf.emptyPDF();
    // 2 x 2 samples of 4 bits, two outputs each: (0,0)=1,2 (1,0)=3,4 (0,1)=5,6 (1,1)=7,8.
    QPDFObjectHandle stream = pdf.newStream(std::string("\x12\x34\x56\x78", 4));
    stream.replaceDict(Parse("<< /FunctionType 0 /Domain [0 1 0 1] /Range [0 15 0 15] /Decode [0 15 0 15] "
                             "/Size [2 2] /BitsPerSample 4 >>"));
    PDFFunction f;
    ReadPDFFunctionStream(f, stream);
    const double inputs[2] = {1, 1};
    EvaluateSampledFunction(f, inputs, 2);
    EXPECT_EQ(f.outputs[0], 7);
    EXPECT_EQ(f.outputs[1], 8);
    const double second[2] = {1, 0};
    EvaluateSampledFunction(f, second, 2);
    EXPECT_EQ(f.outputs[0], 3);

    // A second dimension of 1e15 puts the requested sample far past the four data bytes;
    // evaluation must then give 0 for both outputs.
    f.size = {2, 1e15};
    const double far[2] = {1, 1};
    EvaluateSampledFunction(f, far, 2);
    EXPECT_EQ(f.outputs[0], 0);
    EXPECT_EQ(f.outputs[1], 0);
}

TEST(PDFFunction, StitchingSelectsTheSubFunctionByBounds) {
    PDFFunction f = Read("<< /FunctionType 3 /Domain [0 1] /Range [0 1] /Bounds [0.5] /Encode [0 1 1 0] "
                         "/Functions [ << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> "
                         "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> ] >>");
    EXPECT_EQ(f.subFunctionCount, 2);
    // Bounds [0.5] splits the domain in two. For 0.25, the first part's encoding [0 1] gives 0.5.
    // For 0.75, the second part's reversed encoding [1 0] gives 0.5. The bound 0.5 itself belongs
    // to the second part and is encoded to 1.0.
    EXPECT_NEAR(Evaluate(f, 0.25), 0.5, 1e-12);
    EXPECT_NEAR(Evaluate(f, 0.5), 1.0, 1e-12);
    EXPECT_NEAR(Evaluate(f, 0.75), 0.5, 1e-12);
    PDFFunction single = Read("<< /FunctionType 3 /Domain [0 1] /Bounds [] /Encode [0 1] /Functions "
                              "[ << /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >> ] >>");
    // With empty bounds, the one sub-function 1 - x covers the whole domain, so 0.25 gives 0.75.
    EXPECT_NEAR(Evaluate(single, 0.25), 0.75, 1e-12);
}

TEST(PDFFunction, StitchingOfCalculatorsPreparesThem) {
    PDFFunction f;
    QPDF pdf;
    pdf.emptyPDF();
    QPDFObjectHandle program = pdf.newStream(std::string("{ 2 mul }"));
    program.replaceDict(Parse("<< /FunctionType 4 /Domain [0 1] /Range [0 10] >>"));
    QPDFObjectHandle stitching = Parse("<< /FunctionType 3 /Domain [0 1] /Bounds [] /Encode [0 1] >>");
    stitching.replaceKey("/Functions", QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{program}));
    ReadPDFFunctionDictionary(f, stitching);
    // The calculator program sits inside the stitching function, so preparation must reach nested
    // functions; { 2 mul } then maps 0.25 to 0.5.
    PreparePostScriptFunction(f);
    EXPECT_NEAR(Evaluate(f, 0.25), 0.5, 1e-12);
}

TEST(PDFFunction, ReferenceLoopsOfStitchingFunctionsEndWithTheirCode) {
    QPDF pdf;
    pdf.emptyPDF();
    QPDFObjectHandle loop = pdf.makeIndirectObject(Parse("<< /FunctionType 3 /Domain [0 1] /Bounds [] >>"));
    // The indirect object lists itself as its only sub-function, so reading recurses until the
    // nesting limit throws.
    loop.replaceKey("/Functions", QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{loop}));
    PDFFunction f;
    try {
        ReadPDFFunctionDictionary(f, loop);
        FAIL() << "no code";
    } catch (const XException &e) {
        EXPECT_EQ(e.code, kPDFFunctionNestingTooDeep);
    }
}

TEST(PDFFunction, SampleTablesBeyondTheBudgetEndWithTheirCode) {
    QPDF pdf;
    pdf.emptyPDF();
    // One byte more than kPDFFunctionDataBudget, all zeros, compresses to a small stream that only
    // expands past the budget when decoded.
    const Bytes bomb = ZlibCompress(Bytes(static_cast<size_t>(kPDFFunctionDataBudget) + 1, 0));
    QPDFObjectHandle stream = pdf.newStream(std::string(bomb.begin(), bomb.end()));
    stream.replaceDict(Parse("<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8 "
                             "/Filter /FlateDecode >>"));
    PDFFunction f;
    try {
        ReadPDFFunctionStream(f, stream);
        FAIL() << "no code";
    } catch (const XException &e) {
        EXPECT_EQ(e.code, kAllocationFailed);
    }
    const Bytes fits = ZlibCompress(Bytes{0, 255});
    // The stream dictionary is kept, so the function keeps /Size [2]; the two samples 0 and 255
    // make input 1.0 evaluate to 1.0.
    stream.replaceStreamData(std::string(fits.begin(), fits.end()), QPDFObjectHandle::newName("/FlateDecode"),
                             QPDFObjectHandle::newNull());
    PDFFunction small;
    ReadPDFFunctionStream(small, stream);
    EXPECT_EQ(small.sampleLength, 2);
    EXPECT_EQ(Evaluate(small, 1.0), 1.0);
}

TEST(PDFFunction, OtherTypesEvaluateNothing) {
    PDFFunction f = Read("<< /FunctionType 7 /Domain [0 1] /Range [0 1] >>");
    // An unknown function type leaves outputs as they were, so the preset value comes back.
    f.outputs = {0.125};
    EXPECT_EQ(Evaluate(f, 0.5), 0.125);
}

TEST(PDFFunction, SharedSubFunctionsAreReadOnceWithinTheObjectBudget) {
    // Sixteen stitching levels, each listing the next four times (4^16 paths): each object is read once
    // and shared, and the parts of the domain map onto themselves down to the identity at the bottom.
    QPDF pdf;
    pdf.emptyPDF();
    QPDFObjectHandle next =
        pdf.makeIndirectObject(Parse("<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>"));
    // Each of the kPDFFunctionMaxNesting levels lists the previous indirect object four times.
    for (int level = 0; level < kPDFFunctionMaxNesting; ++level) {
        QPDFObjectHandle stitching =
            pdf.makeIndirectObject(Parse("<< /FunctionType 3 /Domain [0 1] /Bounds [0.25 0.5 0.75] /Encode "
                                         "[0 0.25 0.25 0.5 0.5 0.75 0.75 1] >>"));
        stitching.replaceKey("/Functions",
                             QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>(4, next)));
        next = stitching;
    }
    PDFFunction f;
    ReadPDFFunctionDictionary(f, next);
    PreparePostScriptFunction(f);
    ASSERT_EQ(f.subFunctions.size(), 4u);
    // Equal entries show that the four references resolved to one shared sub-function.
    EXPECT_EQ(f.subFunctions[0], f.subFunctions[3]);
    // Every part of the domain is encoded onto itself at each level, so the identity at the bottom
    // returns 0.3 unchanged.
    EXPECT_NEAR(Evaluate(f, 0.3), 0.3, 1e-9);

    // 40,000 distinct sub-functions and their references are beyond the budget.
    std::string many = "<< /FunctionType 3 /Domain [0 1] /Bounds [] /Functions [";
    for (int i = 0; i < 40000; ++i)
        many += " << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>";
    PDFFunction large;
    try {
        ReadPDFFunctionDictionary(large, Parse(many + " ] >>"));
        FAIL() << "no code";
    } catch (const XException &e) {
        EXPECT_EQ(e.code, kAllocationFailed);
    }
}

} // namespace
