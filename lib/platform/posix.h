// What the platform layer's Linux files share: the one translation of errno
// into DOS error numbers (errno_map.cpp), and the file positions the layer
// keeps for the regular files it opened (positions.cpp).  Only the platform
// layer includes this.
#ifndef TABDB_PLATFORM_POSIX_H
#define TABDB_PLATFORM_POSIX_H

#include <cstdint>

namespace tabdb::plat {

// Which kind of call failed: the same errno means different things to an
// open (a sharing conflict) and to a byte-range lock (a lock conflict).
enum class Origin { File, Share, Lock };

// The one translation of errno into DOS error numbers.  Callers pass the
// errno they saved right after the failing call, before any cleanup; a path
// tells a missing file from a missing directory.
uint16_t dos_error(int err, Origin origin, const char *path = nullptr);

// Whether the layer keeps the position of a handle (a regular file it
// opened), rather than the system.
bool keeps_position(int16_t fh);
// From now on the layer keeps the descriptor's position, from 0, or leaves
// it to the system.
void keep_position(int fd, bool keep);
// Hands a kept position over to the system's position of the descriptor.
uint16_t give_position_back(int16_t fh);

}  // namespace tabdb::plat

#endif
