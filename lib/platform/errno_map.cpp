// The one translation of errno into DOS error numbers.
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/paths.h"
#include "platform/platform.h"

namespace tabdb::plat {

namespace {

bool directory_exists(const char *dir) {
    struct stat st {};
    return ::stat(dir, &st) == 0 && S_ISDIR(st.st_mode);
}

// Whether the directory that would hold the path's file exists, as the open
// would look for it.  A path too long to copy is one the system refuses to
// look up at all.
bool parent_exists(const char *path) {
    char dir[PATH_MAX];
    return std::strlen(path) < sizeof dir && directory_of(path, dir) && directory_exists(dir);
}

}  // namespace

uint16_t dos_error(int err, Origin origin, const char *path) noexcept {
    switch (err) {
    case ENOENT:
        return path && parent_exists(path) ? kErrFileNotFound : kErrPathNotFound;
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
