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

// The file's bytes when it is a regular file within the budget.
bool ReadDocumentBytes(const fs::path &url, QByteArray &bytes) {
    std::error_code error;
    if (!fs::is_regular_file(url, error))
        return false;
    const uintmax_t size = fs::file_size(url, error);
    if (error || size > kTextDocumentByteBudget)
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

bool LoadHTML(QTextDocument &document, const fs::path &url) {
    QByteArray bytes;
    if (!ReadDocumentBytes(url, bytes))
        return false;
    document.setBaseUrl(FolderURL(url));
    document.setHtml(
        DecodeText(bytes, QStringConverter::encodingForHtml(bytes).value_or(QStringConverter::Utf8)));
    return true;
}

} // namespace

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

bool LoadTextDocument(QTextDocument &document, const fs::path &url, OfficeConversion &office) {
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
