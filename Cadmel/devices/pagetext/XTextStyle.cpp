#include "pagetext/XTextStyle.h"

#include "font/XFont.h"
#include "pagetext/XTextFormat.h"

#include <cstdio>
#include <cstring>

namespace {

// The family as the body of a CSS string: quotes, backslashes, angle brackets and control characters
// become hexadecimal escapes, so that no name can end the string or the style sheet.
std::string EscapeCSSString(const std::string &text) {
    std::string out;
    for (const char ch : text) {
        const auto byte = static_cast<unsigned char>(ch);
        if (byte < 32 || byte == 127 || ch == '"' || ch == '\\' || ch == '<' || ch == '>') {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\%x ", byte);
            out += escape;
        } else {
            out += ch;
        }
    }
    return out;
}

} // namespace

std::string XTextStyle::FontFamily() const {
    if (!font)
        return {};
    const char *name = font->Name();
    const char *plus = std::strchr(name, '+');
    return plus ? std::string(plus + 1) : std::string(name);
}

bool XTextStyle::PrintSpanStart(XOutputStream &stream) const {
    std::string text = "<span class=\"s" + std::to_string(id) + "\">";
    for (int32_t level = script; level > 0; --level)
        text += "<sup>";
    for (int32_t level = script; level < 0; ++level)
        text += "<sub>";
    return XTextWrite(stream, text);
}

bool XTextStyle::PrintSpanEnd(XOutputStream &stream) const {
    std::string text;
    for (int32_t level = script; level > 0; --level)
        text += "</sup>";
    for (int32_t level = script; level < 0; ++level)
        text += "</sub>";
    text += "</span>";
    return XTextWrite(stream, text);
}

bool XTextStyle::PrintCSSRule(XOutputStream &stream) const {
    std::string text =
        "span.s" + std::to_string(id) + "{font-family:\"" + EscapeCSSString(FontFamily()) + "\";font-size:";
    XTextAppendGeneral(text, size);
    text += "pt;";
    const FT_Face face = font ? font->Face() : nullptr;
    const char *name = font ? font->Name() : "";
    if ((face && (face->style_flags & FT_STYLE_FLAG_ITALIC)) || std::strstr(name, "Italic") ||
        std::strstr(name, "Oblique"))
        text += "font-style:italic;";
    if ((face && (face->style_flags & FT_STYLE_FLAG_BOLD)) || std::strstr(name, "Bold"))
        text += "font-weight:bold;";
    text += "}\n";
    return XTextWrite(stream, text);
}
