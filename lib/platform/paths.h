// The directory part of a path, which the commit of a new file's directory
// and the translation of a missing file's error both look for.
#ifndef TABDB_PLATFORM_PATHS_H
#define TABDB_PLATFORM_PATHS_H

#include <climits>
#include <cstring>

namespace tabdb::plat {

// The directory part of path into out (".", "/" or the part before the last
// slash, trailing slashes aside); false when it does not fit.  The copy is on
// the caller's stack, so an error path allocates nothing.
inline bool directory_of(const char *path, char (&out)[PATH_MAX]) {
    size_t end = std::strlen(path);
    while (end > 1 && path[end - 1] == '/') --end;
    size_t slash = end;
    while (slash > 0 && path[slash - 1] != '/') --slash;
    if (slash == 0) {
        std::strcpy(out, ".");
        return true;
    }
    size_t length = slash - 1;    // without the slash itself
    if (length == 0) length = 1;  // the root keeps its slash
    if (length >= sizeof out) return false;
    std::memcpy(out, path, length);
    out[length] = '\0';
    return true;
}

}  // namespace tabdb::plat

#endif
