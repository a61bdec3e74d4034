// The DOS file calls on Linux that open, close and commit a file: a handle
// is the file descriptor number, and the modelled handle table decides which
// descriptors are handles.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>

#include "platform/newnames.h"
#include "platform/observer.h"
#include "platform/platform.h"
#include "platform/posix.h"
#include "platform/seam.h"

namespace tabdb::plat {

namespace {

// The modelled process handle table: a descriptor at or above its size is no
// DOS handle, so the open that produced it is undone and refused.
uint16_t admit(int fd, int16_t *fh) {
    if (fd >= settings().handle_table || fd > INT16_MAX) {
        ::close(fd);
        return kErrTooManyOpen;
    }
    *fh = int16_t(fd);
    return 0;
}

int open_retrying(const char *path, int flags, mode_t perms = 0) {
    int fd;
    do fd = ::open(path, flags | O_CLOEXEC, perms);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// Sharing modes are whole-file locks on the open file description (flock),
// not byte-range locks: a flock belongs to one open of the file, so an
// exclusive open keeps out every other open, including a second open by
// this same process, and it lasts exactly as long as that open (and its
// duplicates).  A conflict is a sharing violation.
enum class Share { Probe, Shared, Exclusive };

// The lock of an open that has just been closed can outlive the close: a
// process that looked at the open file a moment before (one reading
// /proc/<pid>/fd, a monitor) drops the last reference, and the lock with it,
// a little later.  To DOS a closed file is closed, so a conflict is tried
// again after each of these waits (under 15 ms in all) before it counts; an open
// the file really has keeps it out all the same.
constexpr std::array<long, 5> kShareRetryWaitsNs = {100'000, 300'000, 1'000'000, 3'000'000, 10'000'000};

void wait_ns(long ns) {
    struct timespec left {0, ns};
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {}
}

uint16_t take_share(int fd, Share share) {
    const int op = (share == Share::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
    for (size_t waited = 0; ::flock(fd, op) != 0; ++waited) {
        if (errno != EWOULDBLOCK || waited == kShareRetryWaitsNs.size()) return dos_error(errno, Origin::Share);
        if (Injected f = consult(Call::ShareWait); f.error) return f.error;
        wait_ns(kShareRetryWaitsNs[waited]);
    }
    // Compatibility mode only asks whether the file is open exclusively.
    if (share == Share::Probe) ::flock(fd, LOCK_UN);
    return 0;
}

// Closes a descriptor whose open is being undone, keeping the first error.
uint16_t undo_open(int fd, uint16_t error) {
    ::close(fd);
    return error;
}

bool lookup_access(uint8_t access, int *flags) {
    switch (access) {
    case kAccessRead: *flags = O_RDONLY; return true;
    case kAccessWrite: *flags = O_WRONLY; return true;
    case kAccessReadWrite: *flags = O_RDWR; return true;
    default: return false;
    }
}

bool lookup_share(uint8_t sharing, Share *share) {
    switch (sharing) {
    case kShareCompat: *share = Share::Probe; return true;
    case kShareDenyAll:
    case kShareDenyWrite:  // write and read denial are taken as deny-all
    case kShareDenyRead: *share = Share::Exclusive; return true;
    case kShareDenyNone: *share = Share::Shared; return true;
    default: return false;
    }
}

constexpr uint8_t kAccessMask = 0x07;
constexpr uint8_t kShareMask = 0x70;
constexpr uint8_t kReservedBit = 0x08;

}  // namespace

uint16_t create(const char *path, int16_t *fh) {
    if (Injected f = consult(Call::Create); f.error) return f.error;
    // Not O_TRUNC: a file that is open exclusively elsewhere must not lose
    // its contents to a create that is then refused.
    const int fd = open_retrying(path, O_RDWR | O_CREAT, 0666);
    if (fd < 0) return dos_error(errno, Origin::File, path);
    if (uint16_t e = take_share(fd, Share::Probe)) return undo_open(fd, e);
    if (::ftruncate(fd, 0) != 0) return undo_open(fd, dos_error(errno, Origin::File));
    if (int err = remember_new_name(fd, path)) return undo_open(fd, dos_error(err, Origin::File));
    if (uint16_t e = admit(fd, fh)) return e;
    keep_position(fd, true);  // ftruncate succeeds on regular files only
    report({FileOp::Created, *fh, -1, path});
    return 0;
}

uint16_t open(const char *path, uint8_t mode, int16_t *fh) {
    if (Injected f = consult(Call::Open); f.error) return f.error;
    int flags = 0;
    Share share{};
    if ((mode & kReservedBit) || !lookup_access(mode & kAccessMask, &flags) ||
        !lookup_share(mode & kShareMask, &share))
        return kErrInvalidAccess;
    const int fd = open_retrying(path, flags);
    if (fd < 0) return dos_error(errno, Origin::File, path);
    struct stat st {};
    if (::fstat(fd, &st) != 0) return undo_open(fd, dos_error(errno, Origin::File));
    // Linux opens a directory for reading; DOS refuses it as it refuses a
    // directory opened for writing.
    if (S_ISDIR(st.st_mode)) return undo_open(fd, dos_error(EISDIR, Origin::File));
    if (uint16_t e = take_share(fd, share)) return undo_open(fd, e);
    if (uint16_t e = admit(fd, fh)) return e;
    keep_position(fd, S_ISREG(st.st_mode));
    report({FileOp::Opened, *fh, -1, path});
    return 0;
}

uint16_t close(int16_t fh) {
    if (Injected f = consult(Call::Close); f.error) return f.error;
    // Never retried: after EINTR the descriptor is already gone on Linux,
    // and a retry could close a descriptor another open just received.
    const int rc = ::close(fh);
    const int err = errno;
    if (keeps_position(fh)) keep_position(fh, false);
    if (rc != 0 && err != EINTR) return dos_error(err, Origin::File);
    report({FileOp::Closed, fh});
    return 0;
}

bool file_exists(const char *path) {
    struct stat st {};
    return ::stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

uint16_t duplicate(int16_t fh, int16_t *newfh) {
    if (Injected f = consult(Call::Duplicate); f.error) return f.error;
    const int fd = ::fcntl(fh, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return dos_error(errno, Origin::File);
    // Both handles move one position from now on: the system's.
    if (keeps_position(fh))
        if (uint16_t e = give_position_back(fh)) return undo_open(fd, e);
    keep_position(fd, false);
    if (uint16_t e = admit(fd, newfh)) return e;
    report({FileOp::Duplicated, *newfh, fh});
    return 0;
}

uint16_t commit(int16_t fh) {
    if (Injected f = consult(Call::Commit); f.error) return f.error;
    // A commit must put the data written and the file's length on stable
    // storage.  fdatasync is the cheapest call that does: it writes the data
    // and the metadata needed to read it back, a grown length included, and
    // leaves only the times to the system.  fsync costs as much or more (it
    // also writes the times), O_DSYNC would make each of a write-back's two
    // writes a commit of its own, and sync_file_range writes no metadata and
    // flushes no disk cache, so it does not meet the guarantee.  On a file
    // that grows with every write-back, as a loaded table does, the system
    // must journal the new length either way, so fdatasync and fsync cost
    // about the same there; bench/tools/commit_cost measures them.
    int rc;
    do rc = ::fdatasync(fh);
    while (rc != 0 && errno == EINTR);
    if (rc != 0) return dos_error(errno, Origin::File);
    // fdatasync leaves a new file's directory entry in memory: the first
    // commit of a file this process created commits its directory too.  A
    // failure there is the commit's failure, and the next commit tries again.
    if (new_name_pending(fh)) {
        if (Injected f = consult(Call::CommitDirectory); f.error) return f.error;
        if (int err = commit_new_name(fh)) return dos_error(err, Origin::File);
        report({FileOp::NameCommitted, fh});
    }
    report({FileOp::Committed, fh});
    return 0;
}

uint16_t device_info(int16_t fh, uint16_t *info) {
    if (Injected f = consult(Call::DeviceInfo); f.error) return f.error;
    struct stat st {};
    if (::fstat(fh, &st) != 0) return dos_error(errno, Origin::File);
    *info = 0;  // a local file: bit 15 (remote) and bit 7 (device) clear
    return 0;
}

uint16_t append(const char *path, const void *bytes, size_t count) {
    if (Injected f = consult(Call::Append); f.error) return f.error;
    // Read and write, as a stream opened for appending ("a+") asks for.
    const int fd = open_retrying(path, O_RDWR | O_CREAT | O_APPEND, 0666);
    if (fd < 0) return dos_error(errno, Origin::File);
    const auto *p = static_cast<const char *>(bytes);
    size_t put = 0;
    uint16_t error = 0;
    while (put < count) {
        const ssize_t n = ::write(fd, p + put, count - put);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = n < 0 ? dos_error(errno, Origin::File) : kErrDiskFull;
            break;
        }
        put += size_t(n);
    }
    ::close(fd);
    return error;
}

}  // namespace tabdb::plat
