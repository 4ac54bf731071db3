// The temporary files of XSafeOutputFile: their hidden names, their locks, the ones alive in this process,
// and the sweep of those that writers killed on the way left behind.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// A new hidden name ".NAME.RANDOM.part" for a temporary of the file `name` (RANDOM sixteen lowercase
// hexadecimal digits), within NAME_MAX.
std::string HiddenTemporaryName(std::string_view name);

// Locks a temporary of ours for as long as it is open, so that no sweep takes it. True also where the file
// system keeps no locks: a sweep there cannot take a lock either, and so removes nothing.
bool LockTemporary(int fd);

// Removes, from the folder open as `folder`, the named temporaries of the file `name` that no writer holds:
// only names exactly as HiddenTemporaryName makes them for `name`, that are regular files of this user
// with one link and not locked. Reads the whole folder once. Returns how many went.
int RemoveStaleTemporariesIn(int folder, std::string_view name);

// The same for the file `name`, the first time this process writes it in the folder open as `folder` (at
// `path`). The folder is read once per process, at its first output, whatever the number of names written
// in it; what was found there is looked at by the first output to each name (the nameless "..RANDOM.part"
// that earlier releases gave new files, by the first output to the folder).
void RemoveStaleTemporariesOnce(int folder, const std::filesystem::path &path, const std::string &name);

// The descriptors of the temporaries that outputs of this process hold open: an output to such a
// descriptor's path is written in place, as part of the output that holds it.
void AddLiveTemporary(int fd);
void RemoveLiveTemporary(int fd);
bool IsLiveTemporary(int fd);
