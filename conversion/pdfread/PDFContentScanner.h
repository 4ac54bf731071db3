// Scanning a PDF content stream with a table of operators: each operator of the table is called with the
// operands read before it; inline images are gathered into a dictionary and their data.
#pragma once

#include <qpdf/QPDFObjectHandle.hh>

#include <functional>
#include <map>
#include <string>
#include <vector>

class QPDF;

// The most decoded bytes of content a page may have.
inline constexpr int64_t kPDFContentBudget = int64_t{1} << 28;
// The most operators and operands one scan reads.
inline constexpr int64_t kPDFContentObjectBudget = int64_t{1} << 24;

// An inline image as the scanner hands it out: its dictionary (keys as written) and its undecoded data.
struct PDFInlineImage {
    QPDFObjectHandle dictionary;
    std::vector<uint8_t> data;
};

class PDFContentScanner {
public:
    using OperatorHandler = std::function<void(PDFContentScanner &)>;

    // `objectBudget` bounds the operators and operands a scan reads.
    explicit PDFContentScanner(std::map<std::string, OperatorHandler> operatorTable,
                               int64_t objectBudget = kPDFContentObjectBudget)
        : m_Operators(std::move(operatorTable)), m_ObjectBudget(objectBudget) {}

    // Scans the content streams of `contents` (a stream or an array of streams), decoded within
    // kPDFContentBudget, reading at most the object budget (kAllocationFailed beyond either, after the
    // handlers of what was read ran). A stream that cannot be decoded is skipped; scanning ends at the first
    // syntax error qpdf cannot get past.
    void Scan(QPDF &owner, QPDFObjectHandle contents);

    // The operands read since the last operator, in order.
    const std::vector<QPDFObjectHandle> &Operands() const { return m_Operands; }
    // The inline image that ended with "EI"; false when there is none (only "EI" handlers get one).
    bool PopInlineImage(PDFInlineImage &image);

private:
    class Callbacks;
    // False once the object budget is spent.
    bool HandleObject(QPDFObjectHandle object);

    std::map<std::string, OperatorHandler> m_Operators;
    int64_t m_ObjectBudget;
    int64_t m_ObjectsLeft = 0;
    bool m_OverBudget = false;
    std::vector<QPDFObjectHandle> m_Operands;
    bool m_InInlineImage = false;
    std::vector<QPDFObjectHandle> m_InlineEntries;
    bool m_HasInlineImage = false;
    PDFInlineImage m_InlineImage;
};
