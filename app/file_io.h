// Writes that finish: the whole buffer, however the system splits it.
#ifndef TABLOAD_FILE_IO_H
#define TABLOAD_FILE_IO_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace tabload {

// All size bytes to the descriptor, retried after a signal and after a
// short write; false with errno set on failure (ENOSPC for a write that
// took nothing).
bool write_all(int fd, const char *data, size_t size);
// The size of the regular file the stream reads; false for a stream that
// is no regular file (a pipe, a terminal) or whose file cannot be asked.
bool regular_file_size(std::FILE *file, uint64_t &size);

}  // namespace tabload

#endif
