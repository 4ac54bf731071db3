// Calculator programs of PDF functions of type 4: the operator table, the tokenizer and the block parser
// that turns the program text into a token tree.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

// Failures that end a parse or a run of a calculator program.
inline constexpr int kPostScriptSyntaxError = -401;
inline constexpr int kPostScriptStackOverflow = -402;
inline constexpr int kPostScriptStepLimit = -403;
inline constexpr int kPostScriptNestingTooDeep = -404;
inline constexpr int kPostScriptDivisionByZero = -405;

// The deepest nesting of blocks a program may have.
inline constexpr int kPostScriptMaxNesting = 100;
// The operator steps (tokens run, entries moved or copied) a prepared program may take over all its runs.
inline constexpr int64_t kPostScriptStepBudget = int64_t{1} << 31;

inline constexpr int kPostScriptOperatorCount = 42;

enum PostScriptOperator {
    kOpAbs,
    kOpAdd,
    kOpAnd,
    kOpAtan,
    kOpBitshift,
    kOpCeiling,
    kOpCopy,
    kOpCos,
    kOpCvi,
    kOpCvr,
    kOpDiv,
    kOpDup,
    kOpEq,
    kOpExch,
    kOpExp,
    kOpFalse,
    kOpFloor,
    kOpGe,
    kOpGt,
    kOpIdiv,
    kOpIf,
    kOpIfelse,
    kOpIndex,
    kOpLe,
    kOpLn,
    kOpLog,
    kOpLt,
    kOpMod,
    kOpMul,
    kOpNe,
    kOpNeg,
    kOpNot,
    kOpOr,
    kOpPop,
    kOpRoll,
    kOpRound,
    kOpSin,
    kOpSqrt,
    kOpSub,
    kOpTrue,
    kOpTruncate,
    kOpXor
};

struct PostScriptToken {
    static constexpr int32_t kInteger = 1;
    static constexpr int32_t kReal = 2;
    static constexpr int32_t kOperator = 3;

    double realValue = 0;
    int64_t integerValue = 0;
    // Filled only for `if` and `ifelse`.
    std::vector<PostScriptToken> thenBlock;
    std::vector<PostScriptToken> elseBlock;
    int32_t kind = 0;
    // 0 to 41, -1 for a name that is no operator.
    int32_t operatorIndex = -1;
};

struct PostScriptProgram {
    std::vector<uint8_t> text;
    std::vector<PostScriptToken> tokens;
    // Offset of the next byte to read in `text`.
    size_t cursor = 0;
    size_t length = 0;
    // Steps left of kPostScriptStepBudget.
    int64_t stepsLeft = kPostScriptStepBudget;
};

// What ReadPostScriptToken found.
inline constexpr int kPostScriptEnd = 0;
inline constexpr int kPostScriptOpenBlock = 4;
inline constexpr int kPostScriptCloseBlock = 5;

// The index of an operator name in the sorted table, -1 when it is none.
int32_t FindPostScriptOperator(std::string_view name);
// The name of an operator index.
std::string_view PostScriptOperatorName(int32_t index);

// Reads the next token at the cursor: its kind (1 integer, 2 real, 3 operator) filled into `token`, or
// kPostScriptOpenBlock, kPostScriptCloseBlock, or kPostScriptEnd at the end of the text. Throws
// kPostScriptSyntaxError for a byte that starts no token.
int ReadPostScriptToken(PostScriptProgram &program, PostScriptToken &token);
// Parses tokens after an opening "{" into `tokens` up to the matching "}". A block followed by neither
// `if` nor a second block and `ifelse` empties `tokens` and ends this block. Throws kPostScriptSyntaxError
// when the text ends inside the block, kPostScriptNestingTooDeep beyond kPostScriptMaxNesting levels.
void ParsePostScriptBlock(PostScriptProgram &program, std::vector<PostScriptToken> &tokens, int depth = 1);
// Takes `text` as the program and parses it when it starts with "{"; otherwise the token list stays empty.
void ParsePostScriptProgram(PostScriptProgram &program, std::vector<uint8_t> text);
// Frees the text and the token tree.
void DestroyPostScriptProgram(PostScriptProgram &program);
