#include "replacement.h"

#include <dirent.h>
#include <libgen.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "encodings.h"

namespace tabload {

namespace {

constexpr std::string_view kDirectoryName = "/.tabload-XXXXXX";
// The files a table may have beside it, by extension: its encoding and its
// memo files (in either case, as other programs name them).
constexpr std::string_view kCompanions[] = {".cpg", ".dbt", ".fpt", ".DBT", ".FPT"};

bool exists(const char *path) { return ::access(path, F_OK) == 0; }

// Commits the directory's entries, so that a rename is on the disk.
void sync_directory(const char *dir) {
    const int fd = ::open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// The directory the path's file is in, as the system names it (dirname
// works on a copy); false when the path is longer than a path can be.
bool directory_of(const char *path, char (&dir)[PATH_MAX]) {
    char copy[PATH_MAX];
    if (std::strlen(path) >= sizeof copy) return false;
    std::strcpy(copy, path);
    const char *directory = ::dirname(copy);
    if (std::strlen(directory) >= sizeof dir) return false;
    std::strcpy(dir, directory);
    return true;
}

}  // namespace

Replacement::~Replacement() {
    if (started_) remove_directory();
}

namespace {

// The table the output names: a symbolic link stays a link, and the table
// it points to is the one replaced, the new one built beside that table.
// 0 or an errno.
int resolve(const char *&output, char (&target)[PATH_MAX]) {
    struct stat st {};
    if (::lstat(output, &st) == 0 && S_ISLNK(st.st_mode)) {
        if (!::realpath(output, target)) return errno;
        output = target;
    }
    return 0;
}

}  // namespace

int Replacement::refusal(const char *output) {
    char target[PATH_MAX], dir[PATH_MAX];
    if (const int error = resolve(output, target); error != 0) return error;
    if (!directory_of(output, dir)) return ENAMETOOLONG;
    return ::access(dir, W_OK | X_OK) == 0 ? 0 : errno;
}

int Replacement::start(const char *output) {
    if (const int error = resolve(output, target_); error != 0) return error;
    output_ = output;
    if (!directory_of(output, directory_)) return ENAMETOOLONG;
    const size_t length = std::strlen(directory_);
    if (length + kDirectoryName.size() >= sizeof directory_) return ENAMETOOLONG;
    kDirectoryName.copy(directory_ + length, kDirectoryName.size());
    directory_[length + kDirectoryName.size()] = '\0';
    const char *slash = std::strrchr(output, '/');
    const char *name = slash ? slash + 1 : output;
    if (!::mkdtemp(directory_)) return errno;
    // mkdtemp filled in the X's: the path follows.
    if (size_t(std::snprintf(path_, sizeof path_, "%s/%s", directory_, name)) >= sizeof path_) {
        ::rmdir(directory_);
        return ENAMETOOLONG;
    }
    started_ = true;
    return 0;
}

int Replacement::commit() {
    // The new files get the old ones' permission bits, a companion the old
    // table's when it had none of its kind: a table kept from other users
    // keeps its memo text from them too.
    struct stat old_table {};
    const bool table_mode = ::stat(output_, &old_table) == 0;
    // The companions first, then the table: a reader of the output's name
    // sees the new table only with its own files beside it.
    for (std::string_view extension : kCompanions) {
        PathText from, to;
        if (!sibling_path(path_, extension, from) || !sibling_path(output_, extension, to)) return ENAMETOOLONG;
        if (exists(from)) {
            struct stat old {};
            if (::stat(to, &old) == 0) {
                if (::chmod(from, old.st_mode & 07777) != 0) return errno;
            } else if (table_mode && ::chmod(from, old_table.st_mode & 07777) != 0) {
                return errno;
            }
            if (::rename(from, to) != 0) return errno;
        } else if (::unlink(to) != 0 && errno != ENOENT) {
            return errno;
        }
    }
    if (table_mode && ::chmod(path_, old_table.st_mode & 07777) != 0) return errno;
    if (::rename(path_, output_) != 0) return errno;
    char dir[PATH_MAX];
    if (directory_of(output_, dir)) sync_directory(dir);
    remove_directory();
    started_ = false;
    return 0;
}

void Replacement::remove_directory() {
    if (DIR *dir = ::opendir(directory_)) {
        while (const dirent *entry = ::readdir(dir)) {
            const std::string_view name = entry->d_name;
            if (name == "." || name == "..") continue;
            char path[PATH_MAX];
            if (size_t(std::snprintf(path, sizeof path, "%s/%s", directory_, entry->d_name)) < sizeof path)
                ::unlink(path);
        }
        ::closedir(dir);
    }
    ::rmdir(directory_);
}

}  // namespace tabload
