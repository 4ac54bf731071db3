#include "platform/PathText.h"

#include <QByteArray>
#include <QFile>

#include <system_error>

namespace {

const QByteArray kFileScheme = QByteArrayLiteral("file://");
// Kept as they are in a percent-encoded path: the separator; letters, digits and "-._~" always are.
const QByteArray kKeptInPath = QByteArrayLiteral("/");

QByteArray BytesOf(const std::filesystem::path &path) {
    return QByteArray::fromStdString(path.native());
}

std::filesystem::path PathOfBytes(const QByteArray &bytes) {
    return bytes.toStdString();
}

// True when an XML text cannot hold the text as it is: a control character other than a tab or a line feed
// (a carriage return too, which a reader turns into a line feed) or one of the two code points XML excludes.
bool HasCharacterXMLRefuses(const QString &text) {
    for (const QChar character : text) {
        const char16_t code = character.unicode();
        if ((code < 0x20 && code != u'\t' && code != u'\n') || code == 0xFFFE || code == 0xFFFF)
            return true;
    }
    return false;
}

} // namespace

QString PathText(const std::filesystem::path &path) {
    return QFile::decodeName(BytesOf(path));
}

std::filesystem::path PathOfText(const QString &text) {
    return QFile::encodeName(text).toStdString();
}

std::vector<std::filesystem::path> PathsOfTexts(const QStringList &texts) {
    std::vector<std::filesystem::path> paths;
    paths.reserve(size_t(texts.size()));
    for (const QString &text : texts)
        paths.push_back(PathOfText(text));
    return paths;
}

QString PathStoreText(const std::filesystem::path &path) {
    const QByteArray bytes = BytesOf(path);
    const QString text = QString::fromUtf8(bytes);
    if (text.toUtf8() == bytes && !bytes.startsWith(kFileScheme) && !HasCharacterXMLRefuses(text))
        return text;
    return QString::fromLatin1(kFileScheme + bytes.toPercentEncoding(kKeptInPath));
}

std::filesystem::path PathOfStoreText(const QString &text) {
    const QByteArray bytes = text.toUtf8();
    if (!bytes.startsWith(kFileScheme))
        return PathOfBytes(bytes);
    return PathOfBytes(QByteArray::fromPercentEncoding(bytes.mid(kFileScheme.size())));
}

QUrl LocalFileURL(const std::filesystem::path &path) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return QUrl::fromEncoded(kFileScheme + BytesOf(error ? path : absolute).toPercentEncoding(kKeptInPath),
                             QUrl::StrictMode);
}

std::filesystem::path PathOfLocalURL(const QUrl &url) {
    if (!url.isLocalFile())
        return {};
    // A file on another host is named as the desktop names it.
    if (!url.host().isEmpty())
        return PathOfText(url.toLocalFile());
    return PathOfBytes(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
}
