// What an XPS file was when it was converted: its size, modification time, inode and change time. A file
// replaced or changed since has another record, also one copied over with its times kept at the same size
// (a copy cannot carry the inode and change time over), so a PDF converted from the file before is no
// longer taken for its pages.
#pragma once

#include <cstdint>
#include <filesystem>

struct SourceFileRecord {
    int64_t size = -1;
    int64_t modified = 0; // nanoseconds since 1970-01-01 00:00:00 UTC
    uint64_t inode = 0;
    int64_t changed = 0; // status change time, nanoseconds since 1970-01-01 00:00:00 UTC

    bool IsSet() const { return size >= 0; }
    friend bool operator==(const SourceFileRecord &, const SourceFileRecord &) = default;
};

// The record of the file as it is now; unset when it is no regular file or cannot be read.
SourceFileRecord RecordOfSource(const std::filesystem::path &file);
