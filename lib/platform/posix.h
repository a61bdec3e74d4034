// What the platform layer's Linux files share beyond platform.h (where the
// errno map, errno_map.cpp, is declared): the file positions the layer keeps
// for the regular files it opened (positions.cpp).  Only the platform layer
// includes this.
#ifndef TABDB_PLATFORM_POSIX_H
#define TABDB_PLATFORM_POSIX_H

#include <cstdint>

namespace tabdb::plat {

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
