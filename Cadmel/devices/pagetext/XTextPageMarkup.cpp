/*
 * Writes the page as HTML or XML. Each piece is built in a string and handed to XTextWrite, and
 * the first write the stream refuses stops output and returns false. HTML nests a span per style
 * change inside each line's span. XML gives blocks, lines and spans fixed-format boxes, and
 * characters general-format boxes.
 */
#include "output/XOutputStream.h"
#include "pagetext/XTextFormat.h"
#include "pagetext/XTextPage.h"
#include "pagetext/XTextStyle.h"

#include <cstdio>

namespace {

void AppendCharReference(std::string &out, int32_t c) {
    char reference[16];
    // For example, character 233 becomes "&#xe9;".
    std::snprintf(reference, sizeof reference, "&#x%x;", static_cast<unsigned>(c));
    out += reference;
}

// Only &, > and < are escaped by name; characters below 32 and above 127 become references, so a
// tab becomes "&#x9;".
void AppendHTMLChar(std::string &out, int32_t c) {
    if (c == '&')
        out += "&amp;";
    else if (c == '>')
        out += "&gt;";
    else if (c == '<')
        out += "&lt;";
    else if (c < 32 || c > 127)
        AppendCharReference(out, c);
    else
        out += static_cast<char>(c);
}

// Escapes the five markup characters; other characters from 128 on become references when `references`.
void AppendXMLChar(std::string &out, int32_t c, bool references) {
    switch (c) {
    case '"':
        out += "&quot;";
        return;
    case '&':
        out += "&amp;";
        return;
    case '\'':
        out += "&apos;";
        return;
    case '<':
        out += "&lt;";
        return;
    case '>':
        out += "&gt;";
        return;
    default:
        break;
    }
    // Without references, bytes from 128 on are appended unchanged, so the UTF-8 sequences of a
    // font name pass through whole.
    if (c < 32 || (references && c >= 128))
        AppendCharReference(out, c);
    else
        out += static_cast<char>(c);
}

// The font name as an attribute value; its UTF-8 bytes from 128 on are kept.
std::string EscapeAttribute(const std::string &text) {
    std::string out;
    // Each byte is read as unsigned char; as a signed char, a byte from 128 on would be negative
    // and turned into a reference by the check for values below 32.
    for (const char ch : text)
        AppendXMLChar(out, static_cast<unsigned char>(ch), false);
    return out;
}

// `append` chooses the number form: XTextAppendFixed gives "%f" and XTextAppendGeneral gives "%g".
void AppendBox(std::string &out, const XRect &box, void (*append)(std::string &, double)) {
    append(out, box.x1);
    out += ' ';
    append(out, box.y1);
    out += ' ';
    append(out, box.x2);
    out += ' ';
    append(out, box.y2);
}

} // namespace

bool XTextPage::PrintHTML(XOutputStream &stream) const {
    if (!XTextWrite(stream, "<div class=\"page\">\n"))
        return false;
    for (const XTextBlock &block : blocks) {
        if (!XTextWrite(stream, "<div class=\"block\"><p>\n"))
            return false;
        for (const XTextLine &line : block.lines) {
            if (!XTextWrite(stream, "<span>"))
                return false;
            // The style whose span element is open; adjacent spans with the same style share one
            // element.
            const XTextStyle *open = nullptr;
            for (const XTextSpan &span : line.spans) {
                if (span.style != open) {
                    if (open && !open->PrintSpanEnd(stream))
                        return false;
                    open = span.style;
                    if (open && !open->PrintSpanStart(stream))
                        return false;
                }
                std::string text;
                for (const XTextChar &ch : span.chars)
                    AppendHTMLChar(text, ch.unicode);
                if (!XTextWrite(stream, text))
                    return false;
            }
            // The style element is closed at each line's end, so style spans never cross lines.
            if (open && !open->PrintSpanEnd(stream))
                return false;
            if (!XTextWrite(stream, "</span>\n"))
                return false;
        }
        if (!XTextWrite(stream, "</p></div>\n"))
            return false;
    }
    return XTextWrite(stream, "</div>\n");
}

bool XTextPage::PrintXML(XOutputStream &stream) const {
    if (!XTextWrite(stream, "<page>\n"))
        return false;
    for (const XTextBlock &block : blocks) {
        std::string text = "<block bbox=\"";
        AppendBox(text, block.box, XTextAppendFixed);
        text += "\">\n";
        if (!XTextWrite(stream, text))
            return false;
        for (const XTextLine &line : block.lines) {
            text = "<line bbox=\"";
            AppendBox(text, line.box, XTextAppendFixed);
            text += "\">\n";
            if (!XTextWrite(stream, text))
                return false;
            for (const XTextSpan &span : line.spans) {
                text = "<span bbox=\"";
                AppendBox(text, span.box, XTextAppendFixed);
                text += "\" font=\"";
                // A span without a style gets an empty font name and size 0.
                text += EscapeAttribute(span.style ? span.style->FontFamily() : std::string());
                text += "\" size=\"";
                XTextAppendFixed(text, span.style ? span.style->size : 0);
                text += "\">\n";
                // The span's characters are added to the same string, so a whole span element is
                // written at once.
                for (const XTextChar &ch : span.chars) {
                    text += "<char bbox=\"";
                    AppendBox(text, ch.box, XTextAppendGeneral);
                    text += "\" c=\"";
                    AppendXMLChar(text, ch.unicode, true);
                    text += "\"/>\n";
                }
                text += "</span>\n";
                if (!XTextWrite(stream, text))
                    return false;
            }
            if (!XTextWrite(stream, "</line>\n"))
                return false;
        }
        if (!XTextWrite(stream, "</block>\n"))
            return false;
    }
    return XTextWrite(stream, "</page>\n");
}
