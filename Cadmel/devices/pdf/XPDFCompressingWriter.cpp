#include "pdf/XPDFCompressingWriter.h"

#include "XException.h"
#include "pdf/XPDFObjectText.h"
#include "stream/XSafeOutputFile.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <thread>

namespace {

// Object numbers above this are beyond what PDF readers accept.
constexpr int64_t kMaxObjectNumber = 8388607;
// Streams smaller than this are compressed on the writing thread.
constexpr size_t kSmallStream = 64 * 1024;
// Bytes passed through are handed on in pieces of about this size.
constexpr size_t kLiteralPiece = 256 * 1024;
// Bytes received before the parse goes on where it waited for more.
constexpr size_t kParseBatch = 4096;
// Longest "N G obj" line and longest text between a stream's data and its "endobj".
constexpr size_t kMaxObjectHeader = 64;
constexpr size_t kMaxStreamEnd = 64;

// Reads tokens of held bytes; every read fails with `more` set when the bytes end before the token
// does, so that the caller waits for more.
class Cursor {
public:
    Cursor(std::string_view text, size_t at, bool final) : m_Text(text), m_At(at), m_Final(final) {}

    size_t At() const { return m_At; }
    bool More() const { return m_More; }

    // At least one white-space character (any number when `optional`).
    bool White(bool optional = false) {
        const size_t start = m_At;
        while (m_At < m_Text.size() && IsPDFWhite(m_Text[m_At]))
            ++m_At;
        if (m_At == m_Text.size() && !m_Final)
            m_More = true;
        return optional || m_At > start;
    }
    // The keyword, ended by white space, a delimiter or (in the final bytes) the end.
    bool Keyword(std::string_view word) {
        const std::string_view rest = m_Text.substr(m_At);
        if (rest.size() < word.size() + (m_Final ? 0 : 1)) {
            m_More = !m_Final && word.starts_with(rest.substr(0, word.size()));
            return false;
        }
        if (!rest.starts_with(word))
            return false;
        if (rest.size() > word.size() && !IsPDFWhite(rest[word.size()]) && !IsPDFDelimiter(rest[word.size()]))
            return false;
        m_At += word.size();
        return true;
    }
    // A non-negative integer ended as a keyword is.
    bool Integer(int64_t &value) {
        size_t end = m_At;
        while (end < m_Text.size() && IsPDFDigit(m_Text[end]))
            ++end;
        if (end == m_Text.size() && !m_Final) {
            m_More = true;
            return false;
        }
        if (end == m_At || end - m_At > 18 ||
            (end < m_Text.size() && !IsPDFWhite(m_Text[end]) && !IsPDFDelimiter(m_Text[end])))
            return false;
        std::from_chars(m_Text.data() + m_At, m_Text.data() + end, value);
        m_At = end;
        return true;
    }

private:
    std::string_view m_Text;
    size_t m_At;
    bool m_Final;
    bool m_More = false;
};

// The value with zeros before it to `width` digits.
std::string Digits(int64_t value, size_t width) {
    std::string digits = std::to_string(value);
    return std::string(digits.size() < width ? width - digits.size() : 0, '0') + digits;
}

} // namespace

XPDFCompressingWriter::XPDFCompressingWriter(std::FILE *file, int workers)
    : m_File(file), m_Pipeline(std::make_unique<XPDFPiecePipeline>(
                        workers, kLevel, [this](const XPDFPiece &piece) { Emit(piece); })) {}

XPDFCompressingWriter::~XPDFCompressingWriter() = default;

int XPDFCompressingWriter::DefaultWorkers() {
    const unsigned processors = std::thread::hardware_concurrency();
    return processors > 1 ? static_cast<int>(std::min(processors - 1, 3u)) : 0;
}

void XPDFCompressingWriter::Fail(int code) {
    m_Failed = true;
    XThrow(code);
}

void XPDFCompressingWriter::Unrecognised(size_t at, std::string_view expected) {
    m_Failure = "expected " + std::string(expected) + " at byte " +
                std::to_string(m_InBase + static_cast<int64_t>(at)) + " of cairo's output";
    Fail(kPDFOutputUnrecognised);
}

void XPDFCompressingWriter::Write(std::string_view bytes) {
    if (m_Failed)
        XThrow(kPDFOutputUnrecognised);
    try {
        m_In.append(bytes);
        // cairo writes a few bytes at a time: the parse waits for a batch of them.
        if (m_In.size() >= m_ParseAt)
            Parse();
    } catch (...) {
        m_Failed = true;
        throw;
    }
}

void XPDFCompressingWriter::Finish() {
    if (m_Failed)
        XThrow(kPDFOutputUnrecognised);
    try {
        Parse();
        if (m_State != State::kTail)
            Unrecognised(m_In.size(), "the rest of the PDF");
        FlushLiteral();
        m_Pipeline->Drain();
        WriteTable();
        if (std::fflush(m_File) != 0) {
            m_WriteError = errno;
            Fail(kOutputFileFailed);
        }
    } catch (...) {
        m_Failed = true;
        throw;
    }
}

void XPDFCompressingWriter::Parse() {
    while (true) {
        Step step = Step::kMore;
        switch (m_State) {
        case State::kTop:
            step = ParseTop();
            break;
        case State::kBody:
            step = ParseBody();
            break;
        case State::kStreamData:
            step = ParseStreamData();
            break;
        case State::kTail:
            break;
        }
        if (step == Step::kMore) {
            m_ParseAt = m_In.size() + kParseBatch;
            return;
        }
    }
}

XPDFCompressingWriter::Step XPDFCompressingWriter::ParseTop() {
    size_t white = 0;
    while (white < m_In.size() && IsPDFWhite(m_In[white]))
        ++white;
    if (white > 0) {
        m_Literal.bytes.append(m_In, 0, white);
        Consume(white);
    }
    if (m_In.empty())
        return Step::kMore;
    if (m_In[0] == '%') {
        const size_t line = m_In.find_first_of("\r\n");
        if (line == std::string::npos)
            return Step::kMore;
        m_Literal.bytes.append(m_In, 0, line + 1);
        Consume(line + 1);
        return Step::kDone;
    }
    if (IsPDFDigit(m_In[0])) {
        Cursor cursor(m_In, 0, false);
        int64_t number = 0;
        int64_t generation = 0;
        if (cursor.Integer(number) && cursor.White() && cursor.Integer(generation) && cursor.White(true) &&
            cursor.Keyword("obj")) {
            if (number <= 0 || number > kMaxObjectNumber)
                Unrecognised(0, "an object number from 1 to 8388607");
            m_Number = static_cast<int32_t>(number);
            RecordInputOffset(m_Number, m_InBase);
            m_BodyStart = cursor.At();
            m_Scan = m_BodyStart;
            m_State = State::kBody;
            return Step::kDone;
        }
        if (!cursor.More() || m_In.size() > kMaxObjectHeader)
            Unrecognised(0, "\"N G obj\"");
        return Step::kMore;
    }
    Cursor cursor(m_In, 0, false);
    if (cursor.Keyword("xref")) {
        m_State = State::kTail;
        return Step::kMore;
    }
    if (!cursor.More())
        Unrecognised(0, "an object or \"xref\"");
    return Step::kMore;
}

XPDFCompressingWriter::Step XPDFCompressingWriter::ParseBody() {
    const std::string_view text = m_In;
    size_t i = m_Scan;
    while (true) {
        while (i < text.size() && IsPDFWhite(text[i]))
            ++i;
        m_Scan = i;
        if (i >= text.size())
            return Step::kMore;
        const char c = text[i];
        if (c == '%') {
            const size_t line = text.find_first_of("\r\n", i);
            if (line == std::string_view::npos)
                return Step::kMore;
            i = line;
        } else if (c == '(') {
            int depth = 0;
            size_t j = i;
            for (; j < text.size(); ++j) {
                if (text[j] == '\\')
                    ++j;
                else if (text[j] == '(')
                    ++depth;
                else if (text[j] == ')' && --depth == 0)
                    break;
            }
            if (j >= text.size())
                return Step::kMore;
            i = j + 1;
        } else if (c == '<') {
            if (i + 1 >= text.size())
                return Step::kMore;
            if (text[i + 1] == '<') {
                i += 2;
            } else {
                const size_t close = text.find('>', i);
                if (close == std::string_view::npos)
                    return Step::kMore;
                i = close + 1;
            }
        } else if (c == '>' || c == '[' || c == ']' || c == '{' || c == '}') {
            ++i;
        } else if (c == '/') {
            // A name, which may spell a keyword.
            size_t end = i + 1;
            while (end < text.size() && !IsPDFWhite(text[end]) && !IsPDFDelimiter(text[end]))
                ++end;
            if (end >= text.size())
                return Step::kMore;
            i = end;
        } else if (c == ')') {
            Unrecognised(i, "no \")\" outside a string");
        } else {
            size_t end = i;
            while (end < text.size() && !IsPDFWhite(text[end]) && !IsPDFDelimiter(text[end]))
                ++end;
            if (end >= text.size())
                return Step::kMore;
            const std::string_view token = text.substr(i, end - i);
            if (token == "endobj") {
                Mark(m_Number, 0);
                m_Literal.bytes.append(text.substr(0, end));
                Consume(end);
                m_State = State::kTop;
                return Step::kDone;
            }
            if (token == "obj" || token == "endstream" || token == "xref" || token == "trailer")
                Unrecognised(i, "\"endobj\" before \"" + std::string(token) + "\"");
            if (token == "stream") {
                // The keyword is followed by one end of line, then the data.
                size_t data = end;
                if (text[data] == '\r') {
                    if (data + 1 >= text.size())
                        return Step::kMore;
                    ++data;
                }
                if (text[data] != '\n')
                    Unrecognised(data, "an end of line after \"stream\"");
                m_DataStart = data + 1;
                m_Dictionary = text.substr(m_BodyStart, i - m_BodyStart);
                const std::optional<std::string_view> length = PDFDictionaryValue(m_Dictionary, "/Length");
                const std::optional<int64_t> direct = length ? PDFUnsignedInteger(*length) : std::nullopt;
                const std::optional<int32_t> indirect = length ? PDFReferenceNumber(*length) : std::nullopt;
                if (!direct && !indirect)
                    Unrecognised(m_BodyStart, "a stream dictionary with /Length");
                m_Length = direct.value_or(-1);
                m_LengthObject = indirect.value_or(0);
                m_Filtered = PDFDictionaryValue(m_Dictionary, "/Filter").has_value();
                m_Scan = m_DataStart;
                m_State = State::kStreamData;
                return Step::kDone;
            }
            i = end;
        }
    }
}

XPDFCompressingWriter::Step XPDFCompressingWriter::StreamEnd(size_t at, size_t &end, bool &matches) const {
    Cursor cursor(m_In, at, false);
    matches = cursor.White(true) && cursor.Keyword("endstream") && cursor.White() && cursor.Keyword("endobj");
    end = cursor.At();
    return !matches && cursor.More() ? Step::kMore : Step::kDone;
}

XPDFCompressingWriter::Step XPDFCompressingWriter::ParseStreamData() {
    size_t end = 0;
    bool matches = false;
    if (m_LengthObject == 0) {
        // The length is known: the data is followed by its end.
        if (m_In.size() < m_DataStart + static_cast<uint64_t>(m_Length))
            return Step::kMore;
        const size_t after = m_DataStart + static_cast<size_t>(m_Length);
        const Step step = StreamEnd(after, end, matches);
        if (step == Step::kMore && m_In.size() - after <= kMaxStreamEnd)
            return Step::kMore;
        if (!matches || end - after > kMaxStreamEnd)
            Unrecognised(after, "\"endstream\" and \"endobj\" after " + std::to_string(m_Length) +
                                    " bytes of stream data");
        EndStream(end, static_cast<size_t>(m_Length), 0);
        return Step::kDone;
    }
    // The length object comes right after the stream: the data ends at the "endstream" followed by that
    // object, whose value is the data's length.
    constexpr std::string_view kEnd = "endstream";
    for (size_t at = m_In.find(kEnd, m_Scan); at != std::string::npos; at = m_In.find(kEnd, at + 1)) {
        if (StreamEnd(at, end, matches) == Step::kMore) {
            m_Scan = at;
            return Step::kMore;
        }
        if (!matches)
            continue;
        Cursor cursor(m_In, end, false);
        int64_t number = 0;
        int64_t generation = 0;
        int64_t length = 0;
        const size_t objectStart = cursor.White() ? cursor.At() : 0;
        const bool lengthObject = objectStart > 0 && cursor.Integer(number) && number == m_LengthObject &&
                                  cursor.White() && cursor.Integer(generation) && cursor.White(true) &&
                                  cursor.Keyword("obj") && cursor.White() && cursor.Integer(length) &&
                                  cursor.White() && cursor.Keyword("endobj");
        if (!lengthObject) {
            if (cursor.More()) {
                m_Scan = at;
                return Step::kMore;
            }
            continue;
        }
        // The data's length, with or without the end of line before "endstream".
        const size_t held = at - m_DataStart;
        const bool endOfLine = held >= 1 && (m_In[at - 1] == '\n' || m_In[at - 1] == '\r');
        const bool crlf = held >= 2 && m_In[at - 2] == '\r' && m_In[at - 1] == '\n';
        if (static_cast<uint64_t>(length) == held ||
            (endOfLine && static_cast<uint64_t>(length) == held - 1) ||
            (crlf && static_cast<uint64_t>(length) == held - 2)) {
            RecordInputOffset(number, m_InBase + static_cast<int64_t>(objectStart));
            EndStream(cursor.At(), static_cast<size_t>(length), objectStart);
            return Step::kDone;
        }
    }
    m_Scan = std::max(m_Scan, m_In.size() > kEnd.size() ? m_In.size() - kEnd.size() : 0);
    return Step::kMore;
}

void XPDFCompressingWriter::EndStream(size_t end, size_t length, size_t lengthObjectStart) {
    if (m_Filtered) {
        Mark(m_Number, 0);
        if (m_LengthObject != 0)
            Mark(m_LengthObject, lengthObjectStart);
        m_Literal.bytes.append(m_In, 0, end);
    } else {
        std::optional<std::string> dictionary =
            PDFDictionaryWithEntry(m_Dictionary, "/Filter", "/FlateDecode");
        if (!dictionary || (m_LengthObject == 0 && !PDFDictionaryWithEntry(*dictionary, "/Length", "0")))
            Unrecognised(m_BodyStart, "a stream dictionary that can take /Filter and a new /Length");
        FlushLiteral();
        std::string header = m_In.substr(0, m_BodyStart);
        const bool here = length < kSmallStream;
        // A large stream's job takes the held bytes whole, its data in place, and the bytes after the object
        // stay; a small one's takes a copy of its data.
        std::string held;
        size_t dataStart = 0;
        if (here) {
            held = m_In.substr(m_DataStart, length);
        } else {
            held = std::move(m_In);
            dataStart = m_DataStart;
            m_In.reserve(held.capacity());
            m_In.assign(held, end);
            m_InBase += static_cast<int64_t>(end);
            end = 0;
        }
        auto job = [number = m_Number, header = std::move(header), dictionary = std::move(*dictionary),
                    held = std::move(held), dataStart, length,
                    lengthObject = m_LengthObject](XDeflater &deflater) {
            std::string compressed;
            deflater.Compress(std::string_view(held).substr(dataStart, length), compressed);
            const std::string size = std::to_string(compressed.size());
            std::optional<std::string> sized =
                lengthObject == 0 ? PDFDictionaryWithEntry(dictionary, "/Length", size) : dictionary;
            if (!sized)
                XThrow(kPDFOutputUnrecognised);
            XPDFPiece piece;
            piece.objects.emplace_back(number, 0);
            piece.bytes.reserve(header.size() + sized->size() + compressed.size() + 64);
            piece.bytes.append(header).append("\n").append(*sized).append("\nstream\n");
            piece.bytes.append(compressed).append("\nendstream\nendobj\n");
            if (lengthObject != 0) {
                piece.objects.emplace_back(lengthObject, piece.bytes.size());
                piece.bytes.append(std::to_string(lengthObject) + " 0 obj\n   " + size + "\nendobj");
            }
            return piece;
        };
        m_Pipeline->Add(std::move(job), here);
    }
    Consume(end);
    m_State = State::kTop;
    if (m_Literal.bytes.size() >= kLiteralPiece)
        FlushLiteral();
}

void XPDFCompressingWriter::Consume(size_t count) {
    m_In.erase(0, count);
    m_InBase += static_cast<int64_t>(count);
    m_Scan = 0;
}

void XPDFCompressingWriter::RecordInputOffset(int64_t number, int64_t offset) {
    if (m_InputOffsets.size() <= static_cast<size_t>(number))
        m_InputOffsets.resize(static_cast<size_t>(number) + 1, -1);
    // An object number given twice makes cairo's table ambiguous.
    if (m_InputOffsets[number] >= 0)
        Unrecognised(static_cast<size_t>(offset - m_InBase),
                     "object " + std::to_string(number) + " once (it is also at byte " +
                         std::to_string(m_InputOffsets[number]) + ")");
    m_InputOffsets[number] = offset;
}

void XPDFCompressingWriter::Mark(int32_t number, size_t at) {
    m_Literal.objects.emplace_back(number, m_Literal.bytes.size() + at);
}

void XPDFCompressingWriter::FlushLiteral() {
    if (m_Literal.bytes.empty())
        return;
    m_Pipeline->Add(std::move(m_Literal));
    m_Literal = XPDFPiece();
}

void XPDFCompressingWriter::Emit(const XPDFPiece &piece) {
    if (std::fwrite(piece.bytes.data(), 1, piece.bytes.size(), m_File) != piece.bytes.size()) {
        m_WriteError = errno;
        Fail(kOutputFileFailed);
    }
    for (const auto &[number, offset] : piece.objects) {
        if (m_OutputOffsets.size() <= static_cast<size_t>(number))
            m_OutputOffsets.resize(static_cast<size_t>(number) + 1, -1);
        m_OutputOffsets[number] = m_Written + static_cast<int64_t>(offset);
    }
    m_Written += static_cast<int64_t>(piece.bytes.size());
}

void XPDFCompressingWriter::WriteTable() {
    // cairo's table: one section from object 0, then the trailer and the offset of the table.
    Cursor cursor(m_In, 0, true);
    int64_t first = 0;
    int64_t count = 0;
    if (!cursor.Keyword("xref") || !cursor.White() || !cursor.Integer(first) || first != 0 ||
        !cursor.White() || !cursor.Integer(count) || count < 1 || count > kMaxObjectNumber + 1 ||
        static_cast<size_t>(count) < m_InputOffsets.size())
        Unrecognised(cursor.At(), "one table section from object 0 that lists every object");
    std::string table = "xref\n0 " + std::to_string(count) + "\n";
    for (int64_t number = 0; number < count; ++number) {
        int64_t offset = 0;
        int64_t generation = 0;
        const bool white = cursor.White();
        const size_t entry = cursor.At();
        if (!white || !cursor.Integer(offset) || !cursor.White() || !cursor.Integer(generation))
            Unrecognised(entry, "the table entry of object " + std::to_string(number));
        cursor.White();
        const bool inUse = cursor.Keyword("n");
        if (!inUse && !cursor.Keyword("f"))
            Unrecognised(entry, "\"n\" or \"f\" in the table entry of object " + std::to_string(number));
        const bool seen = static_cast<size_t>(number) < m_InputOffsets.size() && m_InputOffsets[number] >= 0;
        if (!inUse) {
            if (seen)
                Unrecognised(entry, "object " + std::to_string(number) + " in use, as it is at byte " +
                                        std::to_string(m_InputOffsets[number]));
            table += Digits(offset, 10) + " " + Digits(generation, 5) + " f \n";
            continue;
        }
        if (!seen || m_InputOffsets[number] != offset || generation != 0)
            Unrecognised(entry, "object " + std::to_string(number) + " at byte " +
                                    (seen ? std::to_string(m_InputOffsets[number]) : "(not seen)") +
                                    ", generation 0");
        table += Digits(m_OutputOffsets[number], 10) + " 00000 n \n";
    }
    const std::string_view text = m_In;
    const size_t trailer = cursor.White() ? cursor.At() : std::string_view::npos;
    const size_t startxref = text.rfind("startxref");
    if (trailer == std::string_view::npos || !text.substr(trailer).starts_with("trailer") ||
        startxref == std::string_view::npos || startxref < trailer)
        Unrecognised(cursor.At(), "\"trailer\", then \"startxref\"");
    Cursor tail(text, startxref, true);
    int64_t previous = 0;
    if (!tail.Keyword("startxref") || !tail.White() || !tail.Integer(previous) || previous != m_InBase ||
        !tail.White() || !text.substr(tail.At()).starts_with("%%EOF"))
        Unrecognised(startxref, "\"startxref\" with the table's offset " + std::to_string(m_InBase) +
                                    ", then \"%%EOF\"");
    tail = Cursor(text, tail.At() + 5, true);
    tail.White(true);
    const std::string_view dictionary = text.substr(trailer + 7, startxref - trailer - 7);
    if (tail.At() != text.size())
        Unrecognised(tail.At(), "the end after \"%%EOF\"");
    if (!PDFDictionaryValue(dictionary, "/Size") || PDFDictionaryValue(dictionary, "/Prev"))
        Unrecognised(trailer, "a trailer with /Size and without /Prev");
    XPDFPiece piece;
    piece.bytes =
        table + "trailer" + std::string(dictionary) + "startxref\n" + std::to_string(m_Written) + "\n%%EOF\n";
    Emit(piece);
}
