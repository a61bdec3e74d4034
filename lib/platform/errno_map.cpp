// The one translation of errno into DOS error numbers.
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "platform/dos_errors.h"
#include "platform/posix.h"

namespace tabdb::plat {

namespace {

bool directory_exists(const std::string &dir) {
    struct stat st {};
    return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The parent directory of a path, as the open would look for it.
std::string parent_of(const char *path) {
    std::string p(path ? path : "");
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    const auto slash = p.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return p.substr(0, slash);
}

}  // namespace

uint16_t dos_error(int err, Origin origin, const char *path) {
    switch (err) {
    case ENOENT:
        return path && directory_exists(parent_of(path)) ? kErrFileNotFound : kErrPathNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return kErrPathNotFound;
    case EMFILE:
    case ENFILE:
        return kErrTooManyOpen;
    case EAGAIN:  // also EWOULDBLOCK
        if (origin == Origin::Share) return kErrSharingViolation;
        if (origin == Origin::Lock) return kErrLockViolation;
        return kErrGeneralFailure;
    case EACCES:
        if (origin == Origin::Lock) return kErrLockViolation;
        return kErrAccessDenied;
    case EDEADLK:
        return origin == Origin::Lock ? kErrLockViolation : kErrGeneralFailure;
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
    case EEXIST:
        return kErrAccessDenied;
    case EBADF:
        return kErrInvalidHandle;
    case ENOLCK:
        return kErrSharingBufferFull;
    case ENOMEM:
        return kErrNoMemory;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return kErrDiskFull;
    case EINVAL:
    case ESPIPE:
    case EOVERFLOW:
    case ENOTSUP:
        return kErrInvalidFunction;
    case ENXIO:
    case ENODEV:
        return kErrInvalidDrive;
    case EIO:
    default:
        return kErrGeneralFailure;
    }
}

}  // namespace tabdb::plat
