// One output file written so that a failure never destroys what the destination held: a regular file (or a
// new name) is written into a temporary file in the destination's folder that replaces it only when
// complete and on disk; a device or pipe is written in place and never removed; the source file itself, and
// every file an XSourceFileGuard holds, is refused. A new file can also be named only when complete, with the
// first free name of a numbered series.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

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
    // and kOutputFileFailed when it is a
    // folder or no temporary file can be made beside it. A destination that is a link is written at its
    // target, so the link stays. An output already open is discarded first. After a throw errno tells why.
    void Open(const std::filesystem::path &destination, const std::filesystem::path &source = {});
    // Open for callers that report failure as false rather than a code.
    bool TryOpen(const std::filesystem::path &destination, const std::filesystem::path &source = {});
    // Prepares a new file in `folder` that Commit names "base.ext", else "base N.ext" with the first N from
    // 1 that is free: no file of those names exists before, and nothing is ever replaced. Throws
    // kOutputFileFailed when no temporary file can be made in the folder.
    void OpenNew(const std::filesystem::path &folder, std::string_view baseName, std::string_view extension);
    // OpenNew for callers that report failure as false rather than a code.
    bool TryOpenNew(const std::filesystem::path &folder, std::string_view baseName,
                    std::string_view extension);

    // The file to write: the new, empty temporary file, or the destination itself when written in place.
    // Empty before Open and after Commit or Discard.
    const std::filesystem::path &WritePath() const { return m_WritePath; }
    bool InPlace() const { return m_InPlace; }

    // The writer closed the file complete: once its bytes are on disk (fsync) the temporary file takes the
    // destination's place (keeping the permissions of a file it replaces), or its new name. False, with the
    // temporary file removed and the destination as it was, when the sync or the rename fails.
    bool Commit();
    // Closes `file`, the writer's stream on WritePath(), and commits when every byte reached the file: false,
    // discarding, when an earlier write failed or the buffered bytes cannot be flushed or closed (a full disk
    // often shows only there).
    bool CloseAndCommit(std::FILE *file);
    // The file the last Commit wrote.
    const std::filesystem::path &CommittedPath() const { return m_Committed; }
    // Removes the temporary file; the destination is never touched.
    void Discard();

    // True when both paths exist and name the same file (device and inode, links followed).
    static bool IsSameFile(const std::filesystem::path &a, const std::filesystem::path &b);

private:
    std::filesystem::path m_Destination;
    std::filesystem::path m_WritePath;
    bool m_InPlace = false;
    // Set by OpenNew: the destination is a folder and the file is named at Commit.
    bool m_NewName = false;
    std::string m_BaseName;
    std::string m_Extension;
    std::filesystem::path m_Committed;

    bool CommitNewName();
};
