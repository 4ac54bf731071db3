// What kept a store (Collections, the bookmarks, the defaults) from being used as it was, for the message
// the user is shown once; and moving a damaged store aside, kept under a new name, so that a new one can
// start without losing it.
#pragma once

#include <filesystem>
#include <initializer_list>

struct StoreTrouble {
    enum class Kind {
        None,
        // Damaged: kept as `path`, an empty store in its place.
        MovedAside,
        // Not a regular file (a folder, a FIFO): left in place as `path`, nothing is saved there.
        NotRegularFile,
        // Held by another program longer than we wait: left in place as `path`.
        Busy,
    };
    Kind kind = Kind::None;
    std::filesystem::path path;

    explicit operator bool() const { return kind != Kind::None; }
};

// Renames the store to "<stem> damaged[ N].<extension>" beside it, and each companion file (the store's
// name followed by a suffix) to the new name followed by the same suffix. The new path; empty when the
// store could not be renamed.
std::filesystem::path MoveStoreAside(const std::filesystem::path &path,
                                     std::initializer_list<const char *> companionSuffixes = {});
