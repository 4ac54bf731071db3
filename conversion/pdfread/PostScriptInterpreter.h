// Runs the token tree of a calculator program on an operand stack.
#pragma once

#include "pdfread/PostScriptOperandStack.h"
#include "pdfread/PostScriptProgram.h"

#include <vector>

// Runs `tokens` in order. An operator whose operands are missing or of another kind leaves the stack as it
// is; an unknown name does nothing. Every token and every entry an operator moves or copies takes a step
// from `program.stepsLeft`. Throws kPostScriptStepLimit when the steps run out, kPostScriptStackOverflow
// beyond kPostScriptStackLimit entries, kPostScriptDivisionByZero for `idiv` or `mod` by zero.
void RunPostScriptBlock(PostScriptProgram &program, const std::vector<PostScriptToken> &tokens,
                        OperandStack &stack);
