/*
 * Reads a PDF function object into a PDFFunction record, recursing into the sub-functions of
 * stitching functions. Each public reader makes a fresh FunctionReader, so the object budget and
 * the table of indirect objects already read last for one top-level read only. A dictionary fills
 * the numeric arrays and scalars. A stream first copies its decoded data into `samples` and then
 * reads its dictionary. A sub-function that is an indirect object already read is returned as the
 * same shared record.
 */
#include "pdfread/PDFFunction.h"

#include "XException.h"
#include "pdfread/PDFStreamData.h"

#include <algorithm>
#include <limits>
#include <map>
#include <memory>

namespace {

// The target is replaced only when the key holds an array, so a missing key keeps the old
// contents. Non-number items read as 0, so later positions keep their index.
void ReadNumbers(QPDFObjectHandle dictionary, const char *key, std::vector<double> &target) {
    QPDFObjectHandle array = dictionary.getKey(key);
    if (!array.isArray())
        return;
    target.clear();
    const int count = array.getArrayNItems();
    target.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        QPDFObjectHandle item = array.getArrayItem(i);
        target.push_back(item.isNumber() ? item.getNumericValue() : 0);
    }
}

// The first of Range and C1 fixes the number of outputs.
void FixOutputs(PDFFunction &function, size_t count) {
    // Range is read before C1, so Range fixes the count when both are present, and later calls
    // change nothing. The count is capped at 32767, and the outputs are zeroed.
    if (function.outputCount != 0 || !function.outputs.empty())
        return;
    count = std::min<size_t>(count, std::numeric_limits<int16_t>::max());
    function.outputCount = static_cast<int16_t>(count);
    function.outputs.assign(count, 0);
}

// Reals are truncated toward zero, so 2.9 gives 2; non-numbers give 0.
int64_t IntegerOf(QPDFObjectHandle object) {
    if (object.isInteger())
        return object.getIntValue();
    return object.isNumber() ? static_cast<int64_t>(object.getNumericValue()) : 0;
}

} // namespace

// Assigning a default record clears every field and drops this record's references to shared
// sub-functions.
void InitPDFFunction(PDFFunction &function) {
    function = PDFFunction{};
}

void DestroyPDFFunction(PDFFunction &function) {
    function = PDFFunction{};
}

namespace {

// One reading of a function with every object it refers to: each object is read once, within the budget.
class FunctionReader {
public:
    void Dictionary(PDFFunction &function, QPDFObjectHandle dictionary, int depth);
    void Stream(PDFFunction &function, QPDFObjectHandle stream, int depth);
    bool Object(PDFFunction &function, QPDFObjectHandle object, int depth);

private:
    // Dictionary spends one unit and Shared spends one per reference. A new indirect sub-function
    // costs two units; a repeated reference to it costs one.
    void Spend() {
        if (--m_Budget < 0)
            XThrow(kAllocationFailed);
    }
    std::shared_ptr<PDFFunction> Shared(QPDFObjectHandle object, int depth);

    // The budget spans the whole read, including every nested sub-function.
    int64_t m_Budget = kPDFFunctionObjectBudget;
    // Indirect objects read, entered once read whole (a loop meets the nesting limit instead).
    std::map<QPDFObjGen, std::shared_ptr<PDFFunction>> m_Read;
};

void FunctionReader::Dictionary(PDFFunction &function, QPDFObjectHandle dictionary, int depth) {
    // The top level is depth 0 and each Functions level adds 1, so a sub-function at depth 17
    // throws. A reference loop keeps recursing until it reaches this limit.
    if (depth > kPDFFunctionMaxNesting)
        XThrow(kPDFFunctionNestingTooDeep);
    if (!dictionary.isDictionary())
        return;
    Spend();
    if (dictionary.hasKey("/FunctionType"))
        function.functionType = static_cast<uint32_t>(IntegerOf(dictionary.getKey("/FunctionType")));
    ReadNumbers(dictionary, "/Domain", function.domain);
    ReadNumbers(dictionary, "/Range", function.range);
    if (!function.range.empty())
        FixOutputs(function, function.range.size() / 2);
    if (dictionary.hasKey("/BitsPerSample")) {
        const int64_t bits = IntegerOf(dictionary.getKey("/BitsPerSample"));
        // BitsPerSample values outside 0 to 32 become 0. Evaluation then yields 0 for every
        // sample.
        function.bitsPerSample = bits >= 0 && bits <= 32 ? static_cast<uint8_t>(bits) : 0;
    }
    ReadNumbers(dictionary, "/Encode", function.encode);
    ReadNumbers(dictionary, "/Decode", function.decode);
    ReadNumbers(dictionary, "/Size", function.size);
    ReadNumbers(dictionary, "/C0", function.c0);
    ReadNumbers(dictionary, "/C1", function.c1);
    if (!function.c1.empty())
        FixOutputs(function, function.c1.size());
    ReadNumbers(dictionary, "/Bounds", function.bounds);
    function.boundsCount =
        static_cast<int16_t>(std::min<size_t>(function.bounds.size(), std::numeric_limits<int16_t>::max()));
    QPDFObjectHandle functions = dictionary.getKey("/Functions");
    if (functions.isArray()) {
        // At most 65535 sub-functions are read, and they replace any read before.
        const int count = std::min(functions.getArrayNItems(), int{std::numeric_limits<uint16_t>::max()});
        function.subFunctions.clear();
        function.subFunctionCount = 0;
        for (int i = 0; i < count; ++i) {
            function.subFunctions.push_back(Shared(functions.getArrayItem(i), depth + 1));
            ++function.subFunctionCount;
        }
    }
    QPDFObjectHandle exponent = dictionary.getKey("/N");
    if (exponent.isNumber())
        function.exponent = exponent.getNumericValue();
}

void FunctionReader::Stream(PDFFunction &function, QPDFObjectHandle stream, int depth) {
    if (depth > kPDFFunctionMaxNesting)
        XThrow(kPDFFunctionNestingTooDeep);
    // The stream data is read before the dictionary. When it cannot be had as raw bytes, `samples`
    // keeps its old contents, which are empty for a new record.
    PDFStreamData data;
    if (CopyPDFStreamData(stream, kPDFFunctionDataBudget, PDFStreamLimit::Fail, data) &&
        data.format == PDFStreamFormat::Raw) {
        function.samples = std::move(data.bytes);
        function.sampleLength = static_cast<int64_t>(function.samples.size());
    }
    // The stream's own dictionary is read at the same depth as the stream.
    Dictionary(function, stream.getDict(), depth);
}

bool FunctionReader::Object(PDFFunction &function, QPDFObjectHandle object, int depth) {
    if (object.isStream())
        Stream(function, object, depth);
    else if (object.isDictionary())
        Dictionary(function, object, depth);
    else
        return false;
    return true;
}

std::shared_ptr<PDFFunction> FunctionReader::Shared(QPDFObjectHandle object, int depth) {
    Spend();
    // Direct objects have no object number, so each one is read anew.
    const bool indirect = object.isIndirect();
    if (indirect) {
        const auto found = m_Read.find(object.getObjGen());
        if (found != m_Read.end())
            return found->second;
    }
    auto function = std::make_shared<PDFFunction>();
    Object(*function, object, depth);
    // An object is entered only after it has been read whole. A self-reference met during its own
    // read is therefore read again one level deeper.
    if (indirect)
        m_Read.emplace(object.getObjGen(), function);
    return function;
}

} // namespace

void ReadPDFFunctionDictionary(PDFFunction &function, QPDFObjectHandle dictionary, int depth) {
    FunctionReader().Dictionary(function, dictionary, depth);
}

void ReadPDFFunctionStream(PDFFunction &function, QPDFObjectHandle stream, int depth) {
    FunctionReader().Stream(function, stream, depth);
}

bool ReadPDFFunction(PDFFunction &function, QPDFObjectHandle object, int depth) {
    return FunctionReader().Object(function, object, depth);
}
