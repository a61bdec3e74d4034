#include "input.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "file_io.h"

namespace tabload {

namespace {

constexpr std::string_view kStandardInput = "-";
constexpr std::string_view kTemporaryName = "/tabload-XXXXXX";
constexpr const char *kDefaultTemporaryDirectory = "/tmp";
constexpr size_t kCopyBlock = 64 * 1024;

OpenedInput failed(OpenedInput::Failure failure, int error) { return {nullptr, failure, error}; }

// The file behind the stream can be positioned: a file or a device that
// seeks.  Pipes, FIFOs, sockets and terminals answer ESPIPE.
bool rewindable(int fd) { return ::lseek(fd, 0, SEEK_CUR) >= 0 || errno != ESPIPE; }

// A new temporary file, its name already removed; -1 with errno on failure.
int make_temporary() {
    const char *dir = temporary_directory();
    char name[PATH_MAX];
    const size_t length = std::strlen(dir);
    if (length + kTemporaryName.size() >= sizeof name) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(name, dir, length);
    kTemporaryName.copy(name + length, kTemporaryName.size());
    name[length + kTemporaryName.size()] = '\0';
    const int fd = ::mkstemp(name);
    if (fd >= 0) ::unlink(name);
    return fd;
}

// Everything the input holds, from where it stands, into a temporary file
// positioned at its start.
OpenedInput copy_to_temporary(int from) {
    const int to = make_temporary();
    if (to < 0) return failed(OpenedInput::Failure::Make, errno);
    char block[kCopyBlock];
    for (;;) {
        const ssize_t got = ::read(from, block, sizeof block);
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            ::close(to);
            return failed(OpenedInput::Failure::Read, error);
        }
        if (!write_all(to, block, size_t(got))) {
            const int error = errno;
            ::close(to);
            return failed(OpenedInput::Failure::Copy, error);
        }
    }
    std::FILE *file = ::lseek(to, 0, SEEK_SET) == 0 ? ::fdopen(to, "r") : nullptr;
    if (!file) {
        const int error = errno;
        ::close(to);
        return failed(OpenedInput::Failure::Copy, error);
    }
    return {file, OpenedInput::Failure::None, 0};
}

}  // namespace

std::string_view input_name(const char *path) { return path == kStandardInput ? "standard input" : path; }

const char *temporary_directory() {
    const char *dir = std::getenv("TMPDIR");
    return dir && *dir ? dir : kDefaultTemporaryDirectory;
}

OpenedInput open_input(const char *path) {
    // Standard input through a descriptor of its own, so that closing the
    // input leaves descriptor 0 alone.
    const bool standard = path == kStandardInput;
    const int fd = standard ? ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0) : ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return failed(OpenedInput::Failure::Open, errno);
    if (!rewindable(fd)) {
        OpenedInput copied = copy_to_temporary(fd);
        ::close(fd);
        return copied;
    }
    std::FILE *file = ::fdopen(fd, "r");
    if (!file) {
        const int error = errno;
        ::close(fd);
        return failed(OpenedInput::Failure::Open, error);
    }
    return {file, OpenedInput::Failure::None, 0};
}

}  // namespace tabload
