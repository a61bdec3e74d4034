// Writes that finish: the whole buffer, however the system splits it.
#ifndef TABLOAD_FILE_IO_H
#define TABLOAD_FILE_IO_H

#include <cstddef>

namespace tabload {

// All size bytes to the descriptor, retried after a signal and after a
// short write; false with errno set on failure (ENOSPC for a write that
// took nothing).
bool write_all(int fd, const char *data, size_t size);

}  // namespace tabload

#endif
