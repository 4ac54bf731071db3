#include "stream/ReplacedFileAccess.h"

#include "ByteOrder.h"
#include "FileDescriptor.h"

#include <linux/posix_acl.h>
#include <linux/posix_acl_xattr.h>

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <string>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// The access ACL as the kernel keeps it: a version, then entries of a tag, permissions and an id.
constexpr const char *kAccessACL = "system.posix_acl_access";
constexpr size_t kHeaderBytes = sizeof(posix_acl_xattr_header);
constexpr size_t kEntryBytes = sizeof(posix_acl_xattr_entry);
constexpr int kReadAttempts = 4;

// The ACL of the file open as `fd`, empty when it has none beyond its permissions or its file system keeps
// none. False, with errno, when it cannot be read.
bool ReadAccessACL(int fd, std::string &acl) {
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
        const ssize_t size = ::getxattr(path.c_str(), kAccessACL, nullptr, 0);
        if (size < 0) {
            acl.clear();
            return errno == ENODATA || errno == EOPNOTSUPP;
        }
        acl.resize(size_t(size));
        const ssize_t got = ::getxattr(path.c_str(), kAccessACL, acl.data(), acl.size());
        if (got >= 0) {
            acl.resize(size_t(got));
            return true;
        }
        // It grew in between: asked again.
        if (errno != ERANGE)
            return false;
    }
    return false;
}

// The group's rights and the others' both cut to what each had: a member of the new group had the others'
// rights, a member of the old group now counts among the others.
mode_t NarrowMode(mode_t mode) {
    const mode_t both = (mode >> 3) & mode & 07;
    return (mode & ~mode_t(077)) | both << 3 | both;
}

// The same for an ACL, whose named entries stay: the owning group's entry is cut to what the old group, the
// others and every named group had (a member of a named group matched only that), and the others' entry to
// what the old group had through the mask. False, with errno, for an ACL of another layout.
bool NarrowACL(std::string &acl) {
    auto *bytes = reinterpret_cast<uint8_t *>(acl.data());
    if (acl.size() < kHeaderBytes || (acl.size() - kHeaderBytes) % kEntryBytes != 0 ||
        ReadLittleEndian32(bytes) != POSIX_ACL_XATTR_VERSION) {
        errno = EINVAL;
        return false;
    }
    uint16_t owningGroup = 07, others = 07, mask = 07, namedGroups = 07;
    for (size_t at = kHeaderBytes; at < acl.size(); at += kEntryBytes) {
        const uint16_t rights = ReadLittleEndian16(bytes + at + 2) & 07;
        switch (ReadLittleEndian16(bytes + at)) {
        case ACL_GROUP_OBJ:
            owningGroup = rights;
            break;
        case ACL_OTHER:
            others = rights;
            break;
        case ACL_MASK:
            mask = rights;
            break;
        case ACL_GROUP:
            namedGroups &= rights;
            break;
        default:
            break;
        }
    }
    for (size_t at = kHeaderBytes; at < acl.size(); at += kEntryBytes) {
        const uint16_t tag = ReadLittleEndian16(bytes + at);
        if (tag == ACL_GROUP_OBJ)
            StoreLittleEndian16(bytes + at + 2, static_cast<uint16_t>(owningGroup & others & namedGroups));
        else if (tag == ACL_OTHER)
            StoreLittleEndian16(bytes + at + 2, static_cast<uint16_t>(others & owningGroup & mask));
    }
    return true;
}

} // namespace

bool KeepReplacedFileAccess(int replaced, const struct stat &info, int file) {
    struct stat now {};
    if (::fstat(file, &now) != 0)
        return false;
    // Only a member of the group (or root) may give it; the folder's set-group-ID may have given another.
    const bool groupKept = now.st_gid == info.st_gid || ::fchown(file, uid_t(-1), info.st_gid) == 0;
    std::string acl;
    if (!ReadAccessACL(replaced, acl))
        return false;
    mode_t mode = info.st_mode & 07777 & ~mode_t(S_ISUID | S_ISGID);
    if (!groupKept)
        mode = NarrowMode(mode);
    if (acl.empty()) {
        // What the new file took from its folder's default ACL was not the replaced file's.
        if (::fremovexattr(file, kAccessACL) != 0 && errno != ENODATA && errno != EOPNOTSUPP)
            return false;
        return ::fchmod(file, mode) == 0;
    }
    if (!groupKept && !NarrowACL(acl))
        return false;
    // The group and the others get their rights from the ACL alone, never for a moment from the mode.
    return ::fchmod(file, mode & ~mode_t(077)) == 0 &&
           ::fsetxattr(file, kAccessACL, acl.data(), acl.size(), 0) == 0;
}

std::optional<bool> KeepAccessOfUsersFile(int folder, const char *name, int file) {
    const ::Descriptor replaced(::openat(folder, name, O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    if (!replaced.Valid() || ::fstat(replaced.Get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        info.st_uid != ::geteuid())
        return std::nullopt;
    return KeepReplacedFileAccess(replaced.Get(), info, file);
}
