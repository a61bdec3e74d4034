/*
 * Repeats write until the buffer is out, and takes a stream's size from fstat on its descriptor.
 */
#include "file_io.h"

#include <sys/stat.h>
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
        // Without this exit, a write that takes nothing would be repeated forever.
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        data += n;
        size -= size_t(n);
    }
    return true;
}

bool regular_file_size(std::FILE *file, uint64_t &size) {
    const int fd = file ? ::fileno(file) : -1;
    struct stat st {};
    // On false, size keeps the value the caller gave it.
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    size = uint64_t(st.st_size);
    return true;
}

}  // namespace tabload
