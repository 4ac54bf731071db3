#include "resource/XPropertyListParser.h"

#include "resource/XLibplistCalls.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>
#include <vector>

namespace {

// The "plist" element around the containers.
constexpr size_t kMaximumElementDepth = kXPropertyListMaximumDepth + 1;

constexpr std::string_view kBinaryMagic = "bplist00";
constexpr size_t kTrailerSize = 32;

// The end of markup whose body starts at `at`: the '>' of a tag or declaration, of "?>" for an instruction.
// A quoted value holding '<' or '>', a '<' outside quotes, and a declaration with an internal subset are
// refused (npos), so that every reader, whether it skips quotes or not, ends the markup at the same place.
size_t MarkupEnd(std::string_view text, size_t at, bool instruction, bool declaration) {
    char quote = 0;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (quote) {
            if (c == quote)
                quote = 0;
            else if (c == '<' || c == '>')
                return std::string_view::npos;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '<' || (declaration && c == '[')) {
            return std::string_view::npos;
        } else if (c == '>' && (!instruction || text[at - 1] == '?')) {
            return at;
        }
    }
    return std::string_view::npos;
}

// Comments and character data hold no elements; the end of the one opened at `at`, npos when it has none.
// Instructions and declarations end as markup does.
size_t SkippedEnd(std::string_view text, size_t at) {
    for (const auto &[open, close] : {std::pair<std::string_view, std::string_view>{"<!--", "-->"},
                                      std::pair<std::string_view, std::string_view>{"<![CDATA[", "]]>"}}) {
        if (text.compare(at, open.size(), open) != 0)
            continue;
        const size_t end = text.find(close, at + open.size());
        return end == std::string_view::npos ? end : end + close.size() - 1;
    }
    const bool instruction = text[at + 1] == '?';
    return MarkupEnd(text, at + 2, instruction, !instruction);
}

// Values hold text only; a tag inside one ends the reading.
bool IsValueElement(std::string_view text, size_t nameAt) {
    static constexpr std::string_view kValues[] = {"key",  "string", "integer", "real",
                                                   "date", "data",   "true",    "false"};
    const size_t nameEnd = text.find_first_of(" \t\r\n/>", nameAt);
    const std::string_view name = text.substr(nameAt, nameEnd - nameAt);
    return std::find(std::begin(kValues), std::end(kValues), name) != std::end(kValues);
}

bool XMLWithinBounds(std::string_view text) {
    // libplist asserts on a string or key holding a NUL byte.
    if (text.find('\0') != std::string_view::npos)
        return false;
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos || text[first] != '<')
        return false;
    // Open elements other than values (the "plist" element and containers), and whether a value is open.
    size_t depth = 0, nodes = 0;
    bool inValue = false;
    for (size_t at = text.find('<', first); at != std::string_view::npos; at = text.find('<', at)) {
        if (at + 1 >= text.size())
            return false;
        if (text[at + 1] == '!' || text[at + 1] == '?') {
            const size_t end = SkippedEnd(text, at);
            if (end == std::string_view::npos)
                return false;
            at = end + 1;
            continue;
        }
        const size_t end = MarkupEnd(text, at + 1, false, false);
        if (end == std::string_view::npos)
            return false;
        if (text[at + 1] == '/') {
            if (inValue)
                inValue = false;
            else if (depth-- == 0)
                return false;
        } else {
            if (inValue || ++nodes > kXPropertyListMaximumNodes)
                return false;
            const bool empty = text[end - 1] == '/';
            if (IsValueElement(text, at + 1))
                inValue = !empty;
            else if (!empty && ++depth > kMaximumElementDepth)
                return false;
        }
        at = end + 1;
    }
    return true;
}

uint64_t BigEndian(const unsigned char *bytes, size_t count) {
    uint64_t value = 0;
    for (size_t index = 0; index < count; ++index)
        value = (value << 8) | bytes[index];
    return value;
}

// A binary list: objects found through the offset table, containers followed through their references.
class BinaryList {
public:
    BinaryList(const unsigned char *bytes, size_t size) : m_Bytes(bytes), m_Size(size) {}

    bool WithinBounds() {
        if (m_Size < kBinaryMagic.size() + kTrailerSize)
            return false;
        const unsigned char *trailer = m_Bytes + m_Size - kTrailerSize;
        m_OffsetSize = trailer[6];
        m_ReferenceSize = trailer[7];
        m_Count = BigEndian(trailer + 8, 8);
        const uint64_t top = BigEndian(trailer + 16, 8);
        m_TableOffset = BigEndian(trailer + 24, 8);
        const uint64_t tableEnd = m_Size - kTrailerSize;
        if (m_OffsetSize < 1 || m_OffsetSize > 8 || m_ReferenceSize < 1 || m_ReferenceSize > 8 ||
            m_Count == 0 || m_Count > kXPropertyListMaximumNodes || top >= m_Count ||
            m_TableOffset < kBinaryMagic.size() || m_TableOffset > tableEnd ||
            m_Count > (tableEnd - m_TableOffset) / m_OffsetSize)
            return false;
        m_State.assign(m_Count, State::Unseen);
        m_Height.assign(m_Count, 0);
        m_Nodes.assign(m_Count, 0);
        return Visit(top, 0) && m_Nodes[top] <= kXPropertyListMaximumNodes;
    }

private:
    enum class State : uint8_t { Unseen, Open, Done };

    // Visits object `index` met inside `containers` containers: its height (0 for a value, one more than
    // its tallest child for a container) and its expanded node count, each object once.
    bool Visit(uint64_t index, size_t containers) {
        if (m_State[index] == State::Open)
            return false;
        if (m_State[index] == State::Done)
            return containers + m_Height[index] <= size_t(kXPropertyListMaximumDepth);
        m_State[index] = State::Open;
        const uint64_t offset = BigEndian(m_Bytes + m_TableOffset + index * m_OffsetSize, m_OffsetSize);
        if (offset < kBinaryMagic.size() || offset >= m_TableOffset)
            return false;
        uint32_t height = 0;
        uint64_t nodes = 1;
        const unsigned char marker = m_Bytes[offset];
        const unsigned kind = marker >> 4;
        // Strings (ASCII, UTF-16) holding a NUL character, on which libplist asserts, are refused.
        if (kind == 0x5 || kind == 0x6) {
            uint64_t position = offset + 1;
            uint64_t count = marker & 0x0F;
            if (count == 0x0F && !ReadCount(position, count))
                return false;
            const uint64_t width = kind == 0x6 ? 2 : 1;
            if (count > (m_TableOffset - position) / width)
                return false;
            for (uint64_t unit = 0; unit < count; ++unit)
                if (BigEndian(m_Bytes + position + unit * width, width) == 0)
                    return false;
        }
        // Arrays, ordered and unordered sets, dictionaries (keys and values).
        if (kind >= 0xA && kind <= 0xD) {
            if (containers + 1 > size_t(kXPropertyListMaximumDepth))
                return false;
            uint64_t position = offset + 1;
            uint64_t count = marker & 0x0F;
            if (count == 0x0F && !ReadCount(position, count))
                return false;
            const uint64_t references = kind == 0xD ? count * 2 : count;
            if (count > m_TableOffset || references > (m_TableOffset - position) / m_ReferenceSize)
                return false;
            for (uint64_t reference = 0; reference < references; ++reference) {
                const uint64_t child =
                    BigEndian(m_Bytes + position + reference * m_ReferenceSize, m_ReferenceSize);
                if (child >= m_Count || !Visit(child, containers + 1))
                    return false;
                height = std::max(height, m_Height[child] + 1);
                nodes += m_Nodes[child];
                if (nodes > kXPropertyListMaximumNodes)
                    return false;
            }
            height = std::max<uint32_t>(height, 1);
        }
        m_Height[index] = height;
        m_Nodes[index] = nodes;
        m_State[index] = State::Done;
        return true;
    }

    // A count too large for the marker follows it as an integer object of 1, 2, 4 or 8 bytes.
    bool ReadCount(uint64_t &position, uint64_t &count) const {
        if (position >= m_TableOffset || (m_Bytes[position] >> 4) != 0x1)
            return false;
        const unsigned width = 1u << (m_Bytes[position] & 0x0F);
        if (width > 8 || width > m_TableOffset - position - 1)
            return false;
        count = BigEndian(m_Bytes + position + 1, width);
        position += 1 + width;
        return true;
    }

    const unsigned char *m_Bytes;
    size_t m_Size;
    unsigned m_OffsetSize = 0;
    unsigned m_ReferenceSize = 0;
    uint64_t m_Count = 0;
    uint64_t m_TableOffset = 0;
    std::vector<State> m_State;
    std::vector<uint32_t> m_Height;
    std::vector<uint64_t> m_Nodes;
};

} // namespace

bool XPropertyListWithinBounds(const char *bytes, size_t size) {
    if (!bytes || size == 0 || size > kXPropertyListMaximumBytes)
        return false;
    if (size >= kBinaryMagic.size() && std::memcmp(bytes, kBinaryMagic.data(), kBinaryMagic.size()) == 0)
        return BinaryList(reinterpret_cast<const unsigned char *>(bytes), size).WithinBounds();
    return XMLWithinBounds(std::string_view(bytes, size));
}

XPlistPtr XParsePropertyList(const char *bytes, size_t size) {
    static_assert(kXPropertyListMaximumBytes <= std::numeric_limits<uint32_t>::max());
    if (!XPropertyListWithinBounds(bytes, size))
        return nullptr;
    return XPlistPtr(XPropertyListFromMemory(bytes, static_cast<uint32_t>(size)));
}
