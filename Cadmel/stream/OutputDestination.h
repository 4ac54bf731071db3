// Where an output file goes: its path walked one part at a time from an open folder, each link met on the
// way, in the folders as in the last part, followed only as the kernel's protected links allow, whatever
// the system's setting; and what may be written over in a shared sticky folder.
#pragma once

#include <filesystem>
#include <string>
#include <sys/stat.h>

struct OutputDestination {
    OutputDestination() = default;
    ~OutputDestination();
    OutputDestination(const OutputDestination &) = delete;
    OutputDestination &operator=(const OutputDestination &) = delete;

    // The folder that holds `name`, open as a path (O_PATH), and what it is.
    int folder = -1;
    struct stat folderInfo {};
    // Its path, for the names reported: the path given with its links replaced ("" for the working folder).
    std::filesystem::path folderPath;
    // The last part once its links are followed (empty when the folder itself was asked for).
    std::string name;
    // Whether something is there under that name, and what (links followed).
    bool exists = false;
    struct stat info {};
    // The number N when the name is an open file of this process (/proc/self/fd/N, /proc/thread-self/fd/N,
    // /dev/fd/N, /dev/stdout), which is not followed further; -1 otherwise.
    int descriptor = -1;
};

// Walks `path` to the folder that holds its last part and that part. False, with errno, when a folder on
// the way is missing or not a folder, a link may not be followed (EACCES: in a sticky folder writable by
// all, a link that neither this user nor the folder's owner made), the links never end (ELOOP), or a part
// cannot be examined; a missing last part is no failure.
bool FindOutputDestination(const std::filesystem::path &path, OutputDestination &destination);
// Walks `path` as a folder: `destination.folder` is that folder itself, and the name is empty.
bool FindOutputFolder(const std::filesystem::path &path, OutputDestination &destination);

// True when the folder is sticky and writable by all (as /tmp), where others may plant files.
bool IsSharedStickyFolder(const struct stat &folder);
// False for what the kernel's protected FIFOs and regular files keep from being written: in a shared sticky
// folder, a FIFO or regular file that belongs to neither this user nor the folder's owner.
bool MayWriteExisting(const struct stat &folder, const struct stat &file);
