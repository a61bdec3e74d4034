#include "creation.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cerrno>
#include <cstring>

#include "reasons.h"

namespace tabload {

namespace {

// The directory a new file at the path would be made in, into dir; false
// when it is longer than a path can be.
bool directory_of(const char *path, char (&dir)[PATH_MAX]) {
    size_t length = std::strlen(path);
    while (length > 1 && path[length - 1] == '/') --length;
    while (length > 0 && path[length - 1] != '/') --length;  // the file's own name
    while (length > 1 && path[length - 1] == '/') --length;  // the slashes before it
    if (length == 0) {
        std::strcpy(dir, ".");
        return true;
    }
    if (length >= sizeof dir) return false;
    std::memcpy(dir, path, length);
    dir[length] = '\0';
    return true;
}

}  // namespace

int file_refusal(const char *path) {
    struct stat st {};
    if (::stat(path, &st) == 0) {
        if (S_ISDIR(st.st_mode)) return EISDIR;
        return ::access(path, W_OK) == 0 ? 0 : errno;
    }
    if (errno != ENOENT) return errno;
    char directory[PATH_MAX];
    if (!directory_of(path, directory)) return ENAMETOOLONG;
    if (::stat(directory, &st) != 0) return errno;
    if (!S_ISDIR(st.st_mode)) return ENOTDIR;
    return ::access(directory, W_OK | X_OK) == 0 ? 0 : errno;
}

void explain_creation_refusal(const char *path, const FieldList &fields, uint8_t, int16_t code) {
    Reason why;
    why.text("cannot create ").text(path).text(": ");
    if (fields.size() == 0) {
        why.text("the input has no lines; ");
    } else if (const int error = file_refusal(path); error != 0) {
        why.os(error).text("; ");
    }
    why.code(code).say();
}

}  // namespace tabload
