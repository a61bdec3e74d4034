/*
 * Loops over write, advancing past the bytes taken until none remain.
 */
#include "file_io.h"

#include <unistd.h>

#include <cerrno>

namespace tabload {

bool write_all(int fd, const char *data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // A write of 0 sets no errno, and retrying it could loop forever.
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        data += n;
        size -= size_t(n);
    }
    return true;
}

}  // namespace tabload
