// The private folder for the program's socket: $XDG_RUNTIME_DIR, or a folder of our own under /tmp.
#pragma once

#include <filesystem>
#include <optional>

// $XDG_RUNTIME_DIR when it names a folder of this user that nobody else may enter, else "folivo-UID" in
// `temporaryBase`; nullopt when neither can be had.
std::optional<std::filesystem::path>
PrivateRuntimeFolder(const std::filesystem::path &temporaryBase = "/tmp");

// The folder at `path`, made with mode 0700 when nothing is there; nullopt when what is there is no folder
// (a link counts as none), belongs to another user or lets others in.
std::optional<std::filesystem::path> PrivateFolderAt(const std::filesystem::path &path);
