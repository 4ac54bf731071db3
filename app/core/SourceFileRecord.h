// What an XPS file was when it was converted: its size and modification time. A file replaced or changed
// since has another record, so a PDF converted from the file before is no longer taken for its pages.
#pragma once

#include <cstdint>
#include <filesystem>

struct SourceFileRecord {
    int64_t size = -1;
    int64_t modified = 0; // nanoseconds since 1970-01-01 00:00:00 UTC

    bool IsSet() const { return size >= 0; }
    friend bool operator==(const SourceFileRecord &, const SourceFileRecord &) = default;
};

// The record of the file as it is now; unset when it is no regular file or cannot be read.
SourceFileRecord RecordOfSource(const std::filesystem::path &file);
