// The directories still to commit for the files this process created (see
// newnames.h).  Every path from the C interface stays free of operator new
// and exceptions, so the few names kept here live in a small fixed table,
// their texts in memory from malloc.
#include "platform/newnames.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/paths.h"

namespace tabdb::plat {

namespace {

struct NewName {
    dev_t dev = 0;
    ino_t ino = 0;
    char *dir = nullptr;   // absolute when it could be resolved at the create
    char *path = nullptr;  // dir and the file's own name; null: a free entry
};

// A process rarely holds more than one new file whose first commit is still
// to come; when the table is full the directory is committed at once.
std::array<NewName, 16> pending;
// Entries in use: every commit asks whether its file is one of them, and
// once the directories are committed (as soon as a created file's first
// commit is made) the answer is no without a look at the table.
size_t remembered = 0;

bool same_file(const struct stat &st, const NewName &n) { return st.st_dev == n.dev && st.st_ino == n.ino; }

void forget(NewName &n) {
    if (n.path) --remembered;
    std::free(n.dir);
    std::free(n.path);
    n = NewName{};
}

// Whether the path still names the file created there.
bool still_there(const NewName &n) {
    struct stat st {};
    return ::stat(n.path, &st) == 0 && same_file(st, n);
}

// The remembered file that fd holds, or null.  Entries of that inode whose
// path names another file (or none) are dropped on the way.
NewName *find(int fd) {
    struct stat st {};
    if (remembered == 0 || ::fstat(fd, &st) != 0) return nullptr;
    for (NewName &n : pending) {
        if (!n.path || !same_file(st, n)) continue;
        if (still_there(n)) return &n;
        forget(n);
    }
    return nullptr;
}

// 0 or the errno of the open or the fsync of the directory.
int commit_directory(const char *dir) {
    int fd;
    do fd = ::open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return errno;
    int rc;
    do rc = ::fsync(fd);
    while (rc != 0 && errno == EINTR);
    const int err = rc != 0 ? errno : 0;
    ::close(fd);
    return err;
}

// The file's own name in path: what follows the last slash, trailing
// slashes aside.
const char *name_of(const char *path, size_t *length) {
    size_t end = std::strlen(path);
    while (end > 1 && path[end - 1] == '/') --end;
    size_t start = end;
    while (start > 0 && path[start - 1] != '/') --start;
    *length = end - start;
    return path + start;
}

// A malloc'd copy of dir + "/" + name, or null.
char *joined(const char *dir, const char *name, size_t name_length) {
    const size_t dir_length = std::strlen(dir);
    char *out = static_cast<char *>(std::malloc(dir_length + 1 + name_length + 1));
    if (!out) return nullptr;
    std::memcpy(out, dir, dir_length);
    out[dir_length] = '/';
    std::memcpy(out + dir_length + 1, name, name_length);
    out[dir_length + 1 + name_length] = '\0';
    return out;
}

}  // namespace

int remember_new_name(int fd, const char *path) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return errno;
    char dir[PATH_MAX];
    if (!directory_of(path, dir)) return commit_directory(".");
    // Files removed or moved since they were created are forgotten, and a
    // file created again over one not yet committed is that one.
    NewName *slot = nullptr;
    for (NewName &n : pending) {
        if (n.path && (same_file(st, n) || !still_there(n))) forget(n);
        if (!n.path && !slot) slot = &n;
    }
    // The directory by an absolute path, so that a later change of the
    // working directory does not matter; as given when it cannot be resolved.
    char *absolute = slot ? ::realpath(dir, nullptr) : nullptr;
    if (!absolute && slot) absolute = strdup(dir);
    size_t name_length = 0;
    const char *name = name_of(path, &name_length);
    char *full = absolute ? joined(absolute, name, name_length) : nullptr;
    if (!full) {
        std::free(absolute);
        return commit_directory(dir);
    }
    *slot = NewName{st.st_dev, st.st_ino, absolute, full};
    ++remembered;
    return 0;
}

bool new_name_pending(int fd) { return find(fd) != nullptr; }

int commit_new_name(int fd) {
    NewName *n = find(fd);
    if (!n) return 0;
    if (const int err = commit_directory(n->dir)) return err;
    forget(*n);
    return 0;
}

}  // namespace tabdb::plat
