// PDF function objects (sampled, exponential, stitching, calculator) as read from qpdf objects: the record
// that the evaluators of PDFFunctionEvaluation.h work on.
#pragma once

#include "pdfread/PostScriptProgram.h"

#include <qpdf/QPDFObjectHandle.hh>

#include <cstdint>
#include <memory>
#include <vector>

// Stitching functions nested deeper than kPDFFunctionMaxNesting (also through reference loops).
inline constexpr int kPDFFunctionNestingTooDeep = -406;
inline constexpr int kPDFFunctionMaxNesting = 16;
// The most bytes of stream data (sample table or program text) a function may hold.
inline constexpr int64_t kPDFFunctionDataBudget = int64_t{1} << 26;
// The most function objects and references to them one function may be read through, each object read
// once however often it is referred to.
inline constexpr int64_t kPDFFunctionObjectBudget = int64_t{1} << 16;

struct PDFFunction {
    // The sample table (type 0) or the program text (type 4) of a stream function.
    std::vector<uint8_t> samples;
    uint32_t functionType = 0;
    uint8_t bitsPerSample = 0;
    std::vector<double> domain;
    std::vector<double> range;
    std::vector<double> size;
    std::vector<double> encode;
    std::vector<double> decode;
    std::vector<double> c0;
    std::vector<double> c1;
    // N.
    double exponent = 0;
    std::vector<double> bounds;
    int64_t sampleLength = 0;
    // A function object referred to from several places is read once and shared.
    std::vector<std::shared_ptr<PDFFunction>> subFunctions;
    uint16_t subFunctionCount = 0;
    int16_t outputCount = 0;
    int16_t boundsCount = 0;
    // Results of the last evaluation, outputCount of them.
    std::vector<double> outputs;
    PostScriptProgram program;
};

// Clears the record.
void InitPDFFunction(PDFFunction &function);
// Frees its arrays, sub-functions, outputs and program.
void DestroyPDFFunction(PDFFunction &function);

// Fills the record from a function dictionary. Missing keys leave their fields empty. Throws
// kPDFFunctionNestingTooDeep for stitching functions nested too deeply, and kAllocationFailed for stream
// data beyond kPDFFunctionDataBudget or for more objects and references than kPDFFunctionObjectBudget.
void ReadPDFFunctionDictionary(PDFFunction &function, QPDFObjectHandle dictionary, int depth = 0);
// Fills the record from a function stream: its decoded data into `samples` (left empty when it cannot be
// decoded to raw bytes), then its dictionary.
void ReadPDFFunctionStream(PDFFunction &function, QPDFObjectHandle stream, int depth = 0);
// ReadPDFFunctionDictionary or ReadPDFFunctionStream by the object's type; false for any other object.
bool ReadPDFFunction(PDFFunction &function, QPDFObjectHandle object, int depth = 0);
