// What the conversion harnesses say on standard error when a run fails: the cause where the harness can
// tell it (an input that cannot be read, a PDF that does not open or stays locked, an output that cannot be
// written, a file-size limit or a full disk), else that the conversion failed.
#pragma once

#include "FVProgramEntry.h"
#include "kit/KitPDFDocument.h"
#include "stream/XSafeOutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

// Why writing into `folder` failed where the writer kept no cause: a file-size limit reached (EFBIG, see
// CatchFileSizeLimit), or a file system with no room left (ENOSPC); 0 when neither holds.
inline int UnreportedWriteError(const std::filesystem::path &folder) {
    if (FileSizeLimitReached())
        return EFBIG;
    struct statvfs room {};
    if (!folder.empty() && ::statvfs(folder.c_str(), &room) == 0 &&
        (::geteuid() == 0 ? room.f_bfree : room.f_bavail) == 0)
        return ENOSPC;
    return 0;
}

// Prints "PROGRAM: MESSAGE" on standard error.
inline void PrintFailure(const char *program, const std::string &message) {
    std::fprintf(stderr, "%s: %s\n", program, message.c_str());
}

// Why `input` cannot be read as a file: "cannot read INPUT: " and the system's text; empty when it can.
inline std::string UnreadableInputCause(const std::filesystem::path &input) {
    const int file = ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
    int error = file < 0 ? errno : 0;
    struct stat status {};
    if (file >= 0 && ::fstat(file, &status) == 0 && S_ISDIR(status.st_mode))
        error = EISDIR;
    if (file >= 0)
        ::close(file);
    return error == 0 ? std::string() : "cannot read " + input.string() + ": " + std::strerror(error);
}

// Why no file can be made in `folder`: "cannot write into FOLDER: " and the system's text; empty when one
// can.
inline std::string UnwritableFolderCause(const std::filesystem::path &folder) {
    struct stat status {};
    int error = 0;
    if (::stat(folder.c_str(), &status) != 0)
        error = errno;
    else if (!S_ISDIR(status.st_mode))
        error = ENOTDIR;
    else if (::access(folder.c_str(), W_OK | X_OK) != 0)
        error = errno;
    return error == 0 ? std::string() : "cannot write into " + folder.string() + ": " + std::strerror(error);
}

// "cannot write into FOLDER: " and the system's text for UnreportedWriteError(folder); empty when there is no
// such cause.
inline std::string UnreportedFolderCause(const std::filesystem::path &folder) {
    const int error = UnreportedWriteError(folder);
    return error == 0 ? std::string() : "cannot write into " + folder.string() + ": " + std::strerror(error);
}

// Why the PDF `input` cannot be converted: it does not open as a PDF, or it is encrypted and `password`
// (none when null) does not unlock it; without a password, `refuseEncrypted` refuses every encrypted PDF,
// also one that opens without a password. Empty when none of these holds.
inline std::string PDFInputCause(const std::filesystem::path &input, const std::string *password,
                                 bool refuseEncrypted) {
    const std::shared_ptr<KitPDFDocument> document = KitPDFDocument::Open(input);
    if (!document)
        return input.string() + " is not a PDF that can be read";
    if (!document->IsEncrypted())
        return {};
    if (password && document->IsLocked() && !document->Unlock(*password))
        return "the password given does not unlock " + input.string();
    if (!password && (refuseEncrypted || document->IsLocked()))
        return input.string() + " is encrypted and no password was given";
    return {};
}

// "PROGRAM: cannot write OUTPUT[: cause]"; the cause is the system's text for `error`, and where the output
// is a device or pipe, the folder of the temporary file that failed.
inline void PrintWriteFailure(const char *program, const char *output, int error,
                              const XSafeOutputFile &file) {
    std::string line = std::string("cannot write ") + output;
    if (error != 0)
        line += std::string(": ") + std::strerror(error);
    if (file.InPlace() && !file.Folder().empty())
        line += " (written first into a temporary file in " + file.Folder().string() + ")";
    PrintFailure(program, line);
}

// After XSafeOutputFile's Open of `output` threw `code`: "PROGRAM: cannot write OUTPUT: it is SOURCE" where
// the output is the source (`source` saying which), else PrintWriteFailure with the cause Open left.
inline void PrintOpenFailure(const char *program, const char *output, int32_t code,
                             const XSafeOutputFile &file, const char *source = "the input file") {
    if (code == kOutputIsSource)
        PrintFailure(program, std::string("cannot write ") + output + ": it is " + source);
    else
        PrintWriteFailure(program, output, file.Error(), file);
}

// "PROGRAM: cannot write [WHAT ]into FOLDER: " and the system's text for `error`: a folder of output files,
// or the hidden folder inside it, that cannot be made or written.
inline void PrintFolderFailure(const char *program, const std::string &folder, int error,
                               const std::string &what = {}) {
    PrintFailure(program, "cannot write " + (what.empty() ? what : what + " ") + "into " + folder + ": " +
                              std::strerror(error));
}
