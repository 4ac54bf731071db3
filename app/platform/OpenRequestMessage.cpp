#include "platform/OpenRequestMessage.h"

#include <QFile>
#include <QtEndian>

std::optional<QByteArray> EncodeOpenRequest(const QStringList &paths) {
    QByteArray payload;
    for (const QString &path : paths) {
        const QByteArray name = QFile::encodeName(path);
        if (!name.startsWith('/') || name.contains('\0'))
            return std::nullopt;
        if (!payload.isEmpty())
            payload.append('\0');
        payload.append(name);
        if (uint64_t(payload.size()) > kMaxOpenRequestBytes)
            return std::nullopt;
    }
    QByteArray message(kOpenRequestHeaderBytes, '\0');
    qToBigEndian(uint32_t(payload.size()), message.data());
    return message + payload;
}

std::optional<uint32_t> OpenRequestLength(const QByteArray &header) {
    if (header.size() < kOpenRequestHeaderBytes)
        return std::nullopt;
    const uint32_t length = qFromBigEndian<uint32_t>(header.constData());
    if (length > kMaxOpenRequestBytes)
        return std::nullopt;
    return length;
}

std::optional<QStringList> DecodeOpenRequest(const QByteArray &payload) {
    QStringList paths;
    if (payload.isEmpty())
        return paths;
    for (const QByteArray &name : payload.split('\0')) {
        if (!name.startsWith('/'))
            return std::nullopt;
        paths.push_back(QFile::decodeName(name));
    }
    return paths;
}
