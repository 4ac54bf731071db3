#include "TextDocumentLoading.h"

#include "process/OfficeConversion.h"

#include <QByteArray>
#include <QStringDecoder>
#include <QUrl>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

namespace fs = std::filesystem;

namespace {

struct KindOfExtension {
    std::string_view extension;
    TextDocumentKind kind;
};

constexpr KindOfExtension kKinds[] = {
    {"html", TextDocumentKind::HTML},         {"htm", TextDocumentKind::HTML},
    {"xhtml", TextDocumentKind::HTML},        {"md", TextDocumentKind::Markdown},
    {"markdown", TextDocumentKind::Markdown}, {"rtf", TextDocumentKind::Office},
    {"rtfd", TextDocumentKind::Office},       {"doc", TextDocumentKind::Office},
    {"dot", TextDocumentKind::Office},        {"docx", TextDocumentKind::Office},
    {"docm", TextDocumentKind::Office},       {"dotx", TextDocumentKind::Office},
    {"dotm", TextDocumentKind::Office},       {"odt", TextDocumentKind::Office},
    {"ott", TextDocumentKind::Office},        {"fodt", TextDocumentKind::Office},
    {"sxw", TextDocumentKind::Office},        {"stw", TextDocumentKind::Office},
    {"wpd", TextDocumentKind::Office},        {"wps", TextDocumentKind::Office},
};

// True for a regular file within the budget.
bool IsReadableFile(const fs::path &url) {
    std::error_code error;
    if (!fs::is_regular_file(url, error))
        return false;
    const uintmax_t size = fs::file_size(url, error);
    return !error && size <= kTextDocumentByteBudget;
}

// The file's bytes when it is a regular file within the budget.
bool ReadDocumentBytes(const fs::path &url, QByteArray &bytes) {
    std::error_code error;
    if (!IsReadableFile(url))
        return false;
    const uintmax_t size = fs::file_size(url, error);
    if (error)
        return false;
    std::ifstream stream(url, std::ios::binary);
    bytes.resize(static_cast<qsizetype>(size));
    stream.read(bytes.data(), static_cast<std::streamsize>(size));
    return static_cast<bool>(stream) && stream.gcount() == static_cast<std::streamsize>(size);
}

// Text in the encoding its byte-order mark names, else UTF-8.
QString DecodeText(const QByteArray &bytes, QStringConverter::Encoding fallback) {
    const std::optional<QStringConverter::Encoding> encoding = QStringConverter::encodingForData(bytes);
    QStringDecoder decoder(encoding.value_or(fallback));
    return decoder.decode(bytes);
}

QUrl FolderURL(const fs::path &file) {
    return QUrl::fromLocalFile(QString::fromStdString(file.parent_path().string()) + "/");
}

// Elements without an end tag, and elements whose end tag may be left out (the next one closes them): no
// level is counted for either.
constexpr std::string_view kLevelessElements[] = {
    "area", "base",  "br",     "col",    "embed",    "hr",    "img",   "input", "link",
    "meta", "param", "source", "track",  "wbr",      "p",     "li",    "dt",    "dd",
    "tr",   "td",    "th",     "option", "optgroup", "thead", "tbody", "tfoot", "colgroup"};
// Elements whose content is text up to their end tag.
constexpr std::string_view kRawTextElements[] = {"script", "style", "textarea", "title"};

template <size_t N> bool IsOneOf(const std::string_view (&names)[N], std::string_view name) {
    return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

// Where the end tag of `name` (lower case; the tag in any case) starts from `at` on; the end of the text
// without one.
size_t FindEndTag(std::string_view text, size_t at, std::string_view name) {
    while ((at = text.find("</", at)) != std::string_view::npos) {
        const std::string_view candidate = text.substr(at + 2, name.size());
        if (std::equal(candidate.begin(), candidate.end(), name.begin(), name.end(),
                       [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; }))
            return at;
        at += 2;
    }
    return text.size();
}

// The deepest nesting of elements in the HTML, start tags counting up and end tags down; comments,
// declarations and self-closed or leveless elements count nothing. Stops counting past `limit`.
int HTMLNestingDepth(const QByteArray &html, int limit) {
    const std::string_view text(html.constData(), static_cast<size_t>(html.size()));
    int depth = 0;
    int deepest = 0;
    size_t at = 0;
    while ((at = text.find('<', at)) != std::string_view::npos && deepest <= limit) {
        if (text.substr(at, 4) == "<!--") {
            const size_t end = text.find("-->", at + 4);
            at = end == std::string_view::npos ? text.size() : end + 3;
            continue;
        }
        const size_t close = text.find('>', at);
        if (close == std::string_view::npos)
            break;
        const std::string_view tag = text.substr(at + 1, close - at - 1);
        at = close + 1;
        const bool endTag = !tag.empty() && tag.front() == '/';
        size_t nameStart = endTag ? 1 : 0;
        size_t nameEnd = nameStart;
        while (nameEnd < tag.size() && std::isalnum(static_cast<unsigned char>(tag[nameEnd])))
            ++nameEnd;
        std::string name(tag.substr(nameStart, nameEnd - nameStart));
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (name.empty() || IsOneOf(kLevelessElements, name) || (!endTag && tag.back() == '/'))
            continue;
        if (endTag) {
            depth = std::max(depth - 1, 0);
            continue;
        }
        deepest = std::max(deepest, ++depth);
        if (IsOneOf(kRawTextElements, name))
            at = FindEndTag(text, at, name);
    }
    return deepest;
}

bool LoadHTML(QTextDocument &document, const fs::path &url) {
    QByteArray bytes;
    if (!ReadDocumentBytes(url, bytes) ||
        HTMLNestingDepth(bytes, kTextDocumentMaxNesting) > kTextDocumentMaxNesting)
        return false;
    document.setBaseUrl(FolderURL(url));
    document.setHtml(
        DecodeText(bytes, QStringConverter::encodingForHtml(bytes).value_or(QStringConverter::Utf8)));
    return true;
}

} // namespace

bool IsLargerThanTextBudget(const fs::path &url) {
    std::error_code error;
    return fs::is_regular_file(url, error) && fs::file_size(url, error) > kTextDocumentByteBudget && !error;
}

TextDocumentKind TextDocumentKindOfURL(const fs::path &url) {
    std::string extension = url.extension().string();
    if (!extension.empty())
        extension.erase(0, 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const KindOfExtension &entry : kKinds)
        if (entry.extension == extension)
            return entry.kind;
    return TextDocumentKind::Plain;
}

QVariant LocalTextDocument::loadResource(int type, const QUrl &name) {
    const QUrl url = name.isRelative() ? baseUrl().resolved(name) : name;
    if (url.isLocalFile() && !IsReadableFile(fs::path(url.toLocalFile().toStdString())))
        return {};
    return QTextDocument::loadResource(type, name);
}

bool LoadTextDocument(LocalTextDocument &document, const fs::path &url, OfficeConversion &office) {
    QByteArray bytes;
    switch (TextDocumentKindOfURL(url)) {
    case TextDocumentKind::Plain:
        if (!ReadDocumentBytes(url, bytes))
            return false;
        document.setPlainText(DecodeText(bytes, QStringConverter::Utf8));
        return true;
    case TextDocumentKind::Markdown:
        if (!ReadDocumentBytes(url, bytes))
            return false;
        document.setBaseUrl(FolderURL(url));
        document.setMarkdown(DecodeText(bytes, QStringConverter::Utf8));
        return true;
    case TextDocumentKind::HTML:
        return LoadHTML(document, url);
    case TextDocumentKind::Office: {
        std::error_code error;
        // An RTFD document is a folder whose text is TXT.rtf.
        const fs::path source = fs::is_directory(url, error) ? url / "TXT.rtf" : url;
        return office.Convert(source, "html") == OfficeStatus::Converted &&
               LoadHTML(document, office.OutputPath());
    }
    }
    return false;
}
