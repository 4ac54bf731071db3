// One output file written so that a failure never destroys what the destination held: a regular file (or a
// new name) is written into a temporary file in the destination's folder that replaces it only when
// complete and on disk; a device or pipe is opened at once (a pipe without a reader fails then), written
// whole into a private temporary file and copied into it at the commit, and never removed; a regular file
// given as an open descriptor of the process (/dev/stdout, /dev/fd/N) is written the same way through that
// descriptor, as it was opened; the source file itself, and every file an XSourceFileGuard holds, is
// refused. A new file can also be named only when complete, with the first free name of a numbered series.
//
// The temporary file is unnamed where the file system allows (O_TMPFILE), else a hidden ".NAME.RANDOM.part"
// made exclusively, private (0600) while it is written. Either way it is locked while a name of ours leads
// to it (the unnamed one from before it is named), and only ever reached through the descriptor made with
// it (/proc/self/fd/N), never reopened by a name another user of the folder could replace: without /proc
// nothing is written.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

struct OutputDestination;

// Thrown when an output file cannot be created or written.
inline constexpr int kOutputFileFailed = -201;
// Thrown when the destination is the file being converted (also through a link to it).
inline constexpr int kOutputIsSource = -203;

class XSafeOutputFile {
public:
    XSafeOutputFile() = default;
    // Discards what was not committed.
    ~XSafeOutputFile();
    XSafeOutputFile(const XSafeOutputFile &) = delete;
    XSafeOutputFile &operator=(const XSafeOutputFile &) = delete;

    // Prepares writing to `destination`. Throws kOutputIsSource when it is the same file as `source`
    // (device and inode, links followed; an empty source is no file) or a guarded source (XSourceFileGuard),
    // and kOutputFileFailed, before anything is made, when it is a folder, a file without write permission
    // (EACCES; EROFS on a read-only file system), a link that may not be followed, in the folders of the path
    // as in its last part (EACCES: in a sticky folder writable by all, a link that neither this user nor the
    // folder's owner made, as the kernel's protected links have it), a FIFO or regular file in such a folder
    // that belongs to neither (EACCES, as the kernel's protected FIFOs and regular files have it), a link
    // that never ends (ELOOP), a name longer than 255 bytes (ENAMETOOLONG), a pipe without a reader (ENXIO),
    // a descriptor not open for writing (EBADF), a destination that cannot be examined (its stat error), a
    // system without /proc (ENOTSUP), or no temporary file can be made. A destination that is a link is
    // written at its target, which is made when missing, so the link stays. The temporary file of another
    // output of the process (/proc/self/fd/N, as WritePath gives) is written in place. An output already open
    // is discarded first. After a throw errno tells why.
    void Open(const std::filesystem::path &destination, const std::filesystem::path &source = {});
    // Open for callers that report failure as false rather than a code.
    bool TryOpen(const std::filesystem::path &destination, const std::filesystem::path &source = {});
    // Prepares a new file in `folder` that Commit names "base.ext", else "base N.ext" with the first N from
    // 1 that is free (the base shortened to fit, NumberedFileURL): no file of those names exists before, and
    // nothing is ever replaced. Throws kOutputFileFailed when no temporary file can be made in the folder.
    void OpenNew(const std::filesystem::path &folder, std::string_view baseName, std::string_view extension);
    // OpenNew for callers that report failure as false rather than a code.
    bool TryOpenNew(const std::filesystem::path &folder, std::string_view baseName,
                    std::string_view extension);

    // The file to write, always a seekable regular file: the open temporary file as "/proc/self/fd/N" (a
    // writer may open it by that path and truncate it, and write it again from the start as often as it
    // needs before the commit), or the destination itself when written in place. Empty before Open and
    // after Commit or Discard.
    const std::filesystem::path &WritePath() const { return m_WritePath; }
    // The folder the temporary file is made in ("." for the working folder), for a device or pipe the
    // private temporary folder; empty when written in place, kept in memory or not open.
    std::filesystem::path Folder() const {
        if (m_Folder < 0)
            return m_PrivateFolder;
        return m_FolderPath.empty() ? std::filesystem::path(".") : m_FolderPath;
    }
    // The temporary file's descriptor, open for reading and writing; -1 when written in place or not open.
    int Descriptor() const { return m_File; }
    // True when the destination is not a regular file replaced at the commit: a device or pipe, or a file
    // this process has open.
    bool InPlace() const { return m_InPlace; }

    // The writer closed the file complete: once its bytes are on disk (fsync) the temporary file takes the
    // destination's place (with the access of a file of this user's it replaces but its set-user and
    // set-group bits, else that of a new file), or its new name, and the folder is synced so that the name
    // survives a crash. False, with the temporary file removed and the destination as it was, when the sync
    // or the rename fails. A device or pipe gets the whole file now, waiting for room without end only until
    // a signal arrives; false, with errno, when not every byte went (a reader gone, a full device, a
    // signal). A regular file open as a descriptor gets it at its offset, or at its end when opened to
    // append, its old bytes after it cut off unless it appends (CopyIntoOpenFile); false, with the file as
    // it was, when there is no room for it or it cannot be written whole.
    bool Commit();
    // When the bytes and the name reach the disk (a regular file; a device or pipe is never synced).
    enum class Sync { BeforeNaming, Later };
    // Commit with `Later`: the file takes its place without waiting for the disk, for a file wanted at once
    // and made again when lost (a cache); SyncToDisk makes it durable afterwards.
    bool Commit(Sync sync);
    // Brings a committed file's bytes and its name in its folder to the disk; false when either sync fails.
    static bool SyncToDisk(const std::filesystem::path &file);
    // Closes `file`, the writer's stream on WritePath(), and commits when every byte reached the file: false,
    // discarding, when an earlier write failed or the buffered bytes cannot be flushed or closed (a full disk
    // often shows only there).
    bool CloseAndCommit(std::FILE *file);
    // The file the last Commit wrote.
    const std::filesystem::path &CommittedPath() const { return m_Committed; }
    // Why the last Open, OpenNew, Commit or CloseAndCommit failed: the system's error number (EEXIST for
    // the source itself); 0 after a success, or when the failure had no such cause.
    int Error() const { return m_Error; }
    // Removes the temporary file; the destination is never touched.
    void Discard();

    // True when both paths exist and name the same file (device and inode, links followed).
    static bool IsSameFile(const std::filesystem::path &a, const std::filesystem::path &b);

    // A new hidden name ".NAME.RANDOM.part" for a temporary of the file `name`, within NAME_MAX.
    static std::string HiddenTemporaryName(std::string_view name);
    // Removes the named temporaries of the file `name` that writers killed on the way left in `folder`:
    // only names exactly as HiddenTemporaryName makes them for `name`, that are regular files of this user
    // with one link and not locked (every live writer holds the lock on its temporary from before it has a
    // name; where the file system keeps no locks nothing goes). Returns how many went. Open and OpenNew do
    // this once per name and process, reading each folder once per process (RemoveStaleTemporariesOnce);
    // OpenNew's temporaries take the name of the first of their series.
    static int RemoveStaleTemporaries(const std::filesystem::path &folder, std::string_view name);
    // Makes later outputs of the process take the named road, as on a file system without unnamed files;
    // for tests of that road.
    static void UseNamedTemporaries(bool named);

private:
    // The folder the file is made in, open; its path for the names reported.
    int m_Folder = -1;
    std::filesystem::path m_FolderPath;
    // The temporary file, and its name when it has one.
    int m_File = -1;
    // A device or pipe destination, open for writing, and its path as given.
    int m_Device = -1;
    std::filesystem::path m_DevicePath;
    std::filesystem::path m_PrivateFolder;
    // The device is a regular file this process was given open, written as it was opened.
    bool m_DeviceIsFile = false;
    std::string m_TemporaryName;
    // The destination's name in the folder (Open), or the first name of the numbered series (OpenNew).
    std::string m_Name;
    std::string m_BaseName;
    std::string m_Extension;
    bool m_NewName = false;
    std::filesystem::path m_WritePath;
    bool m_InPlace = false;
    std::filesystem::path m_Committed;
    int m_Error = 0;

    // Makes the temporary of m_Name in the folder open (as a path) as `folder`.
    void MakeTemporary(int folder, const std::filesystem::path &folderPath);
    void OpenDevice(const std::filesystem::path &destination, const OutputDestination &place);
    void OpenThroughDescriptor(const std::filesystem::path &destination, int descriptor);
    // The private temporary that a device or descriptor gets at the commit.
    void OpenPrivateTemporary(const std::filesystem::path &destination);
    // Gives the temporary a hidden name of its own, for the rename into place.
    bool NameTemporary();
    bool CommitNewName();
    // Renames the temporary over the destination, with the group, permissions and ACL of a file of this
    // user's (KeepReplacedFileAccess); false, with errno, also when those cannot be given.
    bool CommitReplacing();
    bool CommitDevice();
};
