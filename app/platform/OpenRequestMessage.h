// The message a second start of the program sends the running instance: a 4-byte big-endian length,
// then the absolute paths of the files to open, each encoded as the file system names it, separated by NUL.
#pragma once

#include <QByteArray>
#include <QStringList>

#include <cstdint>
#include <optional>

inline constexpr uint32_t kMaxOpenRequestBytes = 1 << 20;
inline constexpr qsizetype kOpenRequestHeaderBytes = 4;

// The whole message; nullopt when a path is not absolute or contains NUL, or the message is over the budget.
std::optional<QByteArray> EncodeOpenRequest(const QStringList &paths);
// The length the header announces; nullopt when it is over the budget.
std::optional<uint32_t> OpenRequestLength(const QByteArray &header);
// The paths of a payload; nullopt unless every one is absolute and non-empty.
std::optional<QStringList> DecodeOpenRequest(const QByteArray &payload);
