// The directories still to commit for the files this process created (see
// newnames.h).
#include "platform/newnames.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

namespace tabdb::plat {

namespace {

struct NewName {
    dev_t dev;
    ino_t ino;
    std::string dir;   // absolute when it could be resolved at the create
    std::string path;  // dir and the file's own name
};

std::vector<NewName> pending;

bool same_file(const struct stat &st, const NewName &n) { return st.st_dev == n.dev && st.st_ino == n.ino; }

// Whether the path still names the file created there.
bool still_there(const NewName &n) {
    struct stat st {};
    return ::stat(n.path.c_str(), &st) == 0 && same_file(st, n);
}

// The remembered file that fd holds, or pending.end().  Entries of that
// inode whose path names another file (or none) are dropped on the way.
std::vector<NewName>::iterator find(int fd) {
    struct stat st {};
    if (pending.empty() || ::fstat(fd, &st) != 0) return pending.end();
    for (auto it = pending.begin(); it != pending.end();) {
        if (!same_file(st, *it)) {
            ++it;
        } else if (still_there(*it)) {
            return it;
        } else {
            it = pending.erase(it);
        }
    }
    return pending.end();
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

// The directory of a path and the file's name in it.
void split(const char *path, std::string *dir, std::string *name) {
    std::string p(path);
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    const auto slash = p.rfind('/');
    *dir = slash == std::string::npos ? "." : slash == 0 ? "/" : p.substr(0, slash);
    *name = slash == std::string::npos ? p : p.substr(slash + 1);
}

// The directory by an absolute path, so that a later change of the working
// directory does not matter; as given when it cannot be resolved.
std::string absolute(const std::string &dir) {
    char *resolved = ::realpath(dir.c_str(), nullptr);
    if (!resolved) return dir;
    std::string out(resolved);
    std::free(resolved);
    return out;
}

}  // namespace

int remember_new_name(int fd, const char *path) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return errno;
    std::string dir, name;
    try {
        split(path, &dir, &name);
        // Files removed or moved since they were created are forgotten, and
        // a file created again over one not yet committed is that one.
        std::erase_if(pending, [&](const NewName &n) { return same_file(st, n) || !still_there(n); });
        NewName n{st.st_dev, st.st_ino, absolute(dir), ""};
        n.path = n.dir + "/" + name;
        pending.push_back(std::move(n));
    } catch (const std::bad_alloc &) {
        return commit_directory(dir.empty() ? "." : dir.c_str());
    }
    return 0;
}

bool new_name_pending(int fd) {
    const auto it = find(fd);  // before end(): find may drop entries
    return it != pending.end();
}

int commit_new_name(int fd) {
    const auto it = find(fd);
    if (it == pending.end()) return 0;
    if (const int err = commit_directory(it->dir.c_str())) return err;
    pending.erase(it);
    return 0;
}

}  // namespace tabdb::plat
