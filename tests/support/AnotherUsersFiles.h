// Files that another user makes in a folder writable by all, as a person sharing the folder would.
#pragma once

#include <filesystem>

// Makes "notes.txt" ("notes") and "dir/thesis.txt" ("thesis") in `folder` as the user nobody (65534) where
// this process is root, else as this user: in a child process, so that this one keeps its identity. False
// when they could not be made.
bool MakeAnotherUsersFiles(const std::filesystem::path &folder);

// True when both are in `folder` as MakeAnotherUsersFiles made them.
bool AnotherUsersFilesAreWhole(const std::filesystem::path &folder);
