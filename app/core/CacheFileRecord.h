// What is kept of a cached PDF when it is committed, so that only that very file is shown again: its size
// and a digest of its bytes. A file cut short, or changed since, is converted again.
#pragma once

#include "core/SourceFileRecord.h"

#include <QByteArray>

#include <cstdint>
#include <filesystem>

struct CacheFileRecord {
    int64_t size = -1;
    QByteArray digest; // BLAKE2b-256 of the file's bytes

    bool IsSet() const { return size >= 0 && !digest.isEmpty(); }
    friend bool operator==(const CacheFileRecord &, const CacheFileRecord &) = default;
};

// A PDF converted earlier, the record kept of it and of the XPS file it was converted from; an empty path
// for none.
struct CachedPDF {
    std::filesystem::path path;
    CacheFileRecord record;
    SourceFileRecord source;
};

// The record of the file as it is now; unset when it cannot be read whole.
CacheFileRecord RecordOfFile(const std::filesystem::path &file);
// The cheap test: a regular file of the recorded size. False without a record.
bool HasRecordedSize(const std::filesystem::path &file, const CacheFileRecord &record);
// True when the file is the one recorded: its size, then the digest of all its bytes.
bool IsRecordedFile(const std::filesystem::path &file, const CacheFileRecord &record);
