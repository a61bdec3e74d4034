// The platform layer: the few operating-system services the library needs,
// in the shape the handle layer expects of a DOS-like system.  Every file
// call answers with a DOS error number (0 for success; dos_errors.h holds
// the table of them); the Linux errno is turned into that number in exactly
// one place (errno_map.cpp).  The calls are kept by service: files.cpp,
// positions.cpp (reads, writes, seeks), locks.cpp, system.cpp, memory.cpp.
//
// The layer is also the library's test seam: every call can be made to fail
// on its Nth use (see fault.h), and the system facts that a Linux machine
// never varies by itself (the handle table size, the system's file total,
// the system version, file-sharing support, today's date) are settings.
#ifndef TABDB_PLATFORM_H
#define TABDB_PLATFORM_H

#include <cstddef>
#include <cstdint>

#include "platform/dos_errors.h"

namespace tabdb::plat {

// Open mode byte: access in bits 0-2, sharing in bits 4-6.
constexpr uint8_t kAccessRead = 0x00;
constexpr uint8_t kAccessWrite = 0x01;
constexpr uint8_t kAccessReadWrite = 0x02;
constexpr uint8_t kShareCompat = 0x00;
constexpr uint8_t kShareDenyAll = 0x10;
constexpr uint8_t kShareDenyWrite = 0x20;
constexpr uint8_t kShareDenyRead = 0x30;
constexpr uint8_t kShareDenyNone = 0x40;

// Seek origins.
constexpr uint8_t kSeekSet = 0;
constexpr uint8_t kSeekCur = 1;
constexpr uint8_t kSeekEnd = 2;

// ---- The errno map ----------------------------------------------------------

// Which kind of call failed: the same errno means different things to an
// open (a sharing conflict) and to a byte-range lock (a lock conflict).
enum class Origin { File, Share, Lock };

// The one translation of an errno into a DOS error number.  path is the path
// an open was given: a missing file in an existing directory is "file not
// found", anything else missing "path not found".  Allocates nothing and
// throws nothing.
uint16_t dos_error(int err, Origin origin, const char *path = nullptr) noexcept;

// ---- File calls: each returns 0 or a DOS error number ---------------------

// Create or truncate, read and write, compatibility sharing mode.  The
// file's name becomes durable with its first commit.
uint16_t create(const char *path, int16_t *fh);
// Open an existing file with an access and sharing mode byte.  A sharing
// mode other than compatibility excludes conflicting opens of the same file
// by this process or any other (error 32).
uint16_t open(const char *path, uint8_t mode, int16_t *fh);
uint16_t close(int16_t fh);
// Whether a regular file exists at path: a look that opens nothing, for
// choosing among the names a file may have (a memo file's extension case).
bool file_exists(const char *path);
uint16_t read(int16_t fh, void *buf, uint16_t count, uint16_t *done);
uint16_t write(int16_t fh, const void *buf, uint16_t count, uint16_t *done);
// Moves the position by a signed offset from an origin; reports the new
// position (32-bit, as DOS does).
uint16_t seek(int16_t fh, int32_t offset, uint8_t origin, uint32_t *newpos);
uint16_t duplicate(int16_t fh, int16_t *newfh);
// Puts the file's data and length on stable storage, and at the first commit
// of a file that create() made, its name in its directory.
uint16_t commit(int16_t fh);
// mode 0 locks, 1 unlocks; never waits.  Locks of one open exclude
// overlapping locks of every other open of the file, in this process or
// another.
uint16_t lock(int16_t fh, uint8_t mode, uint32_t offset, uint32_t length);
// Device information of a handle; bit 15 set for a remote file.
uint16_t device_info(int16_t fh, uint16_t *info);
// Appends bytes to the file at path, creating it if need be, and closes it
// again: the bytes are in the file when the call returns.  The path is no
// DOS handle's and takes none.  The trace log writes its lines with it.
uint16_t append(const char *path, const void *bytes, size_t count);

// ---- System facts ---------------------------------------------------------

// major * 256 + minor.
uint16_t version();
// Whether file-sharing support is installed.
bool sharing_installed();
// Entries of the process's file-handle table (DOS default 20).
int handle_table_size();
// Installs a handle table of n entries (raising the process's descriptor
// limit when needed); 0 or a DOS error number.
uint16_t set_handle_table_size(int n);
// File entries of the whole system.
int system_file_total();
// Whether a handle number is open in this process (whoever opened it).
bool handle_in_use(int16_t fh);
// Today's local date; weekday 0 is Sunday.
void today(int16_t *year, int16_t *month, int16_t *day, int16_t *weekday);

// ---- Memory -------------------------------------------------------------------

void *mem_alloc(size_t size);
void *mem_realloc(void *block, size_t size);
void mem_free(void *block);

}  // namespace tabdb::plat

#endif
