// The access a file of this user's keeps when a new file takes its place: its group where this user may set
// it, its permissions but the set-user and set-group bits, and its access control list. Where the group
// cannot be kept, the new group's rights and the others' are narrowed to what both had, so that no one gains
// access the replaced file denied.
#pragma once

#include <sys/stat.h>

#include <optional>

// Gives the new file open as `file` the access of the replaced file open (O_PATH will do) as `replaced`,
// whose status is `info`. False, with errno, when the replaced file's ACL cannot be read, or the new file's
// permissions or ACL cannot be set: the new file could then give access the replaced one denied.
bool KeepReplacedFileAccess(int replaced, const struct stat &info, int file);

// Where `name` in the folder open as `folder` (AT_FDCWD: the working folder) is a regular file of this
// user's, gives its access to the new file open as `file`: whether that could be done
// (KeepReplacedFileAccess). Nothing when there is no such file there.
std::optional<bool> KeepAccessOfUsersFile(int folder, const char *name, int file);
