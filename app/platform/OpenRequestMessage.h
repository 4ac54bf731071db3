// The message a later start of the program sends the running instance: a header of two 4-byte big-endian
// numbers (the length of the payload, and how many more files the start named than the message carries),
// then the absolute paths of the files to open, as the file system names them (bytes), separated by NUL.
#pragma once

#include <QByteArray>
#include <QMetaType>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

inline constexpr uint32_t kMaxOpenRequestBytes = 1 << 20;
inline constexpr qsizetype kOpenRequestHeaderBytes = 8;

// The files of one request.
struct OpenRequestFiles {
    std::vector<std::filesystem::path> paths;
    // Named after those paths, for which the message had no room.
    uint32_t notCarried = 0;
};
Q_DECLARE_METATYPE(OpenRequestFiles)

// The whole message: the paths in order while the budget holds them, the others counted; nullopt when a
// path is not absolute or contains NUL.
std::optional<QByteArray> EncodeOpenRequest(const std::vector<std::filesystem::path> &paths);
// The length of the payload the header announces; nullopt when it is over the budget.
std::optional<uint32_t> OpenRequestLength(const QByteArray &header);
// The files of a whole message; nullopt unless every path is absolute and non-empty.
std::optional<OpenRequestFiles> DecodeOpenRequest(const QByteArray &message);
