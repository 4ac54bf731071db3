// Evaluating PDF functions: each evaluator leaves its results in the record's `outputs`.
#pragma once

#include "pdfread/PDFFunction.h"

#include <cstdint>

// Parses the program of a type 4 function and of the type 4 functions it stitches; run once after reading
// and before evaluating. Throws the calculator's parse codes (PostScriptProgram.h).
void PreparePostScriptFunction(PDFFunction &function);

// Type 0: the nearest sample of the table for `inputCount` inputs, decoded and clipped to the range.
void EvaluateSampledFunction(PDFFunction &function, const double *inputs, int32_t inputCount);
// Type 2: C0 + x^N (C1 - C0), clipped to the range when there is one.
void EvaluateExponentialFunction(PDFFunction &function, double x);
// Type 3: the sub-function whose part of the domain holds x, at x mapped onto its Encode pair.
void EvaluateStitchingFunction(PDFFunction &function, double x);
// Type 4: the inputs pushed as reals, the program run, the entries left taken as outputs from the deepest
// up and clipped to the range. Throws the calculator's run codes.
void EvaluatePostScriptFunction(PDFFunction &function, const double *inputs, int32_t inputCount);
// The evaluator of the function's type; other types evaluate nothing.
void EvaluatePDFFunction(PDFFunction &function, const double *inputs, int32_t inputCount);
