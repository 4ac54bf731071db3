#include "platform/PathText.h"

#include <QByteArray>
#include <QFile>

QString PathText(const std::filesystem::path &path) {
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
}

std::filesystem::path PathOfText(const QString &text) {
    return QFile::encodeName(text).toStdString();
}
