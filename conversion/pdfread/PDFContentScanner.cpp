/*
 * Scan joins the content streams of `contents` that decode to raw bytes into one buffer and hands
 * it to qpdf's content parser, whose Callbacks object passes each parsed object to HandleObject.
 * HandleObject spends the object budget and gathers operands, or the dictionary entries of an
 * inline image between "BI" and "ID". On each operator it calls the matching handler from the
 * table and then clears the operands. An inline image object seals the gathered entries and its
 * data into m_InlineImage, where an "EI" handler can take it with PopInlineImage before the state
 * is reset after "EI".
 */
#include "pdfread/PDFContentScanner.h"

#include "XException.h"
#include "pdfread/PDFStreamData.h"

#include <qpdf/QPDF.hh>

// The most operands kept before an operator; beyond it the ones read so far are dropped.
static constexpr size_t kMaxOperands = 4096;

class PDFContentScanner::Callbacks : public QPDFObjectHandle::ParserCallbacks {
public:
    explicit Callbacks(PDFContentScanner &scanner) : m_Scanner(scanner) {}
    // A false result means the budget is spent, and terminateParsing stops qpdf from reading
    // further objects.
    void handleObject(QPDFObjectHandle object, size_t, size_t) override {
        if (!m_Scanner.HandleObject(object))
            terminateParsing();
    }
    void handleEOF() override {}

private:
    PDFContentScanner &m_Scanner;
};

void PDFContentScanner::Scan(QPDF &owner, QPDFObjectHandle contents) {
    // A single stream becomes a one-element list, so both forms of `contents` take the same path.
    std::vector<QPDFObjectHandle> streams =
        contents.isArray() ? contents.getArrayAsVector() : std::vector<QPDFObjectHandle>{contents};
    std::vector<uint8_t> bytes;
    for (QPDFObjectHandle &stream : streams) {
        PDFStreamData data;
        // Each stream may use only what is left of kPDFContentBudget after the streams already
        // joined. A stream that CopyPDFStreamData rejects, or that does not come out as raw bytes,
        // is skipped.
        if (!CopyPDFStreamData(stream, kPDFContentBudget - static_cast<int64_t>(bytes.size()),
                               PDFStreamLimit::Fail, data) ||
            data.format != PDFStreamFormat::Raw)
            continue;
        bytes.insert(bytes.end(), data.bytes.begin(), data.bytes.end());
        // The newline keeps the last token of one stream from running into the first token of the
        // next.
        bytes.push_back('\n');
    }
    if (bytes.empty())
        return;
    Callbacks callbacks(*this);
    // The budget and the over-budget flag are reset on every call, so one scanner can scan several
    // pages.
    m_ObjectsLeft = m_ObjectBudget;
    m_OverBudget = false;
    // Parse errors are swallowed; the handlers of the objects read before the error have already
    // run.
    try {
        QPDFObjectHandle::parseContentStream(MakePDFStream(owner, bytes, QPDFObjectHandle::newDictionary()),
                                             &callbacks);
    } catch (const std::exception &) {
    }
    if (m_OverBudget)
        XThrow(kAllocationFailed);
}

bool PDFContentScanner::PopInlineImage(PDFInlineImage &image) {
    if (!m_HasInlineImage)
        return false;
    // The stored image is reset, so a second pop before the next inline image returns false.
    image = std::move(m_InlineImage);
    m_InlineImage = PDFInlineImage{};
    m_HasInlineImage = false;
    return true;
}

bool PDFContentScanner::HandleObject(QPDFObjectHandle object) {
    // The counter is decremented before any work. With a budget of 2, the third object sets the
    // flag.
    if (--m_ObjectsLeft < 0) {
        m_OverBudget = true;
        return false;
    }
    if (object.isInlineImage()) {
        const std::string data = object.getInlineImageValue();
        m_InlineImage.data.assign(data.begin(), data.end());
        m_InlineImage.dictionary = QPDFObjectHandle::newDictionary();
        // Entries pair up as key, value in the order read. A pair whose key is not a name is
        // skipped, and an odd last entry is dropped.
        for (size_t i = 0; i + 1 < m_InlineEntries.size(); i += 2)
            if (m_InlineEntries[i].isName())
                m_InlineImage.dictionary.replaceKey(m_InlineEntries[i].getName(), m_InlineEntries[i + 1]);
        m_InlineEntries.clear();
        m_InInlineImage = false;
        m_HasInlineImage = true;
        return true;
    }
    if (!object.isOperator()) {
        std::vector<QPDFObjectHandle> &target = m_InInlineImage ? m_InlineEntries : m_Operands;
        // Clearing at the cap bounds memory: after 4097 operands, the next operator sees only the
        // last one.
        if (target.size() >= kMaxOperands)
            target.clear();
        target.push_back(object);
        return true;
    }
    const std::string name = object.getOperatorValue();
    if (name == "BI") {
        m_InInlineImage = true;
        m_InlineEntries.clear();
    } else if (name == "ID") {
        m_InInlineImage = false;
    }
    const auto handler = m_Operators.find(name);
    if (handler != m_Operators.end())
        handler->second(*this);
    // Operands are cleared after every operator, whether or not it had a handler.
    m_Operands.clear();
    // Once the "EI" handlers have run, an image nobody popped is discarded.
    if (name == "EI") {
        m_HasInlineImage = false;
        m_InlineImage = PDFInlineImage{};
    }
    return true;
}
