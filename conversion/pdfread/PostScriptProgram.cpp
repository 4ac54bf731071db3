/*
 * Turns the text of a calculator program into a token tree. ReadPostScriptToken scans one token at
 * `program.cursor` and advances the cursor. ParsePostScriptBlock calls it in a loop, recurses on
 * each "{", and folds a block, or a pair of blocks, into the `if` or `ifelse` token that follows.
 * Operator names become enum indices by binary search of a sorted name table.
 * ParsePostScriptProgram resets the program, including its step budget, before parsing new text.
 */
#include "pdfread/PostScriptProgram.h"

#include "XException.h"

#include <array>
#include <charconv>

namespace {

// Must stay in byte order for the binary search and in the order of PostScriptOperator, since a
// name's position here is its enum value.
constexpr std::array<std::string_view, kPostScriptOperatorCount> kOperatorNames = {
    "abs",   "add",  "and",   "atan", "bitshift", "ceiling", "copy", "cos",      "cvi",  "cvr", "div",
    "dup",   "eq",   "exch",  "exp",  "false",    "floor",   "ge",   "gt",       "idiv", "if",  "ifelse",
    "index", "le",   "ln",    "log",  "lt",       "mod",     "mul",  "ne",       "neg",  "not", "or",
    "pop",   "roll", "round", "sin",  "sqrt",     "sub",     "true", "truncate", "xor"};

// The PDF whitespace bytes: NUL, tab, line feed, form feed, carriage return and space.
bool IsSpace(uint8_t c) {
    return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32;
}

bool IsLetter(uint8_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsDigit(uint8_t c) {
    return c >= '0' && c <= '9';
}

// A number token is any run of these bytes, so "1-2" or "1.2.3" is read as one token and handed
// whole to ReadNumber.
bool IsNumberByte(uint8_t c) {
    return IsDigit(c) || c == '-' || c == '.';
}

// The leading number of `text` as atof and atoi read it: 0 when there is none.
void ReadNumber(std::string_view text, PostScriptToken &token) {
    const char *end = text.data() + text.size();
    // Any '.' makes the token a real. from_chars reads the longest valid prefix, so "1.2.3" gives
    // 1.2, and "-." gives 0.
    if (text.find('.') != std::string_view::npos) {
        token.kind = PostScriptToken::kReal;
        double value = 0;
        if (std::from_chars(text.data(), end, value).ec != std::errc())
            value = 0;
        token.realValue = value;
        return;
    }
    // Without a '.' the token is an integer. A value beyond int64_t, such as 99999999999999999999,
    // is read again as a real, and text with no valid prefix, such as "-", gives 0.
    token.kind = PostScriptToken::kInteger;
    int64_t value = 0;
    const auto result = std::from_chars(text.data(), end, value);
    if (result.ec == std::errc::result_out_of_range) {
        double real = 0;
        std::from_chars(text.data(), end, real);
        token.kind = PostScriptToken::kReal;
        token.realValue = real;
        return;
    }
    token.integerValue = result.ec == std::errc() ? value : 0;
}

} // namespace

int32_t FindPostScriptOperator(std::string_view name) {
    int32_t low = 0;
    int32_t high = kPostScriptOperatorCount - 1;
    // A binary search over the kPostScriptOperatorCount names; for example "dup" ends at index 11,
    // which is kOpDup.
    while (low <= high) {
        const int32_t mid = (low + high) / 2;
        const int order = name.compare(kOperatorNames[static_cast<size_t>(mid)]);
        if (order == 0)
            return mid;
        if (order < 0)
            high = mid - 1;
        else
            low = mid + 1;
    }
    return -1;
}

std::string_view PostScriptOperatorName(int32_t index) {
    return index >= 0 && index < kPostScriptOperatorCount ? kOperatorNames[static_cast<size_t>(index)]
                                                          : std::string_view();
}

// The token kinds (1, 2, 3) and the block markers (0, 4, 5) share one return value, so the caller
// tells them apart with a single compare.
int ReadPostScriptToken(PostScriptProgram &program, PostScriptToken &token) {
    const uint8_t *text = program.text.data();
    const size_t length = program.length;
    size_t &at = program.cursor;
    while (at < length && IsSpace(text[at]))
        ++at;
    if (at >= length)
        return kPostScriptEnd;
    const uint8_t c = text[at];
    if (c == '}') {
        ++at;
        return kPostScriptCloseBlock;
    }
    if (c == '{') {
        ++at;
        return kPostScriptOpenBlock;
    }
    // Reset so that fields of the previous token, such as nested blocks, do not carry over.
    token = PostScriptToken{};
    const size_t start = at;
    // Names are runs of letters only; an unknown name still returns kOperator, with index -1, and
    // is ignored at run time.
    if (IsLetter(c)) {
        while (at < length && IsLetter(text[at]))
            ++at;
        token.kind = PostScriptToken::kOperator;
        token.operatorIndex = FindPostScriptOperator(
            std::string_view(reinterpret_cast<const char *>(text + start), at - start));
        return token.kind;
    }
    if (IsNumberByte(c)) {
        while (at < length && IsNumberByte(text[at]))
            ++at;
        ReadNumber(std::string_view(reinterpret_cast<const char *>(text + start), at - start), token);
        return token.kind;
    }
    // Any other byte, such as '/' or '(', ends the parse.
    XThrow(kPostScriptSyntaxError);
}

void ParsePostScriptBlock(PostScriptProgram &program, std::vector<PostScriptToken> &tokens, int depth) {
    // `depth` counts the block being parsed, the outermost being 1.
    if (depth > kPostScriptMaxNesting)
        XThrow(kPostScriptNestingTooDeep);
    PostScriptToken token;
    for (;;) {
        const int kind = ReadPostScriptToken(program, token);
        if (kind == kPostScriptEnd)
            XThrow(kPostScriptSyntaxError);
        if (kind == kPostScriptCloseBlock)
            return;
        if (kind != kPostScriptOpenBlock) {
            tokens.push_back(std::move(token));
            continue;
        }
        // A nested block is never kept as a value of its own: it must be followed by `if`, or by a
        // second block and `ifelse`, and that operator token takes the blocks.
        std::vector<PostScriptToken> thenBlock;
        ParsePostScriptBlock(program, thenBlock, depth + 1);
        PostScriptToken next;
        const int after = ReadPostScriptToken(program, next);
        if (after == PostScriptToken::kOperator && next.operatorIndex == kOpIf) {
            next.thenBlock = std::move(thenBlock);
            tokens.push_back(std::move(next));
            continue;
        }
        if (after == kPostScriptOpenBlock) {
            std::vector<PostScriptToken> elseBlock;
            ParsePostScriptBlock(program, elseBlock, depth + 1);
            PostScriptToken last;
            if (ReadPostScriptToken(program, last) == PostScriptToken::kOperator &&
                last.operatorIndex == kOpIfelse) {
                last.thenBlock = std::move(thenBlock);
                last.elseBlock = std::move(elseBlock);
                tokens.push_back(std::move(last));
                continue;
            }
        }
        // Anything else discards what this block has parsed so far and returns without reading on
        // to its closing brace; the parent block goes on from wherever the cursor stopped.
        tokens.clear();
        return;
    }
}

void ParsePostScriptProgram(PostScriptProgram &program, std::vector<uint8_t> text) {
    // Destroying first drops the old tree and puts stepsLeft back at kPostScriptStepBudget. Only
    // text that starts with "{" is parsed, and text after the outer closing brace is never read.
    DestroyPostScriptProgram(program);
    program.text = std::move(text);
    program.length = program.text.size();
    program.cursor = 0;
    PostScriptToken token;
    if (ReadPostScriptToken(program, token) == kPostScriptOpenBlock)
        ParsePostScriptBlock(program, program.tokens);
}

void DestroyPostScriptProgram(PostScriptProgram &program) {
    program = PostScriptProgram{};
}
