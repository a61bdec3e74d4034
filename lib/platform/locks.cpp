// Byte-range locks.
#include <fcntl.h>

#include <cerrno>

#include "platform/platform.h"
#include "platform/posix.h"
#include "platform/seam.h"

namespace tabdb::plat {

// Byte ranges are open-file-description locks (F_OFD_SETLK).  Classic fcntl
// record locks (F_SETLK) belong to the process: they never conflict with
// another open of the same file in the same process, and closing any
// descriptor of the file drops all of them.  OFD locks belong to one open,
// conflict with every other open in this process or another, and go away
// only when that open is closed.  F_OFD_SETLKW is never used: a lock held
// elsewhere fails at once.
//
// A length of 0 is refused (invalid function): to the system it would mean
// "up to the end of the file and beyond", a lock of everything, and DOS has
// no such range.
uint16_t lock(int16_t fh, uint8_t mode, uint32_t offset, uint32_t length) {
    if (Injected f = consult(Call::Lock); f.error) return f.error;
    if (!settings().sharing_installed) return kErrInvalidFunction;
    if (mode > 1 || length == 0) return kErrInvalidFunction;
    struct flock fl {};
    fl.l_whence = SEEK_SET;
    fl.l_start = off_t(offset);
    fl.l_len = off_t(length);
    fl.l_pid = 0;
    if (mode == 1) {
        fl.l_type = F_UNLCK;
    } else {
        // A write lock needs a descriptor open for writing; a read-only open
        // takes a read lock, which still excludes every write lock.
        const int access = ::fcntl(fh, F_GETFL);
        if (access < 0) return dos_error(errno, Origin::Lock);
        fl.l_type = (access & O_ACCMODE) == O_RDONLY ? F_RDLCK : F_WRLCK;
    }
    if (::fcntl(fh, F_OFD_SETLK, &fl) != 0) return dos_error(errno, Origin::Lock);
    return 0;
}

}  // namespace tabdb::plat
