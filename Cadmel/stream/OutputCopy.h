// Copies a finished output out of its private temporary file: into a device or pipe, or into a regular file
// through a descriptor this process was given open (as a shell opens standard output).
#pragma once

#include <filesystem>

// A private unnamed file for an output copied out at the end: in the temporary folder, which `folder`
// receives, else in memory. -1, with errno, when neither can be made.
int PrivateTemporaryFile(std::filesystem::path &folder);

// Writes every byte of `from` to `to`, which may not block: waits for room until a signal arrives at the
// copying thread or EndOutputWaits is called (a stop asked), and a reader that went away is a failure, never
// a SIGPIPE. False, with errno, when not every byte went (EINTR when the wait was ended).
bool CopyOut(int from, int to);

// Ends every wait of CopyOut for room, now and later in the process: for a stop signal's handler (it is
// async-signal-safe), which may run on any thread, not only on the one copying.
void EndOutputWaits();

// Writes every byte of `from` into the regular file open as `to`, as it was opened: at its offset, or at its
// end when it was opened to append; without appending, what the file held after the bytes written is cut
// off, so that it holds the output whole. Room is made first, so that a full disk or a size limit fails
// before a byte is written; when writing fails all the same, the file gets back its length, the bytes
// written over (when `to` is readable) and its offset. False, with errno, when not every byte went.
bool CopyIntoOpenFile(int from, int to);
