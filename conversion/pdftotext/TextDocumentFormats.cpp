/*
 * Encodes UTF-8 text as the bytes of UTF-16, RTF, DOCX and ODT documents. ForEachRune decodes the
 * input into code points. The UTF-16 and RTF encoders share AppendUTF16Units. DOCX and ODT turn
 * lines into paragraphs through XMLParagraphs and pack their XML parts into a ZIP archive built by
 * ZipWriter.
 */
#include "pdftotext/TextDocumentFormats.h"

#include "stream/ZipWriter.h"
#include "text/UTF8.h"

#include <cstdint>
#include <cstdio>

namespace {

// The UTF-16 code units of a code point; U+FFFD for values beyond Unicode.
void AppendUTF16Units(int rune, const auto &unit) {
    // Example: U+1F600 minus 0x10000 is 0xF600; its top ten bits, 0x3D, give 0xD83D and its low
    // ten bits, 0x200, give 0xDE00.
    if (rune >= 0x10000 && rune < 0x110000) {
        unit(0xD800 + ((rune - 0x10000) >> 10));
        unit(0xDC00 + ((rune - 0x10000) & 0x3FF));
    } else {
        unit(rune < 0x110000 ? rune : 0xFFFD);
    }
}

// Characters XML 1.0 cannot hold are left out; markup characters are escaped.
void AppendXMLText(std::string &out, int rune) {
    // Four bytes hold any UTF-8 sequence, and only code points below 0x110000 reach the append.
    char bytes[4];
    switch (rune) {
    case '&':
        out += "&amp;";
        return;
    case '<':
        out += "&lt;";
        return;
    case '>':
        out += "&gt;";
        return;
    default:
        // Drops control characters other than tab, surrogate code points, U+FFFE, U+FFFF and
        // anything beyond Unicode.
        if ((rune < 0x20 && rune != '\t') || (rune >= 0xD800 && rune < 0xE000) || rune == 0xFFFE ||
            rune == 0xFFFF || rune >= 0x110000)
            return;
        out.append(bytes, static_cast<size_t>(RuneToUTF8(bytes, rune)));
    }
}

// The lines of `text` as paragraphs: `open` and `close` around each line, `tab` for a tab.
std::string XMLParagraphs(std::string_view text, std::string_view open, std::string_view close,
                          std::string_view tab) {
    std::string out(open);
    ForEachRune(text, [&](int rune) {
        // A line feed or form feed closes one paragraph and opens the next: "a\nb" becomes open a
        // close open b close. An empty text still gives one empty paragraph, and a trailing line
        // end gives an empty last paragraph.
        if (rune == '\n' || rune == '\f') {
            out += close;
            out += open;
        } else if (rune == '\t') {
            out += tab;
        } else if (rune != '\r') {
            AppendXMLText(out, rune);
        }
    });
    out += close;
    return out;
}

std::string ArchiveBytes(const ZipWriter &writer) {
    // Builds the archive and copies its bytes into a string.
    const ZipArchive archive = writer.Build();
    return std::string(archive.bytes.begin(), archive.bytes.end());
}

} // namespace

std::string UTF16DocumentBytes(std::string_view text) {
    // Byte-order mark FF FE, then each code unit with its low byte first: "A" gives FF FE 41 00.
    std::string out("\xFF\xFE", 2);
    const auto unit = [&out](int value) {
        out.push_back(static_cast<char>(value & 0xFF));
        out.push_back(static_cast<char>((value >> 8) & 0xFF));
    };
    ForEachRune(text, [&](int rune) { AppendUTF16Units(rune, unit); });
    return out;
}

// Everything outside ASCII as \u escapes without fallback characters.
std::string RTFDocumentBytes(std::string_view text) {
    std::string out = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Helvetica;}}\n"
                      "\\pard\\uc0\\f0\\fs24 ";
    const auto escaped = [&out](int unit) {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "\\u%d ", static_cast<int16_t>(unit));
        out += buffer;
    };
    ForEachRune(text, [&](int rune) {
        if (rune == '\\' || rune == '{' || rune == '}') {
            out.push_back('\\');
            out.push_back(static_cast<char>(rune));
        } else if (rune == '\n') {
            out += "\\par\n";
        } else if (rune == '\r') {
        } else if (rune == '\t') {
            out += "\\tab ";
        } else if (rune == '\f') {
            out += "\\page\n";
        } else if (rune >= 0x20 && rune < 0x7F) {
            out.push_back(static_cast<char>(rune));
        } else if (rune >= 0x80) {
            // Characters beyond U+FFFF become two escapes, one for each surrogate.
            AppendUTF16Units(rune, escaped);
        }
    });
    out += "}\n";
    return out;
}

std::string DOCXDocumentBytes(std::string_view text) {
    ZipWriter writer;
    // The package holds its content types, a relationship from the package to word/document.xml,
    // and the document itself; the part names must match these references.
    writer.Add(
        "[Content_Types].xml",
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" "
        "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/word/document.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
        "</Types>");
    writer.Add("_rels/.rels",
               "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
               "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
               "<Relationship Id=\"rId1\" "
               "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
               "Target=\"word/document.xml\"/></Relationships>");
    // Each line becomes a w:p with one run. xml:space="preserve" keeps leading and trailing
    // spaces. A tab closes the text element, adds w:tab and reopens the text within the same run.
    writer.Add(
        "word/document.xml",
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>" +
            XMLParagraphs(text, "<w:p><w:r><w:t xml:space=\"preserve\">", "</w:t></w:r></w:p>",
                          "</w:t><w:tab/><w:t xml:space=\"preserve\">") +
            "</w:body></w:document>");
    return ArchiveBytes(writer);
}

std::string ODTDocumentBytes(std::string_view text) {
    ZipWriter writer;
    // The media type comes first and uncompressed, so that the file can be recognised by its start.
    writer.Add("mimetype", "application/vnd.oasis.opendocument.text", ZipMethod::Stored);
    // The manifest lists the package root with its media type and the two XML parts added below.
    writer.Add("META-INF/manifest.xml",
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" "
               "manifest:version=\"1.2\">"
               "<manifest:file-entry manifest:full-path=\"/\" manifest:version=\"1.2\" "
               "manifest:media-type=\"application/vnd.oasis.opendocument.text\"/>"
               "<manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/>"
               "<manifest:file-entry manifest:full-path=\"styles.xml\" manifest:media-type=\"text/xml\"/>"
               "</manifest:manifest>");
    writer.Add("styles.xml",
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<office:document-styles xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
               "office:version=\"1.2\"><office:styles/></office:document-styles>");
    // Lines become text:p paragraphs and tabs become text:tab elements.
    writer.Add("content.xml",
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
               "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" office:version=\"1.2\">"
               "<office:body><office:text>" +
                   XMLParagraphs(text, "<text:p>", "</text:p>", "<text:tab/>") +
                   "</office:text></office:body></office:document-content>");
    return ArchiveBytes(writer);
}
