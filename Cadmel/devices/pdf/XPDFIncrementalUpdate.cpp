#include "pdf/XPDFIncrementalUpdate.h"

#include "DescriptorTransfer.h"
#include "pdf/XPDFObjectText.h"

#include <algorithm>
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

// Position of the keyword "stream" that starts an object's data (after the dictionary, not the end of
// "endstream"), or npos.
size_t StreamKeyword(std::string_view text) {
    for (size_t at = text.find("stream"); at != std::string_view::npos; at = text.find("stream", at + 6)) {
        const char before = at > 0 ? text[at - 1] : ' ';
        if (before == '>' || before == ' ' || before == '\n' || before == '\r')
            return at;
    }
    return std::string_view::npos;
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
    size_t keyword = tail.rfind("startxref");
    if (keyword == std::string::npos)
        return false;
    size_t i = keyword + 9;
    std::optional<int64_t> table = NextInteger(tail, i);
    if (!table || *table >= m_Length || m_Length - *table > kMaxReadLength)
        return false;
    m_PreviousTable = *table;

    std::string section;
    if (!ReadAt(fd, m_PreviousTable, m_Length - m_PreviousTable, section))
        return false;
    std::string_view text = section;
    if (text.substr(0, 4) != "xref")
        return false;
    i = 4;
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
    std::string_view trailer = text.substr(i + 7);
    size_t open = trailer.find("<<");
    if (open == std::string_view::npos)
        return false;
    trailer.remove_prefix(open);
    size_t close = trailer.rfind(">>");
    if (close == std::string_view::npos)
        return false;
    trailer = trailer.substr(0, close + 2);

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
    if (number <= 0 || static_cast<size_t>(number) >= m_Offsets.size() || m_Offsets[number] < 0 ||
        m_Offsets[number] >= m_Length)
        return std::nullopt;
    int64_t offset = m_Offsets[number];
    std::string text;
    int64_t length = std::min<int64_t>(beforeStream ? 1024 : 4096, m_Length - offset);
    while (true) {
        if (!ReadAt(m_FD, offset, length, text))
            return std::nullopt;
        size_t end = text.find("endobj");
        if (beforeStream) {
            const size_t data = StreamKeyword(text);
            if (data < end) {
                end = data;
                stream = true;
            }
        }
        if (end != std::string::npos) {
            text.resize(end);
            break;
        }
        if (offset + length >= m_Length || length >= kMaxReadLength)
            return std::nullopt;
        length = std::min(length * 2, m_Length - offset);
    }
    std::string_view view = text;
    size_t i = 0;
    std::optional<int64_t> objectNumber = NextInteger(view, i);
    std::optional<int64_t> generation = NextInteger(view, i);
    while (i < view.size() && view[i] == ' ')
        ++i;
    if (objectNumber != number || !generation || view.substr(i, 3) != "obj")
        return std::nullopt;
    return std::string(view.substr(i + 3));
}

int32_t XPDFIncrementalUpdate::AddObject(std::string body) {
    int32_t number = m_Size++;
    m_Objects.emplace_back(number, std::move(body));
    return number;
}

void XPDFIncrementalUpdate::ReplaceObject(int32_t number, std::string body) {
    m_Objects.emplace_back(number, std::move(body));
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
    int64_t table = m_Length + static_cast<int64_t>(out.size());
    std::sort(offsets.begin(), offsets.end());
    out += "xref\n0 1\n0000000000 65535 f \n";
    for (size_t run = 0; run < offsets.size();) {
        size_t end = run + 1;
        while (end < offsets.size() && offsets[end].first == offsets[end - 1].first + 1)
            ++end;
        out += std::to_string(offsets[run].first) + " " + std::to_string(end - run) + "\n";
        for (size_t k = run; k < end; ++k)
            out += Offset10(offsets[k].second) + " 00000 n \n";
        run = end;
    }
    out += "trailer\n<< /Size " + std::to_string(m_Size) + "\n   /Root " + m_RootReference + "\n";
    if (m_Info > 0)
        out += "   /Info " + std::to_string(m_Info) + " 0 R\n";
    out += "   /Prev " + std::to_string(m_PreviousTable) + "\n>>\nstartxref\n" + std::to_string(table) +
           "\n%%EOF\n";

    if (WriteToDescriptorAt(m_FD, out.data(), out.size(), m_Length))
        return true;
    // A partial update is cut off again, so the file stays as it was before.
    [[maybe_unused]] int cut = ftruncate(m_FD, static_cast<off_t>(m_Length));
    return false;
}
