/*
 * Builds and checks the size-and-digest record of a cached file: RecordOfFile streams the whole
 * file through BLAKE2b-256, and IsRecordedFile runs the stat-only size test first, so the full
 * read happens only when the sizes already match.
 */
#include "core/CacheFileRecord.h"

#include <QCryptographicHash>
#include <QFile>

#include <system_error>

namespace {

constexpr qint64 kChunkBytes = 1 << 20;

} // namespace

CacheFileRecord RecordOfFile(const std::filesystem::path &file) {
    QFile input(QString::fromStdString(file.string()));
    if (!input.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Blake2b_256);
    QByteArray chunk(kChunkBytes, Qt::Uninitialized);
    int64_t size = 0;
    for (;;) {
        const qint64 read = input.read(chunk.data(), chunk.size());
        // A read error yields the unset record, so a partly read file can never match a stored
        // one.
        if (read < 0)
            return {};
        if (read == 0)
            break;
        hash.addData(QByteArrayView(chunk.constData(), read));
        size += read;
    }
    return {size, hash.result()};
}

bool HasRecordedSize(const std::filesystem::path &file, const CacheFileRecord &record) {
    std::error_code error;
    if (!record.IsSet() || !std::filesystem::is_regular_file(file, error))
        return false;
    const uintmax_t size = std::filesystem::file_size(file, error);
    return !error && size == uintmax_t(record.size);
}

bool IsRecordedFile(const std::filesystem::path &file, const CacheFileRecord &record) {
    return HasRecordedSize(file, record) && RecordOfFile(file) == record;
}
