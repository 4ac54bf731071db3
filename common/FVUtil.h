// Shared file helpers for the application, the conversion kit and the image extraction device: unique
// and temporary file names, the per-user data folders, byte-size texts and whole-file reading and writing.
// A file URL is a std::filesystem::path; an empty path stands for "no URL".
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <locale>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Operating system

// Running minus requested version at the first part that differs (major, then minor, then fix level):
// negative when the running system is older, 0 when equal, positive when newer. The running version is
// the kernel release uname gives ("6.1.0-18-amd64" is 6.1.0; a missing or unreadable part counts as 0).
int CompareSystemVersion(int major, int minor, int fixLevel);

// Unique names. Names are kept inside their folder: "/" and NUL become "_", and a name that would be
// empty, "." or ".." becomes underscores.

// parent/name, else parent/"name N" for N = 1, 2, ... while a directory of that name exists. With
// `create` the folder (and any missing parents) is made; nullopt when that fails.
std::optional<std::filesystem::path> GetUniqueFolderURL(const std::filesystem::path &parent,
                                                        std::string_view name, bool create);
// GetUniqueFolderURL named after the file's last component without its extension.
std::optional<std::filesystem::path> GetUniqueFolderURLForFile(const std::filesystem::path &parent,
                                                               const std::filesystem::path &file,
                                                               bool create);
// folder/base.extension for n = 0, else folder/"base n.extension"; the name made safe as one entry, its
// base cut at a whole UTF-8 character where the name would pass 255 bytes (as is GetUniqueFolderURL's).
std::filesystem::path NumberedFileURL(const std::filesystem::path &folder, std::string_view baseName,
                                      std::string_view extension, long n);
// The longest start of `text` that takes at most `bytes` bytes and ends at a whole UTF-8 character.
std::string_view WholeCharactersPrefix(std::string_view text, size_t bytes);
// base + suffix made safe as one entry, the base cut at a whole character so that the name fits 255 bytes.
std::string FittedFileName(std::string_view base, std::string_view suffix);
// Calls `take` with folder/base.extension, then "base N.extension" for N from 1, while it returns false
// with errno EEXIST. The name taken; empty, with errno telling why, when `take` fails otherwise.
std::filesystem::path TakeFreeNumberedName(const std::filesystem::path &folder, std::string_view baseName,
                                           std::string_view extension,
                                           const std::function<bool(const std::filesystem::path &)> &take);
// Moves `file` (in the same file system) to folder/base.extension, else "base N.extension" with the first N
// from 1 that is free, never replacing anything. The new path; empty, with errno telling why, when it
// cannot be moved.
std::filesystem::path MoveToNewFileURL(const std::filesystem::path &file, const std::filesystem::path &folder,
                                       std::string_view baseName, std::string_view extension);
// The name a writer that replaces an existing file takes: folder/base.extension, else "base N.extension"
// for the first N whose name no folder takes; the writer replaces a file there by renaming its finished
// file onto it.
std::filesystem::path GetReplaceableFileURL(const std::filesystem::path &folder, std::string_view baseName,
                                            std::string_view extension);

// Temporary files. Each is named with a new upper-case UUID and created empty and exclusively. The
// temporary directory is private to the process: made with mode 0700 under $TMPDIR (or /tmp) on first
// use and removed with its contents when the process exits normally.

// A new file in the temporary directory; nullopt when none can be made.
std::optional<std::filesystem::path> GetTemporaryURL();
// A new file in the destination's folder (so it can be renamed onto the destination), else in the
// temporary directory; nullopt when none can be made.
std::optional<std::filesystem::path>
GetTemporaryURLAppropriateForURL(const std::filesystem::path &destination);
// directory / prefix + UUID (+ "." + extension); an empty directory means the temporary directory.
// Stops the process when no name can be made.
std::filesystem::path GetTemporaryURLInDirectory(const std::filesystem::path &directory,
                                                 std::string_view prefix, std::string_view extension);
// temporary directory / "prefix-UUID". Stops the process when no name can be made.
std::filesystem::path GetTemporaryURLWithPrefix(std::string_view prefix);
// True, removing the marker ".FVStore" of the temporary directory, when it is missing or was made on an
// earlier day than today (local time).
bool IsDailyMarkerStale();
// Removes the marker and makes it again, empty.
void TouchDailyMarker();

// Folders and texts

// $XDG_DATA_HOME (default ~/.local/share) / name ("FVApplication" when empty), made with mode 0700 when
// nothing is there. Without a home folder the process stops with a message.
std::filesystem::path GetApplicationSupportFolder(std::string_view name = {});
// "%.0f B", "%.1f KB", "%.2f MB", "%.3f GB" or "%.4f TB" of the single-precision value, in steps of 1024.
std::string GetFileSizeString(double number);
// The same in steps of 1000.
std::string GetDecimalFileSizeString(double number);
// Sum of the sizes of the regular files below the folder, skipping hidden entries.
std::uint64_t GetFolderSize(const std::filesystem::path &url);
// -1, 0 or 1: case- and width-insensitive with digit runs compared by value; strings that compare equal
// that way are ordered by their bytes, so 0 means identical. The locale supplies the case mapping.
int CompareStringsForSorting(std::string_view a, std::string_view b, const std::locale &locale);

// Files. The int results are 0, an errno value, 12 (no memory) or 5 (short read or write).

int writeFile(const std::filesystem::path &path, const void *bytes, std::size_t length);
int readFile(const std::filesystem::path &path, std::vector<std::uint8_t> &bytes);
int copyFile(const std::filesystem::path &source, const std::filesystem::path &destination);
// Moves source onto destination, copying when a rename is not possible; true when both are the same.
bool ReplaceFileAtURL(const std::filesystem::path &source, const std::filesystem::path &destination);
int GetFileSizeAtURL(const std::filesystem::path &url, std::uint64_t &size);

// Paths

// Equal when both absolute, normalised paths are equal; an empty path equals nothing.
bool isEqualToURL(const std::filesystem::path &url, const std::filesystem::path &other);
// The last component without its extension; `success` tells whether it is non-empty.
std::string GetBaseNameStringFromURL(const std::filesystem::path &url, bool *success = nullptr);
// The path as bytes; `success` tells whether it is non-empty.
std::string GetPathStringFromURL(const std::filesystem::path &url, bool *success = nullptr);
// A NUL-terminated copy of the path; null when the path is empty.
std::unique_ptr<char[]> CopyPathCStringFromURL(const std::filesystem::path &url);
