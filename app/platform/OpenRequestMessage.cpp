/*
 * Frames an open request as a header followed by a payload. The header holds two big-endian 32-bit
 * counts: the payload length and the number of paths left out. The payload is the absolute paths
 * joined by NUL bytes. The encoder takes paths in order until the next one would pass
 * kMaxOpenRequestBytes. The receiver checks the length with OpenRequestLength as bytes arrive and
 * decodes once the whole message is there.
 */
#include "platform/OpenRequestMessage.h"

#include <QtEndian>

#include <algorithm>
#include <limits>

std::optional<QByteArray> EncodeOpenRequest(const std::vector<std::filesystem::path> &paths) {
    for (const std::filesystem::path &path : paths)
        if (!path.native().starts_with('/') || path.native().find('\0') != std::string::npos)
            return std::nullopt;
    QByteArray payload;
    size_t carried = 0;
    for (; carried < paths.size(); ++carried) {
        const std::string &name = paths[carried].native();
        // The separator counts too: with 95 bytes taken and a 4-byte name, 95 + 1 + 4 = 100 passes
        // a 99-byte limit. That path and every later one are then only counted.
        if (uint64_t(payload.size()) + (carried > 0 ? 1 : 0) + name.size() > kMaxOpenRequestBytes)
            break;
        if (carried > 0)
            payload.append('\0');
        payload.append(name.data(), qsizetype(name.size()));
    }
    QByteArray header(kOpenRequestHeaderBytes, '\0');
    qToBigEndian(uint32_t(payload.size()), header.data());
    qToBigEndian(uint32_t(std::min<uint64_t>(paths.size() - carried, std::numeric_limits<uint32_t>::max())),
                 header.data() + 4);
    return header + payload;
}

std::optional<uint32_t> OpenRequestLength(const QByteArray &header) {
    if (header.size() < kOpenRequestHeaderBytes)
        return std::nullopt;
    const uint32_t length = qFromBigEndian<uint32_t>(header.constData());
    if (length > kMaxOpenRequestBytes)
        return std::nullopt;
    return length;
}

std::optional<OpenRequestFiles> DecodeOpenRequest(const QByteArray &message) {
    const std::optional<uint32_t> length = OpenRequestLength(message);
    if (!length || message.size() != kOpenRequestHeaderBytes + qsizetype(*length))
        return std::nullopt;
    OpenRequestFiles files;
    files.notCarried = qFromBigEndian<uint32_t>(message.constData() + 4);
    const QByteArrayView payload = QByteArrayView(message).sliced(kOpenRequestHeaderBytes);
    if (payload.isEmpty())
        return files;
    // Letting start reach the size reads a trailing empty name: "/a\0" yields "" after "/a", which
    // fails the '/' check.
    for (qsizetype start = 0; start <= payload.size();) {
        qsizetype end = payload.indexOf('\0', start);
        if (end < 0)
            end = payload.size();
        const QByteArrayView name = payload.sliced(start, end - start);
        if (!name.startsWith('/'))
            return std::nullopt;
        files.paths.emplace_back(std::string(name.data(), size_t(name.size())));
        start = end + 1;
    }
    return files;
}
