/*
 * Exercises the type 4 function evaluator through small programs. Calculator turns program text
 * into a prepared PDFFunction whose range clips nothing, RunProgram evaluates it once on the given
 * inputs and returns the outputs, and CodeOf turns a thrown XException into its code. The tables
 * check the entries each operator leaves, the error codes of malformed or runaway programs, how
 * stack entries map onto clipped outputs, and the sorted operator table. A last test checks that a
 * step budget held in the function runs down across evaluations.
 */
#include "XException.h"
#include "pdfread/PDFFunctionEvaluation.h"
#include "pdfread/PostScriptInterpreter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// A type 4 function of `program` with `outputs` outputs and a range wide enough to clip nothing.
PDFFunction Calculator(const std::string &program, int outputs) {
    PDFFunction function;
    function.functionType = 4;
    function.samples.assign(program.begin(), program.end());
    function.sampleLength = static_cast<int64_t>(program.size());
    for (int i = 0; i < outputs; ++i) {
        function.range.push_back(-1e12);
        function.range.push_back(1e12);
    }
    function.outputCount = static_cast<int16_t>(outputs);
    function.outputs.assign(static_cast<size_t>(outputs), 0);
    // Preparation happens once, here, before any evaluation; tests that change range, outputs or
    // stepsLeft do so afterwards on the prepared function.
    PreparePostScriptFunction(function);
    return function;
}

std::vector<double> RunProgram(const std::string &program, std::vector<double> inputs, int outputs) {
    PDFFunction function = Calculator(program, outputs);
    // Inputs are pushed before the program runs and the stack is read from its bottom into the
    // outputs, so { 1 2 3 } on input 0.5 gives 0.5, 1, 2, 3.
    EvaluatePostScriptFunction(function, inputs.data(), static_cast<int32_t>(inputs.size()));
    return function.outputs;
}

// The code a run throws, 0 when it ends normally.
int CodeOf(const std::string &program, std::vector<double> inputs = {}) {
    try {
        RunProgram(program, std::move(inputs), 1);
    } catch (const XException &e) {
        return e.code;
    }
    return 0;
}

struct OperatorCase {
    const char *program;
    std::vector<double> inputs;
    std::vector<double> expected;
};

class CalculatorOperators : public ::testing::TestWithParam<OperatorCase> {};

TEST_P(CalculatorOperators, LeaveTheExpectedEntries) {
    const OperatorCase &c = GetParam();
    const std::vector<double> outputs = RunProgram(c.program, c.inputs, static_cast<int>(c.expected.size()));
    for (size_t i = 0; i < c.expected.size(); ++i)
        EXPECT_NEAR(outputs[i], c.expected[i], 1e-6) << c.program << " output " << i;
}

// Traces: 2 exch sub on 0.25 is 2 - 0.25 = 1.75; -1 1 atan is 315 degrees; 12 and 10 are 1100 and
// 1010, so and gives 8, or 14, xor 6; idiv truncates and mod keeps the dividend's sign, so -7
// gives -3 and -1; round takes halves away from zero; a roll count of 10^12 is 1 modulo 3; adding
// 1 to the largest 64-bit integer does not wrap negative. The last four programs throw nothing and
// leave the entries shown.
INSTANTIATE_TEST_SUITE_P(
    Table, CalculatorOperators,
    ::testing::Values(
        OperatorCase{"{ 2 exch sub }", {0.25}, {1.75}}, OperatorCase{"{ dup mul }", {0.5}, {0.25}},
        OperatorCase{"{ 1 2 3 }", {0.5}, {0.5, 1, 2, 3}},
        OperatorCase{"{ 0.5 ge { 1 } { 0 } ifelse }", {0.7}, {1}},
        OperatorCase{"{ 0.5 ge { 1 } { 0 } ifelse }", {0.2}, {0}}, OperatorCase{"{ -1 1 atan }", {}, {315}},
        OperatorCase{"{ 30 sin }", {}, {0.5}}, OperatorCase{"{ 60 cos }", {}, {0.5}},
        OperatorCase{"{ 16 -2 bitshift }", {}, {4}}, OperatorCase{"{ 1 3 bitshift }", {}, {8}},
        OperatorCase{"{ 7 2 idiv -7 2 idiv }", {}, {3, -3}},
        OperatorCase{"{ 7 2 mod -7 2 mod }", {}, {1, -1}}, OperatorCase{"{ 7 2 div }", {}, {3.5}},
        OperatorCase{"{ 3 4 add 10 3 sub 6 7 mul }", {}, {7, 7, 42}},
        OperatorCase{"{ -5 abs -2.5 abs 5 neg 2.5 neg }", {}, {5, 2.5, -5, -2.5}},
        OperatorCase{"{ 2.3 ceiling 2.7 floor -2.5 round 2.5 round -2.7 truncate }", {}, {3, 2, -3, 3, -2}},
        OperatorCase{"{ 3.9 cvi -3.9 cvi 4 cvr }", {}, {3, -3, 4}},
        OperatorCase{"{ 16 sqrt 100 log 1 ln 2 10 exp }", {}, {4, 2, 0, 1024}},
        OperatorCase{"{ 12 10 and 12 10 or 12 10 xor 0 not }", {}, {8, 14, 6, -1}},
        OperatorCase{"{ 1 2 eq { 1 } { 0 } ifelse 1 1.0 eq { 1 } { 0 } ifelse }", {}, {0, 1}},
        OperatorCase{"{ true false ne { 5 } if 2 3 lt { 6 } if 3 2 le { 7 } if }", {}, {5, 6}},
        OperatorCase{"{ 1 2 3 pop }", {}, {1, 2}}, OperatorCase{"{ 1 2 exch }", {}, {2, 1}},
        OperatorCase{"{ 1 2 3 2 copy }", {}, {1, 2, 3, 2, 3}},
        OperatorCase{"{ 1 2 3 2 index }", {}, {1, 2, 3, 1}},
        OperatorCase{"{ 1 2 3 3 1 roll }", {}, {3, 1, 2}}, OperatorCase{"{ 1 2 3 3 -1 roll }", {}, {2, 3, 1}},
        OperatorCase{"{ 1 2 3 3 1000000000000 roll }", {}, {3, 1, 2}},
        OperatorCase{"{ 5 true false and { 1 } if }", {}, {5}},
        OperatorCase{
            "{ pop 9223372036854775807 1 add 9223372036854775000.0 gt { 1 } { 0 } ifelse }", {0}, {1}},
        OperatorCase{"{ 1 add frobnicate }", {2}, {3}}, OperatorCase{"{ add }", {4}, {4}},
        OperatorCase{"{ { 1 } 2 }", {0.3}, {0.3}}, OperatorCase{"no program", {0.3}, {0.3}}),
    [](const ::testing::TestParamInfo<OperatorCase> &info) { return "Case" + std::to_string(info.index); });

TEST(Calculator, OutputsAreClippedToTheRangeAndExtraEntriesAreNotWritten) {
    PDFFunction function = Calculator("{ 5 -5 7 }", 2);
    // With one input the stack ends as 0.5, 5, -5, 7. Output 0 takes 0.5, inside [0, 1], and
    // output 1 takes 5, clipped to 1. The entries -5 and 7 are never written.
    function.range = {0, 1, -1, 1};
    const double input = 0.5;
    EvaluatePostScriptFunction(function, &input, 1);
    ASSERT_EQ(function.outputs.size(), 2u);
    EXPECT_EQ(function.outputs[0], 0.5);
    EXPECT_EQ(function.outputs[1], 1);
}

TEST(Calculator, OutputsBeyondTheEntriesKeepTheirValues) {
    // pop leaves only a boolean on the stack, so neither preset output is overwritten.
    PDFFunction function = Calculator("{ pop true }", 2);
    function.outputs = {7, 8};
    const double input = 0.5;
    EvaluatePostScriptFunction(function, &input, 1);
    EXPECT_EQ(function.outputs[0], 7);
    EXPECT_EQ(function.outputs[1], 8);
}

TEST(Calculator, OperatorTableIsSortedAndFound) {
    // Every name must look up to its own index and sort strictly after the one before it; names
    // before the first, after the last, or one letter short of ifelse give -1.
    for (int32_t i = 0; i < kPostScriptOperatorCount; ++i) {
        EXPECT_EQ(FindPostScriptOperator(PostScriptOperatorName(i)), i);
        if (i > 0) {
            EXPECT_LT(PostScriptOperatorName(i - 1), PostScriptOperatorName(i));
        }
    }
    EXPECT_EQ(FindPostScriptOperator("aaa"), -1);
    EXPECT_EQ(FindPostScriptOperator("zzz"), -1);
    EXPECT_EQ(FindPostScriptOperator("ifels"), -1);
}

struct ErrorCase {
    std::string program;
    int code;
};

class CalculatorErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(CalculatorErrors, EndWithTheirCode) {
    EXPECT_EQ(CodeOf(GetParam().program), GetParam().code) << GetParam().program.substr(0, 60);
}

// Wraps 1 in depth braces on each side, e.g. Nested(2) is {{ 1 }}.
std::string Nested(int depth) {
    return std::string(static_cast<size_t>(depth), '{') + " 1 " +
           std::string(static_cast<size_t>(depth), '}');
}

// Each n copy doubles a stack of n entries, so the copy chain reaches 2048 entries after 1024
// copy. One level under kPostScriptMaxNesting still runs and gives 0, while five levels over it
// fails.
INSTANTIATE_TEST_SUITE_P(
    Table, CalculatorErrors,
    ::testing::Values(ErrorCase{"{ 1 0 idiv }", kPostScriptDivisionByZero},
                      ErrorCase{"{ 1 0 mod }", kPostScriptDivisionByZero},
                      ErrorCase{"{ 1 2 add", kPostScriptSyntaxError},
                      ErrorCase{"{ 1 # 2 }", kPostScriptSyntaxError},
                      ErrorCase{"{ 1 2 { 3 } if ", kPostScriptSyntaxError},
                      ErrorCase{Nested(kPostScriptMaxNesting + 5), kPostScriptNestingTooDeep},
                      ErrorCase{"{ 1 1 copy 2 copy 4 copy 8 copy 16 copy 32 copy 64 copy 128 copy 256 copy "
                                "512 copy 1024 copy }",
                                kPostScriptStackOverflow},
                      ErrorCase{Nested(kPostScriptMaxNesting - 1), 0}),
    [](const ::testing::TestParamInfo<ErrorCase> &info) { return "Case" + std::to_string(info.index); });

TEST(Calculator, StackOverflowEndsAProgramOfManyPushes) {
    // One push more than kPostScriptStackLimit allows.
    std::string program = "{";
    for (int i = 0; i <= kPostScriptStackLimit; ++i)
        program += " 1";
    program += " }";
    EXPECT_EQ(CodeOf(program), kPostScriptStackOverflow);
}

TEST(Calculator, StepBudgetEndsRepeatedEvaluations) {
    std::string program = "{";
    for (int i = 0; i < 990; ++i)
        program += " 1";
    program += " 990 1 roll 990 -1 roll 990 1 roll }";
    PDFFunction function = Calculator(program, 1);
    // stepsLeft lives in function.program and is not restored between calls, so every run in the
    // loop below draws on the same budget.
    function.program.stepsLeft = 1000000;
    const double input = 0;
    int code = 0;
    int64_t runs = 0;
    try {
        for (; runs < 1000000; ++runs)
            EvaluatePostScriptFunction(function, &input, 1);
    } catch (const XException &e) {
        code = e.code;
    }
    EXPECT_EQ(code, kPostScriptStepLimit);
    // About 4000 steps a run: the tokens and the entries each roll moves.
    EXPECT_GE(runs, 240);
    // Roughly 10^6 / 4000 = 250 runs fit in the budget, hence the window of 240 to 260.
    EXPECT_LE(runs, 260);
}

} // namespace
