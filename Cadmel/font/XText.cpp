#include "font/XText.h"

#include "XException.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <limits>
#include <new>
#include <string>

namespace {

// Capacity of the first block; each later block holds twice as many items.
constexpr int64_t kFirstCapacity = 50;

std::unique_ptr<XTextItem[]> AllocateItems(int64_t count) {
    std::unique_ptr<XTextItem[]> items(new (std::nothrow) XTextItem[count]);
    if (!items)
        XThrow(kAllocationFailed);
    return items;
}

template <typename T, typename... Format> void AppendNumber(std::string &out, T value, Format... format) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, format...);
    out.append(buffer, result.ptr);
}

// Characters written as themselves: printable ASCII that needs no escaping inside an XML attribute.
bool IsPlainCharacter(int32_t unicode) {
    return unicode >= 32 && unicode <= 126 && unicode != '"' && unicode != '&' && unicode != '\'' &&
           unicode != '<' && unicode != '>';
}

} // namespace

XText::XText(XFont *font, const XMatrix &textMatrix, const XMatrix &orientationMatrix, double fontSize,
             bool sideways)
    : m_Font(font), m_TextMatrix(textMatrix), m_OrientationMatrix(orientationMatrix), m_FontSize(fontSize),
      m_Sideways(sideways ? 1 : 0) {}

XText::XText(const XText &run)
    : m_Font(run.m_Font), m_TextMatrix(run.m_TextMatrix), m_OrientationMatrix(run.m_OrientationMatrix),
      m_FontSize(run.m_FontSize), m_Sideways(run.m_Sideways), m_RightToLeft(run.m_RightToLeft),
      m_Count(run.m_Count), m_Capacity(run.m_Count) {
    if (m_Count > 0) {
        m_Items = AllocateItems(m_Count);
        std::copy(run.m_Items.get(), run.m_Items.get() + m_Count, m_Items.get());
    }
}

void XText::AddGlyph(int32_t glyph, int32_t unicode, double x, double y) {
    if (int64_t(m_Count) + 1 >= m_Capacity) {
        constexpr int64_t kLimit = std::numeric_limits<int32_t>::max();
        if (m_Capacity >= kLimit)
            XThrow(kAllocationFailed);
        const int64_t capacity = m_Capacity == 0 ? kFirstCapacity : std::min(int64_t(m_Capacity) * 2, kLimit);
        auto items = AllocateItems(capacity);
        std::copy(m_Items.get(), m_Items.get() + m_Count, items.get());
        m_Items = std::move(items);
        m_Capacity = static_cast<int32_t>(capacity);
    }
    m_Items[m_Count++] = XTextItem{x, y, glyph, unicode};
}

XRect XText::GetBounds(const XText &run, const XMatrix &ctm, GlyphBoundsFunction glyphBounds) {
    if (run.m_Count == 0)
        return XRect::Empty();
    XRect bounds;
    for (int32_t i = 0; i < run.m_Count; ++i) {
        const XTextItem &item = run.m_Items[i];
        if (i > 0 && item.glyph < 0)
            continue;
        XMatrix glyphMatrix = run.m_TextMatrix;
        glyphMatrix.e = item.x;
        glyphMatrix.f = item.y;
        const XRect box = glyphBounds(run.m_Font, item.glyph, XMatrix::Concat(glyphMatrix, ctm));
        if (i == 0) {
            bounds = box;
        } else {
            bounds = {std::min(bounds.x1, box.x1), std::min(bounds.y1, box.y1), std::max(bounds.x2, box.x2),
                      std::max(bounds.y2, box.y2)};
        }
    }
    return XRect::Adjust(bounds, -1, -1, 1, 1);
}

void XText::Print(const XText &run, int indent) {
    for (int32_t i = 0; i < run.m_Count; ++i) {
        const XTextItem &item = run.m_Items[i];
        std::string line(std::max(indent, 0), ' ');
        line += "<g ucs=\"";
        if (IsPlainCharacter(item.unicode)) {
            line += static_cast<char>(item.unicode);
        } else {
            char hex[16];
            const auto result = std::to_chars(hex, hex + sizeof hex, static_cast<uint32_t>(item.unicode), 16);
            std::string digits(hex, result.ptr);
            std::transform(digits.begin(), digits.end(), digits.begin(), [](char c) {
                return c >= 'a' && c <= 'f' ? static_cast<char>(c - 'a' + 'A') : c;
            });
            line += "U+";
            line.append(digits.size() < 4 ? 4 - digits.size() : 0, '0');
            line += digits;
        }
        line += "\" gid=\"";
        AppendNumber(line, item.glyph);
        line += "\" x=\"";
        AppendNumber(line, item.x, std::chars_format::general, 6);
        line += "\" y=\"";
        AppendNumber(line, item.y, std::chars_format::general, 6);
        line += "\" />\n";
        std::fwrite(line.data(), 1, line.size(), stdout);
    }
}
