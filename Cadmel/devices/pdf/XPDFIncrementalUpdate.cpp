#include "pdf/XPDFIncrementalUpdate.h"

#include "DescriptorTransfer.h"
#include "XException.h"
#include "filter/XFlateDecode.h"
#include "pdf/XDeflater.h"
#include "pdf/XPDFCompressingWriter.h"
#include "pdf/XPDFObjectText.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The end of the file that is searched for "startxref".
constexpr int64_t kTailLength = 1024;
// Largest cross-reference section and object read back.
constexpr int64_t kMaxReadLength = int64_t{1} << 30;
// Object numbers above this are beyond what PDF readers accept.
constexpr int64_t kMaxObjectNumber = 8388607;

bool ReadAt(int fd, int64_t offset, int64_t length, std::string &out) {
    out.resize(static_cast<size_t>(length));
    return ReadFromDescriptorAt(fd, out.data(), out.size(), offset);
}

// Parses the integer at `i` (after white space) and moves `i` past it.
std::optional<int64_t> NextInteger(std::string_view text, size_t &i) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\r' || text[i] == '\n'))
        ++i;
    int64_t value = 0;
    auto result = std::from_chars(text.data() + i, text.data() + text.size(), value);
    if (result.ec != std::errc() || value < 0)
        return std::nullopt;
    i = static_cast<size_t>(result.ptr - text.data());
    return value;
}

// Where the body of the object whose text starts with "N G obj" begins, and N; nullopt for other text.
std::optional<size_t> ObjectBody(std::string_view text, int64_t *number = nullptr) {
    const XPDFToken objectNumber = NextPDFToken(text, 0);
    const XPDFToken generation = NextPDFToken(text, objectNumber.end);
    const XPDFToken keyword = NextPDFToken(text, generation.end);
    if (keyword.kind != XPDFToken::kRegular || !keyword.whole || keyword.Text(text) != "obj" ||
        !PDFUnsignedInteger(generation.Text(text)))
        return std::nullopt;
    const std::optional<int64_t> value = PDFUnsignedInteger(objectNumber.Text(text));
    if (!value)
        return std::nullopt;
    if (number)
        *number = *value;
    return keyword.end;
}

// The keyword that ends the body of an object starting at `body`: "endobj", or "stream" before its data.
XPDFToken BodyEnd(std::string_view text, size_t body) {
    return FindPDFKeyword(text, {"endobj", "stream"}, body);
}

// The integers of an array such as "[1 4 2]"; nullopt for anything else.
std::optional<std::vector<int64_t>> PDFIntegerArray(std::optional<std::string_view> value) {
    if (!value || value->size() < 2 || value->front() != '[' || value->back() != ']')
        return std::nullopt;
    std::string_view inner = value->substr(1, value->size() - 2);
    std::vector<int64_t> numbers;
    size_t at = 0;
    while (true) {
        while (at < inner.size() && IsPDFWhite(inner[at]))
            ++at;
        if (at == inner.size())
            return numbers;
        std::optional<int64_t> number = NextInteger(inner, at);
        if (!number || (at < inner.size() && !IsPDFWhite(inner[at])))
            return std::nullopt;
        numbers.push_back(*number);
    }
}

// The offset the file's last lines give: "startxref", the offset and "%%EOF", with only white space
// between and after them.
std::optional<int64_t> StartXRef(std::string_view tail) {
    size_t end = tail.size();
    auto skipWhite = [&] {
        const size_t before = end;
        while (end > 0 && IsPDFWhite(tail[end - 1]))
            --end;
        return end < before;
    };
    skipWhite();
    if (!tail.substr(0, end).ends_with("%%EOF"))
        return std::nullopt;
    end -= 5;
    if (!skipWhite())
        return std::nullopt;
    const size_t digitsEnd = end;
    while (end > 0 && IsPDFDigit(tail[end - 1]))
        --end;
    const std::optional<int64_t> offset = PDFUnsignedInteger(tail.substr(end, digitsEnd - end));
    if (!offset || !skipWhite() || !tail.substr(0, end).ends_with("startxref"))
        return std::nullopt;
    end -= 9;
    if (end > 0 && !IsPDFWhite(tail[end - 1]) && !IsPDFDelimiter(tail[end - 1]))
        return std::nullopt;
    return offset;
}

std::string Offset10(int64_t offset) {
    std::string digits = std::to_string(offset);
    return std::string(digits.size() < 10 ? 10 - digits.size() : 0, '0') + digits;
}

} // namespace

bool XPDFIncrementalUpdate::Read(int fd) {
    m_FD = fd;
    struct stat status;
    if (fstat(fd, &status) != 0 || status.st_size <= 0)
        return false;
    m_Length = status.st_size;

    std::string tail;
    int64_t tailStart = std::max<int64_t>(0, m_Length - kTailLength);
    if (!ReadAt(fd, tailStart, m_Length - tailStart, tail))
        return false;
    std::optional<int64_t> table = StartXRef(tail);
    if (!table || *table >= m_Length || m_Length - *table > kMaxReadLength)
        return false;
    m_PreviousTable = *table;

    std::string section;
    if (!ReadAt(fd, m_PreviousTable, m_Length - m_PreviousTable, section))
        return false;
    return section.starts_with("xref") ? ReadTable(section) : ReadXRefStream();
}

bool XPDFIncrementalUpdate::ReadTable(std::string_view text) {
    size_t i = 4;
    while (true) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\r' || text[i] == '\n'))
            ++i;
        if (text.substr(i, 7) == "trailer")
            break;
        std::optional<int64_t> first = NextInteger(text, i);
        std::optional<int64_t> count = NextInteger(text, i);
        if (!first || !count || *first + *count > kMaxObjectNumber + 1)
            return false;
        if (m_Offsets.size() < static_cast<size_t>(*first + *count))
            m_Offsets.resize(static_cast<size_t>(*first + *count), -1);
        for (int64_t k = 0; k < *count; ++k) {
            std::optional<int64_t> offset = NextInteger(text, i);
            std::optional<int64_t> generation = NextInteger(text, i);
            while (i < text.size() && text[i] == ' ')
                ++i;
            if (!offset || !generation || i >= text.size() || (text[i] != 'n' && text[i] != 'f'))
                return false;
            m_Offsets[static_cast<size_t>(*first + k)] = text[i] == 'n' ? *offset : -1;
            ++i;
        }
    }
    return ReadTrailer(text.substr(i + 7));
}

bool XPDFIncrementalUpdate::ReadXRefStream() {
    std::string dictionary;
    std::string entries;
    if (!ReadStream(m_PreviousTable, dictionary, entries))
        return false;
    std::optional<std::string_view> type = PDFDictionaryValue(dictionary, "/Type");
    std::optional<std::vector<int64_t>> widths = PDFIntegerArray(PDFDictionaryValue(dictionary, "/W"));
    if (type != "/XRef" || !widths || widths->size() != 3 || !ReadTrailer(dictionary))
        return false;
    std::optional<std::vector<int64_t>> index =
        PDFDictionaryValue(dictionary, "/Index") ? PDFIntegerArray(PDFDictionaryValue(dictionary, "/Index"))
                                                 : std::vector<int64_t>{0, m_Size};
    if (!index || index->size() % 2 != 0)
        return false;
    size_t entrySize = 0;
    for (int64_t width : *widths) {
        if (width > 8)
            return false;
        entrySize += static_cast<size_t>(width);
    }
    if (entrySize == 0)
        return false;
    size_t at = 0;
    for (size_t run = 0; run < index->size(); run += 2) {
        const int64_t first = (*index)[run];
        const int64_t count = (*index)[run + 1];
        if (first + count > kMaxObjectNumber + 1 ||
            entries.size() - at < static_cast<size_t>(count) * entrySize)
            return false;
        if (m_Offsets.size() < static_cast<size_t>(first + count)) {
            m_Offsets.resize(static_cast<size_t>(first + count), -1);
            m_InObjectStream.resize(static_cast<size_t>(first + count), 0);
        }
        for (int64_t k = 0; k < count; ++k) {
            int64_t fields[3] = {1, 0, 0};
            for (size_t f = 0; f < 3; ++f) {
                if ((*widths)[f] == 0)
                    continue;
                fields[f] = 0;
                for (int64_t b = 0; b < (*widths)[f]; ++b)
                    fields[f] = (fields[f] << 8) | static_cast<unsigned char>(entries[at++]);
            }
            const auto number = static_cast<size_t>(first + k);
            m_Offsets[number] = fields[0] == 1 ? fields[1] : -1;
            m_InObjectStream[number] = fields[0] == 2 && fields[1] > 0 && fields[1] <= kMaxObjectNumber
                                           ? static_cast<int32_t>(fields[1])
                                           : 0;
        }
    }
    m_XRefStream = true;
    return true;
}

bool XPDFIncrementalUpdate::ReadTrailer(std::string_view trailer) {
    std::optional<std::string_view> size = PDFDictionaryValue(trailer, "/Size");
    std::optional<std::string_view> root = PDFDictionaryValue(trailer, "/Root");
    int64_t sizeValue = size ? PDFUnsignedInteger(*size).value_or(-1) : -1;
    int32_t rootNumber = root ? PDFReferenceNumber(*root).value_or(0) : 0;
    if (sizeValue <= 0 || sizeValue > kMaxObjectNumber + 1 || rootNumber <= 0)
        return false;
    m_Size = static_cast<int32_t>(sizeValue);
    m_Root = rootNumber;
    m_RootReference = std::string(*root);
    return true;
}

bool XPDFIncrementalUpdate::ReadStream(int64_t offset, std::string &dictionary, std::string &data) {
    if (offset < 0 || offset >= m_Length)
        return false;
    std::string head;
    int64_t length = std::min<int64_t>(1024, m_Length - offset);
    std::optional<size_t> body;
    size_t keyword = std::string::npos;
    while (true) {
        if (!ReadAt(m_FD, offset, length, head))
            return false;
        // The first read holds the object's number and "obj".
        body = ObjectBody(head);
        if (!body)
            return false;
        const XPDFToken end = BodyEnd(head, *body);
        if (end.kind == XPDFToken::kRegular && end.Text(head) != "stream")
            return false;
        keyword = end.kind == XPDFToken::kRegular ? end.begin : std::string::npos;
        // The keyword and the end of line after it are held.
        if (keyword != std::string::npos && keyword + 8 <= head.size())
            break;
        if (offset + length >= m_Length || length >= kMaxReadLength)
            return false;
        length = std::min(length * 2, m_Length - offset);
    }
    std::string_view view = head;
    dictionary = std::string(view.substr(*body, keyword - *body));
    size_t start = keyword + 6;
    if (view[start] == '\r')
        ++start;
    if (view[start] != '\n')
        return false;
    ++start;
    std::optional<std::string_view> lengthValue = PDFDictionaryValue(dictionary, "/Length");
    std::optional<int64_t> dataLength = lengthValue ? PDFUnsignedInteger(*lengthValue) : std::nullopt;
    if (!dataLength && lengthValue) {
        // A length object written before the update.
        const std::optional<int32_t> reference = PDFReferenceNumber(*lengthValue);
        const std::optional<std::string> value =
            reference && static_cast<size_t>(*reference) < m_Offsets.size() && m_Offsets[*reference] >= 0
                ? ReadObject(*reference)
                : std::nullopt;
        size_t at = 0;
        dataLength = value ? NextInteger(*value, at) : std::nullopt;
    }
    const int64_t dataStart = offset + static_cast<int64_t>(start);
    if (!dataLength || *dataLength > kMaxReadLength || *dataLength > m_Length - dataStart)
        return false;
    std::string raw;
    if (!ReadAt(m_FD, dataStart, *dataLength, raw))
        return false;
    std::optional<std::string_view> filter = PDFDictionaryValue(dictionary, "/Filter");
    if (PDFDictionaryValue(dictionary, "/DecodeParms"))
        return false;
    if (!filter) {
        data = std::move(raw);
        return true;
    }
    if (*filter != "/FlateDecode")
        return false;
    try {
        XFlateDecode inflate(raw.data(), static_cast<int64_t>(raw.size()));
        data.clear();
        char buffer[65536];
        while (int64_t n = inflate.ReadDecodeStream(buffer, sizeof buffer)) {
            if (static_cast<int64_t>(data.size()) + n > kMaxReadLength)
                return false;
            data.append(buffer, static_cast<size_t>(n));
        }
    } catch (const XException &) {
        return false;
    }
    return true;
}

bool XPDFIncrementalUpdate::ReadStreamObject(int32_t number, std::string &dictionary, std::string &data) {
    return number > 0 && static_cast<size_t>(number) < m_Offsets.size() && m_Offsets[number] >= 0 &&
           ReadStream(m_Offsets[number], dictionary, data);
}

const XPDFIncrementalUpdate::ObjectStream *XPDFIncrementalUpdate::FindObjectStream(int32_t number) {
    for (const auto &[streamNumber, stream] : m_ObjectStreams)
        if (streamNumber == number)
            return &stream;
    if (number <= 0 || static_cast<size_t>(number) >= m_Offsets.size() || m_Offsets[number] < 0)
        return nullptr;
    std::string dictionary;
    ObjectStream stream;
    if (!ReadStream(m_Offsets[number], dictionary, stream.data) ||
        PDFDictionaryValue(dictionary, "/Type") != "/ObjStm")
        return nullptr;
    std::optional<std::string_view> count = PDFDictionaryValue(dictionary, "/N");
    std::optional<std::string_view> first = PDFDictionaryValue(dictionary, "/First");
    const int64_t objects = count ? PDFUnsignedInteger(*count).value_or(-1) : -1;
    const int64_t start = first ? PDFUnsignedInteger(*first).value_or(-1) : -1;
    const auto size = static_cast<int64_t>(stream.data.size());
    if (objects < 0 || start < 0 || start > size || objects > size)
        return nullptr;
    std::string_view header = std::string_view(stream.data).substr(0, static_cast<size_t>(start));
    size_t at = 0;
    for (int64_t k = 0; k < objects; ++k) {
        std::optional<int64_t> object = NextInteger(header, at);
        std::optional<int64_t> offset = NextInteger(header, at);
        if (!object || !offset || *object > kMaxObjectNumber || *offset > size - start)
            return nullptr;
        stream.objects.emplace_back(static_cast<int32_t>(*object), static_cast<size_t>(start + *offset));
    }
    m_ObjectStreams.emplace_back(number, std::move(stream));
    return &m_ObjectStreams.back().second;
}

std::optional<std::string> XPDFIncrementalUpdate::ReadObject(int32_t number) {
    bool stream = false;
    return ReadObjectText(number, false, stream);
}

std::optional<std::string> XPDFIncrementalUpdate::ReadObjectDictionary(int32_t number, bool &stream) {
    return ReadObjectText(number, true, stream);
}

std::optional<std::string> XPDFIncrementalUpdate::ReadObjectText(int32_t number, bool beforeStream,
                                                                 bool &stream) {
    stream = false;
    if (number > 0 && static_cast<size_t>(number) < m_InObjectStream.size() && m_InObjectStream[number] > 0) {
        const ObjectStream *objects = FindObjectStream(m_InObjectStream[number]);
        if (!objects)
            return std::nullopt;
        for (size_t k = 0; k < objects->objects.size(); ++k) {
            if (objects->objects[k].first != number)
                continue;
            const size_t begin = objects->objects[k].second;
            const size_t end =
                k + 1 < objects->objects.size() ? objects->objects[k + 1].second : objects->data.size();
            if (end < begin)
                return std::nullopt;
            return "\n" + objects->data.substr(begin, end - begin);
        }
        return std::nullopt;
    }
    if (number <= 0 || static_cast<size_t>(number) >= m_Offsets.size() || m_Offsets[number] < 0 ||
        m_Offsets[number] >= m_Length)
        return std::nullopt;
    int64_t offset = m_Offsets[number];
    std::string text;
    int64_t length = std::min<int64_t>(beforeStream ? 1024 : 4096, m_Length - offset);
    int64_t objectNumber = 0;
    std::optional<size_t> body;
    while (true) {
        if (!ReadAt(m_FD, offset, length, text))
            return std::nullopt;
        body = ObjectBody(text, &objectNumber);
        if (!body || objectNumber != number)
            return std::nullopt;
        const XPDFToken end = BodyEnd(text, *body);
        if (end.kind == XPDFToken::kRegular) {
            stream = end.Text(text) == "stream";
            // The whole of a stream object is not read here.
            if (stream && !beforeStream)
                return std::nullopt;
            text.resize(end.begin);
            break;
        }
        if (offset + length >= m_Length || length >= kMaxReadLength)
            return std::nullopt;
        length = std::min(length * 2, m_Length - offset);
    }
    return text.substr(*body);
}

int32_t XPDFIncrementalUpdate::AddObject(std::string body) {
    int32_t number = m_Size++;
    m_Objects.emplace_back(number, std::move(body));
    return number;
}

void XPDFIncrementalUpdate::ReplaceObject(int32_t number, std::string body) {
    m_Objects.emplace_back(number, std::move(body));
}

std::string XPDFIncrementalUpdate::TrailerEntries() const {
    std::string entries = "/Size " + std::to_string(m_Size) + "\n   /Root " + m_RootReference + "\n";
    if (m_Info > 0)
        entries += "   /Info " + std::to_string(m_Info) + " 0 R\n";
    return entries + "   /Prev " + std::to_string(m_PreviousTable) + "\n";
}

std::string
XPDFIncrementalUpdate::ClassicSection(const std::vector<std::pair<int32_t, int64_t>> &offsets) const {
    std::string out = "xref\n0 1\n0000000000 65535 f \n";
    for (size_t run = 0; run < offsets.size();) {
        size_t end = run + 1;
        while (end < offsets.size() && offsets[end].first == offsets[end - 1].first + 1)
            ++end;
        out += std::to_string(offsets[run].first) + " " + std::to_string(end - run) + "\n";
        for (size_t k = run; k < end; ++k)
            out += Offset10(offsets[k].second) + " 00000 n \n";
        run = end;
    }
    return out + "trailer\n<< " + TrailerEntries() + ">>\n";
}

std::string XPDFIncrementalUpdate::XRefStreamSection(int64_t offset,
                                                     std::vector<std::pair<int32_t, int64_t>> offsets) {
    // The section is an object of its own, listed in itself; entries are type 1, an 8-byte offset and a
    // 2-byte generation.
    const int32_t number = m_Size++;
    offsets.emplace_back(number, offset);
    std::string index;
    std::string entries;
    for (size_t run = 0; run < offsets.size();) {
        size_t end = run + 1;
        while (end < offsets.size() && offsets[end].first == offsets[end - 1].first + 1)
            ++end;
        index += std::to_string(offsets[run].first) + " " + std::to_string(end - run) + " ";
        for (size_t k = run; k < end; ++k) {
            entries += '\1';
            for (int shift = 56; shift >= 0; shift -= 8)
                entries += static_cast<char>((static_cast<uint64_t>(offsets[k].second) >> shift) & 0xff);
            entries.append(2, '\0');
        }
        run = end;
    }
    index.pop_back();
    std::string compressed;
    XDeflater(XPDFCompressingWriter::kLevel).Compress(entries, compressed);
    return std::to_string(number) + " 0 obj\n<< /Type /XRef\n   " + TrailerEntries() +
           "   /W [1 8 2]\n   /Index [" + index + "]\n   /Filter /FlateDecode\n   /Length " +
           std::to_string(compressed.size()) + "\n>>\nstream\n" + compressed + "\nendstream\nendobj\n";
}

bool XPDFIncrementalUpdate::Write() {
    if (m_FD < 0)
        return false;
    std::string out;
    std::vector<std::pair<int32_t, int64_t>> offsets;
    for (const auto &[number, body] : m_Objects) {
        offsets.emplace_back(number, m_Length + static_cast<int64_t>(out.size()));
        out += std::to_string(number) + " 0 obj\n";
        out += body;
        out += "\nendobj\n";
    }
    const int64_t table = m_Length + static_cast<int64_t>(out.size());
    std::sort(offsets.begin(), offsets.end());
    try {
        out += m_XRefStream ? XRefStreamSection(table, offsets) : ClassicSection(offsets);
    } catch (const XException &) {
        return false;
    }
    out += "startxref\n" + std::to_string(table) + "\n%%EOF\n";

    if (WriteToDescriptorAt(m_FD, out.data(), out.size(), m_Length))
        return true;
    const int error = errno;
    // A partial update is cut off again, so the file stays as it was before.
    [[maybe_unused]] int cut = ftruncate(m_FD, static_cast<off_t>(m_Length));
    errno = error;
    return false;
}
