/*
 * Executes a parsed calculator program on an operand stack, token by token. Numbers are pushed,
 * and each operator index is sent to a small helper that checks the kinds of the top entries, pops
 * them and pushes the result. A helper that finds missing or mismatched operands returns without
 * touching the stack, so a bad program leaves values behind instead of failing. `if` and `ifelse`
 * recurse into their stored blocks with the same program and stack, so every nesting level and
 * every run draws on the one `program.stepsLeft` until the program is parsed again.
 */
#include "pdfread/PostScriptInterpreter.h"

#include "XException.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Degrees in one radian: `sin` and `cos` take degrees and `atan` returns degrees, so values are
// divided or multiplied by this.
constexpr double kDegreesPerRadian = 57.2957795;

// Charges `steps` before the work is done, so a run that would go over throws kPostScriptStepLimit
// and leaves the budget as it was.
void TakeSteps(PostScriptProgram &program, int64_t steps) {
    if (program.stepsLeft < steps)
        XThrow(kPostScriptStepLimit);
    program.stepsLeft -= steps;
}

// Integer arithmetic that leaves the integers for reals where the result does not fit.
void Arithmetic(OperandStack &stack, int32_t op) {
    // With two integers the 64-bit result is checked for overflow. Example: 9223372036854775807 1
    // add overflows, so both operands become doubles and the real 9.223372036854775808e18 is
    // pushed.
    if (stack.TopTwoAreIntegers()) {
        int64_t top = 0, second = 0;
        stack.PopInteger(top);
        stack.PopInteger(second);
        int64_t result = 0;
        const bool overflow = op == kOpAdd   ? __builtin_add_overflow(second, top, &result)
                              : op == kOpSub ? __builtin_sub_overflow(second, top, &result)
                                             : __builtin_mul_overflow(second, top, &result);
        if (!overflow) {
            stack.PushInteger(result);
            return;
        }
        const double a = static_cast<double>(second), b = static_cast<double>(top);
        stack.PushReal(op == kOpAdd ? a + b : op == kOpSub ? a - b : a * b);
        return;
    }
    // A mixed integer and real, or two reals, are read as doubles and the result is always real;
    // any other pair leaves the stack unchanged.
    if (!stack.TopTwoAreNumbers())
        return;
    double top = 0, second = 0;
    stack.PopNumber(top);
    stack.PopNumber(second);
    stack.PushReal(op == kOpAdd ? second + top : op == kOpSub ? second - top : second * top);
}

// `idiv` and `mod` accept only integers; reals or booleans leave the stack as it is. Division
// truncates toward zero as in C++, so -7 2 idiv gives -3 and -7 2 mod gives -1.
void IntegerDivision(OperandStack &stack, int32_t op) {
    if (!stack.TopTwoAreIntegers())
        return;
    // The divisor is tested before popping, so when this throws both operands are still on the
    // stack.
    if (stack.Peek(0).integerValue == 0)
        XThrow(kPostScriptDivisionByZero);
    int64_t top = 0, second = 0;
    stack.PopInteger(top);
    stack.PopInteger(second);
    // A divisor of -1 is handled apart because INT64_MIN / -1 overflows in C++. The negation goes
    // through uint64_t, so INT64_MIN comes back as itself, and any value mod -1 is 0.
    if (top == -1)
        stack.PushInteger(op == kOpIdiv ? static_cast<int64_t>(0 - static_cast<uint64_t>(second)) : 0);
    else
        stack.PushInteger(op == kOpIdiv ? second / top : second % top);
}

// One real in, one real out; an integer is left unchanged where `keepIntegers` is set.
template <typename F> void RealFunction(OperandStack &stack, bool keepIntegers, F function) {
    // ceiling, floor, round and truncate pass `keepIntegers`, since an integer is already whole;
    // the other callers turn an integer into a real.
    if (keepIntegers && stack.TopIsInteger())
        return;
    double x = 0;
    if (stack.PopNumber(x))
        stack.PushReal(function(x));
}

double NumberOf(const OperandEntry &entry) {
    return entry.kind == OperandStack::kInteger ? static_cast<double>(entry.integerValue) : entry.realValue;
}

// `op` values other than eq, ne, ge, gt and le fall to less-than, which is how `lt` is reached.
template <typename T> bool Compared(T second, T top, int32_t op) {
    switch (op) {
    case kOpEq:
        return second == top;
    case kOpNe:
        return second != top;
    case kOpGe:
        return second >= top;
    case kOpGt:
        return second > top;
    case kOpLe:
        return second <= top;
    default:
        return second < top;
    }
}

// Integer pairs compare exactly as int64_t, so large values that would round to the same double
// still differ; a mixed pair compares as doubles.
void Compare(OperandStack &stack, int32_t op) {
    bool result = false;
    if (stack.TopTwoAreIntegers())
        result = Compared(stack.Peek(1).integerValue, stack.Peek(0).integerValue, op);
    else if (stack.TopTwoAreNumbers())
        result = Compared(NumberOf(stack.Peek(1)), NumberOf(stack.Peek(0)), op);
    else if (stack.TopTwoAreBooleans() && (op == kOpEq || op == kOpNe))
        result = Compared(stack.Peek(1).booleanValue, stack.Peek(0).booleanValue, op);
    else
        return;
    // Booleans compare only for eq and ne; every other pairing has already returned with both
    // operands in place. Here both are dropped and the boolean result is pushed.
    stack.DropTop();
    stack.DropTop();
    stack.PushBoolean(result);
}

// Integers combine bitwise and booleans logically, xor on booleans being inequality; a mixed pair
// leaves the stack unchanged.
void Logical(OperandStack &stack, int32_t op) {
    if (stack.TopTwoAreIntegers()) {
        int64_t top = 0, second = 0;
        stack.PopInteger(top);
        stack.PopInteger(second);
        stack.PushInteger(op == kOpAnd ? (second & top) : op == kOpOr ? (second | top) : (second ^ top));
    } else if (stack.TopTwoAreBooleans()) {
        bool top = false, second = false;
        stack.PopBoolean(top);
        stack.PopBoolean(second);
        stack.PushBoolean(op == kOpAnd ? (second && top) : op == kOpOr ? (second || top) : (second != top));
    }
}

// The top integer is the shift count and the one below it is the value. Positive counts shift left
// in 64 bits, so 1 3 bitshift gives 8, and counts of 64 or more give 0. Negative counts shift
// right, so 256 -4 bitshift gives 16, and counts of -32 or less give 0.
void Bitshift(OperandStack &stack) {
    if (!stack.TopTwoAreIntegers())
        return;
    int64_t shift = 0, value = 0;
    stack.PopInteger(shift);
    stack.PopInteger(value);
    if (shift > 0)
        value = shift >= 64 ? 0 : static_cast<int64_t>(static_cast<uint64_t>(value) << shift);
    else if (shift < 0)
        value = shift <= -32 ? 0 : static_cast<int64_t>(static_cast<uint32_t>(value) >> -shift);
    stack.PushInteger(value);
}

// The top integer j is the shift and k below it is the number of entries to turn. Both are
// consumed even when k is not positive or is larger than the stack; in those cases nothing else
// changes.
void Roll(PostScriptProgram &program, OperandStack &stack) {
    if (!stack.TopTwoAreIntegers())
        return;
    int64_t j = 0, k = 0;
    stack.PopInteger(j);
    stack.PopInteger(k);
    if (k <= 0 || stack.HasFewerThan(k))
        return;
    TakeSteps(program, k);
    // The shift is reduced to 0..k-1. With a b c on the stack, 3 1 roll gives a shift of 1 and
    // yields c a b, while 3 -1 roll gives a shift of 2 and yields b c a.
    const int64_t shift = ((j % k) + k) % k;
    OperandEntry *entries = stack.TopEntries(k);
    std::rotate(entries, entries + (k - shift), entries + k);
}

// Duplicates the top k entries in order. Peek(k - 1) always reaches the next entry to copy because
// each push moves it one deeper: with a b c, 2 copy pushes b and then c, giving a b c b c. A k of
// 0 only removes the count.
void Copy(PostScriptProgram &program, OperandStack &stack) {
    int64_t k = 0;
    if (!stack.PopInteger(k) || k < 0 || stack.HasFewerThan(k))
        return;
    // Checked up front, so a copy that would overflow throws before any entry is pushed or any
    // step is charged.
    if (k > kPostScriptStackLimit - stack.Size())
        XThrow(kPostScriptStackOverflow);
    TakeSteps(program, k);
    for (int64_t i = k - 1; i >= 0; --i)
        stack.PushEntry(OperandEntry(stack.Peek(k - 1)));
}

// After the count is popped, the entry k below the top is copied, so 0 index acts as dup; a
// negative or too large k consumes the count and pushes nothing.
void Index(OperandStack &stack) {
    int64_t k = 0;
    if (!stack.PopInteger(k) || k < 0 || stack.Size() <= k)
        return;
    stack.PushEntry(OperandEntry(stack.Peek(k)));
}

// Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
double Round(double x) {
    return x > 0 ? std::floor(x + 0.5) : std::ceil(x - 0.5);
}

// Rounds toward zero: -2.7 gives -2.
double Truncate(double x) {
    return x > 0 ? std::floor(x) : std::ceil(x);
}

// NaN gives 0, and values at or past 2^63 in either direction clamp to the int64_t limits, since
// converting an out-of-range double to int64_t is undefined; the rest truncate toward zero.
int64_t ToInteger(double x) {
    if (std::isnan(x))
        return 0;
    if (x >= 9.2233720368547758e18)
        return std::numeric_limits<int64_t>::max();
    if (x <= -9.2233720368547758e18)
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(x);
}

} // namespace

void RunPostScriptBlock(PostScriptProgram &program, const std::vector<PostScriptToken> &tokens,
                        OperandStack &stack) {
    for (const PostScriptToken &token : tokens) {
        // Every token, `if` and `ifelse` included, costs one step before it is handled; the tokens
        // inside a chosen block pay their own steps in the nested call.
        TakeSteps(program, 1);
        if (token.kind == PostScriptToken::kInteger) {
            stack.PushInteger(token.integerValue);
            continue;
        }
        if (token.kind == PostScriptToken::kReal) {
            stack.PushReal(token.realValue);
            continue;
        }
        // Unknown names carry index -1 and reach the default case, which does nothing.
        const int32_t op = token.operatorIndex;
        switch (op) {
        case kOpAdd:
        case kOpSub:
        case kOpMul:
            Arithmetic(stack, op);
            break;
        case kOpDiv:
            // `div` always gives a real, even for two integers; a zero divisor follows
            // floating-point rules, giving an infinity or NaN, rather than throwing as `idiv`
            // does.
            if (stack.TopTwoAreNumbers()) {
                double top = 0, second = 0;
                stack.PopNumber(top);
                stack.PopNumber(second);
                stack.PushReal(second / top);
            }
            break;
        case kOpIdiv:
        case kOpMod:
            IntegerDivision(stack, op);
            break;
        case kOpNeg:
        case kOpAbs:
            // An integer has no negation when it is INT64_MIN, so neg turns it into a real; reals
            // go through RealFunction.
            if (stack.TopIsInteger()) {
                int64_t v = 0;
                stack.PopInteger(v);
                if (op == kOpAbs)
                    stack.PushInteger(std::llabs(static_cast<int64_t>(static_cast<int32_t>(v))));
                else if (v == std::numeric_limits<int64_t>::min())
                    stack.PushReal(-static_cast<double>(v));
                else
                    stack.PushInteger(-v);
            } else {
                RealFunction(stack, false, [op](double x) { return op == kOpAbs ? std::fabs(x) : -x; });
            }
            break;
        case kOpCeiling:
            RealFunction(stack, true, [](double x) { return std::ceil(x); });
            break;
        case kOpFloor:
            RealFunction(stack, true, [](double x) { return std::floor(x); });
            break;
        case kOpRound:
            RealFunction(stack, true, Round);
            break;
        case kOpTruncate:
            RealFunction(stack, true, Truncate);
            break;
        case kOpCvi:
            // cvi leaves an integer as it is and converts a real through ToInteger; a boolean is
            // left untouched.
            if (!stack.TopIsInteger()) {
                double x = 0;
                if (stack.PopNumber(x))
                    stack.PushInteger(ToInteger(x));
            }
            break;
        case kOpCvr:
            RealFunction(stack, false, [](double x) { return x; });
            break;
        case kOpSqrt:
            RealFunction(stack, false, [](double x) { return std::sqrt(x); });
            break;
        case kOpLn:
            RealFunction(stack, false, [](double x) { return std::log(x); });
            break;
        case kOpLog:
            RealFunction(stack, false, [](double x) { return std::log10(x); });
            break;
        case kOpSin:
            RealFunction(stack, false, [](double x) { return std::sin(x / kDegreesPerRadian); });
            break;
        case kOpCos:
            RealFunction(stack, false, [](double x) { return std::cos(x / kDegreesPerRadian); });
            break;
        case kOpExp:
        case kOpAtan:
            // exp raises the second operand to the power of the top one, so 2 3 exp gives 8.0.
            // atan takes the numerator below the denominator and returns degrees from 0 up to 360:
            // 1 0 atan gives 90, and -1 0 atan gives -90, which is moved to 270.
            if (stack.TopTwoAreNumbers()) {
                double top = 0, second = 0;
                stack.PopNumber(top);
                stack.PopNumber(second);
                if (op == kOpExp) {
                    stack.PushReal(std::pow(second, top));
                } else {
                    double angle = std::atan2(second, top) * kDegreesPerRadian;
                    if (angle < 0)
                        angle += 360;
                    stack.PushReal(angle);
                }
            }
            break;
        case kOpEq:
        case kOpNe:
        case kOpGe:
        case kOpGt:
        case kOpLe:
        case kOpLt:
            Compare(stack, op);
            break;
        case kOpAnd:
        case kOpOr:
        case kOpXor:
            Logical(stack, op);
            break;
        // not flips a boolean and inverts every bit of an integer, so 5 not gives -6.
        case kOpNot:
            if (stack.TopIsBoolean()) {
                bool b = false;
                stack.PopBoolean(b);
                stack.PushBoolean(!b);
            } else if (stack.TopIsInteger()) {
                int64_t v = 0;
                stack.PopInteger(v);
                stack.PushInteger(~v);
            }
            break;
        case kOpBitshift:
            Bitshift(stack);
            break;
        case kOpTrue:
        case kOpFalse:
            stack.PushBoolean(op == kOpTrue);
            break;
        case kOpPop:
            // pop, dup and exch do nothing when the stack has too few entries.
            stack.DropTop();
            break;
        case kOpDup:
            if (!stack.IsEmpty())
                stack.PushEntry(OperandEntry(stack.Peek(0)));
            break;
        case kOpCopy:
            Copy(program, stack);
            break;
        case kOpIndex:
            Index(stack);
            break;
        case kOpExch:
            if (!stack.HasFewerThan(2))
                std::swap(stack.TopEntries(2)[0], stack.TopEntries(2)[1]);
            break;
        case kOpRoll:
            Roll(program, stack);
            break;
        case kOpIf:
        case kOpIfelse: {
            // The condition must be a boolean on top; otherwise nothing is popped and neither
            // block runs. The chosen block runs on the same stack and budget, so its results stay
            // on the stack.
            bool condition = false;
            if (!stack.PopBoolean(condition))
                break;
            if (condition)
                RunPostScriptBlock(program, token.thenBlock, stack);
            else if (op == kOpIfelse)
                RunPostScriptBlock(program, token.elseBlock, stack);
            break;
        }
        default:
            break;
        }
    }
}
