// The DOS file services on Linux.  A handle is the file descriptor number;
// every failure leaves the call as a DOS error number, made from errno in
// dos_error() and nowhere else.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <bitset>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/newnames.h"
#include "platform/observer.h"
#include "platform/platform.h"
#include "platform/seam.h"

namespace tabdb::plat {

namespace {

bool directory_exists(const char *dir) {
    struct stat st {};
    return ::stat(dir, &st) == 0 && S_ISDIR(st.st_mode);
}

// Whether the directory that would hold the path's file exists, as the open
// would look for it.  The parent is cut from a copy on the stack, so the
// error path allocates nothing; a path too long to copy is one the system
// refuses to look up at all.
bool parent_exists(const char *path) {
    char dir[PATH_MAX];
    size_t end = std::strlen(path);
    if (end >= sizeof dir) return false;
    std::memcpy(dir, path, end + 1);
    while (end > 1 && dir[end - 1] == '/') --end;
    while (end > 0 && dir[end - 1] != '/') --end;
    if (end == 0) return directory_exists(".");
    if (end == 1) return directory_exists("/");
    dir[end - 1] = '\0';
    return directory_exists(dir);
}

}  // namespace

// The one translation of errno into DOS error numbers.  Callers pass the
// errno they saved right after the failing call, before any cleanup.
uint16_t dos_error(int err, Origin origin, const char *path) noexcept {
    switch (err) {
    case ENOENT:
        return path && parent_exists(path) ? kErrFileNotFound : kErrPathNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return kErrPathNotFound;
    case EMFILE:
    case ENFILE:
        return kErrTooManyOpen;
    case EAGAIN:  // also EWOULDBLOCK
        if (origin == Origin::Share) return kErrSharingViolation;
        if (origin == Origin::Lock) return kErrLockViolation;
        return 31;
    case EACCES:
        if (origin == Origin::Lock) return kErrLockViolation;
        return kErrAccessDenied;
    case EDEADLK:
        return origin == Origin::Lock ? kErrLockViolation : 31;
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
    case EEXIST:
        return kErrAccessDenied;
    case EBADF:
        return kErrInvalidHandle;
    case ENOLCK:
        return kErrSharingBufferFull;
    case ENOMEM:
        return kErrNoMemory;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return kErrDiskFull;
    case EINVAL:
    case ESPIPE:
    case EOVERFLOW:
    case ENOTSUP:
        return kErrInvalidFunction;
    case ENXIO:
    case ENODEV:
        return 15;  // invalid drive
    case EIO:
    default:
        return 31;  // general failure
    }
}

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
// duplicates).  It never waits; a conflict is a sharing violation.
enum class Share { Probe, Shared, Exclusive };

uint16_t take_share(int fd, Share share) {
    const int op = share == Share::Exclusive ? LOCK_EX : LOCK_SH;
    if (::flock(fd, op | LOCK_NB) != 0) return dos_error(errno, Origin::Share);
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

// ---- Handle positions ---------------------------------------------------------
//
// DOS keeps a file position per handle.  For the regular files the layer
// opened it keeps that position here, so a seek is arithmetic, not a system
// call, and reads and writes go to pread and pwrite at the position: the
// record cache's write-back (a seek, the records, a seek, the count, the
// commit) costs the two writes and the commit.  The system's own position of
// such a descriptor is never used.  Handles the layer did not open (a pipe,
// a device, a descriptor from elsewhere) use the system's position, and so
// do a handle and its duplicate once duplicated, because duplicates share
// one position, as the system keeps it for both.

constexpr size_t kHandleNumbers = size_t(INT16_MAX) + 1;  // every handle admit() gives
std::array<uint64_t, kHandleNumbers> positions{};
// Indexed with [], not test/set/reset, whose range checks can throw: every
// index here is a handle number below kHandleNumbers.
std::bitset<kHandleNumbers> kept;

bool keeps_position(int16_t fh) { return fh >= 0 && kept[size_t(fh)]; }

void keep_position(int fd, bool keep) {
    if (fd < 0 || size_t(fd) >= kHandleNumbers) return;
    positions[size_t(fd)] = 0;
    kept[size_t(fd)] = keep;
}

// Hands a handle over to the system's position, set to the one kept.
uint16_t give_position_back(int16_t fh) {
    if (::lseek(fh, off_t(positions[size_t(fh)]), SEEK_SET) < 0) return dos_error(errno, Origin::File);
    kept[size_t(fh)] = false;
    return 0;
}

// The limit the process had before the handle table was first enlarged.
bool limit_saved = false;
rlimit saved_limit{};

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
    if (keeps_position(fh)) kept[size_t(fh)] = false;
    if (rc != 0 && err != EINTR) return dos_error(err, Origin::File);
    report({FileOp::Closed, fh});
    return 0;
}

uint16_t read(int16_t fh, void *buf, uint16_t count, uint16_t *done) {
    const Injected f = consult(Call::Read);
    if (f.error) return f.error;
    size_t want = count;
    if (f.short_count >= 0 && size_t(f.short_count) < want) want = size_t(f.short_count);
    auto *p = static_cast<char *>(buf);
    const bool own = keeps_position(fh);
    size_t got = 0;
    // A read of 0 bytes still asks the system, so a bad handle is reported.
    do {
        const ssize_t n = own ? ::pread(fh, p + got, want - got, off_t(positions[size_t(fh)] + got))
                              : ::read(fh, p + got, want - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (got > 0) break;
            return dos_error(errno, Origin::File);
        }
        if (n == 0) break;  // end of file
        got += size_t(n);
    } while (got < want);
    if (own) positions[size_t(fh)] += got;
    *done = uint16_t(got);
    return 0;
}

uint16_t write(int16_t fh, const void *buf, uint16_t count, uint16_t *done) {
    const Injected f = consult(Call::Write);
    if (f.error) return f.error;
    size_t want = count;
    if (f.short_count >= 0 && size_t(f.short_count) < want) want = size_t(f.short_count);
    const auto *p = static_cast<const char *>(buf);
    const bool own = keeps_position(fh);
    // Where the bytes go, for the file observer only.
    const uint64_t at = own ? positions[size_t(fh)] : file_observed() ? uint64_t(::lseek(fh, 0, SEEK_CUR)) : 0;
    size_t put = 0;
    do {
        const ssize_t n = own ? ::pwrite(fh, p + put, want - put, off_t(positions[size_t(fh)] + put))
                              : ::write(fh, p + put, want - put);
        if (n < 0) {
            if (errno == EINTR) continue;
            const uint16_t e = dos_error(errno, Origin::File);
            // A full disk is a short count, as DOS reports it, not an error;
            // so is any failure after some bytes went out.
            if (put > 0 || e == kErrDiskFull) break;
            return e;
        }
        if (n == 0) break;
        put += size_t(n);
    } while (put < want);
    if (own) positions[size_t(fh)] += put;
    *done = uint16_t(put);
    if (put > 0) report({FileOp::Wrote, fh, -1, nullptr, at, buf, put});
    return 0;
}

uint16_t seek(int16_t fh, int32_t offset, uint8_t origin, uint32_t *newpos) {
    if (Injected f = consult(origin == kSeekEnd ? Call::Length : Call::Seek); f.error)
        return f.error;
    if (origin > kSeekEnd) return kErrInvalidFunction;
    if (keeps_position(fh)) {
        // What lseek would do: a position before the start is refused
        // (EINVAL), one beyond the end is allowed.
        int64_t base = 0;
        if (origin == kSeekCur) {
            base = int64_t(positions[size_t(fh)]);
        } else if (origin == kSeekEnd) {
            struct stat st {};
            if (::fstat(fh, &st) != 0) return dos_error(errno, Origin::File);
            base = int64_t(st.st_size);
        }
        const int64_t target = origin == kSeekSet ? int64_t(uint32_t(offset)) : base + offset;
        if (target < 0) return dos_error(EINVAL, Origin::File);
        positions[size_t(fh)] = uint64_t(target);
        *newpos = uint32_t(uint64_t(target));  // DOS reports 32 bits
        return 0;
    }
    int whence;
    off_t where;
    switch (origin) {
    case kSeekSet:  // a position from the start is unsigned 32-bit
        whence = SEEK_SET;
        where = off_t(uint32_t(offset));
        break;
    case kSeekCur: whence = SEEK_CUR; where = offset; break;
    default: whence = SEEK_END; where = offset; break;
    }
    const off_t pos = ::lseek(fh, where, whence);
    if (pos < 0) return dos_error(errno, Origin::File);
    *newpos = uint32_t(uint64_t(pos));  // DOS reports 32 bits
    return 0;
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

// Byte ranges are open-file-description locks (F_OFD_SETLK).  Classic fcntl
// record locks (F_SETLK) belong to the process: they never conflict with
// another open of the same file in the same process, and closing any
// descriptor of the file drops all of them.  OFD locks belong to one open,
// conflict with every other open in this process or another, and go away
// only when that open is closed.  F_OFD_SETLKW is never used: a lock held
// elsewhere fails at once.
//
// A length of 0 is refused (invalid function): to the system it would mean
// "up to the end of the file and beyond", a lock of everything, and DOS has
// no such range.
uint16_t lock(int16_t fh, uint8_t mode, uint32_t offset, uint32_t length) {
    if (Injected f = consult(Call::Lock); f.error) return f.error;
    if (!settings().sharing_installed) return kErrInvalidFunction;
    if (mode > 1 || length == 0) return kErrInvalidFunction;
    struct flock fl {};
    fl.l_whence = SEEK_SET;
    fl.l_start = off_t(offset);
    fl.l_len = off_t(length);
    fl.l_pid = 0;
    if (mode == 1) {
        fl.l_type = F_UNLCK;
    } else {
        // A write lock needs a descriptor open for writing; a read-only open
        // takes a read lock, which still excludes every write lock.
        const int access = ::fcntl(fh, F_GETFL);
        if (access < 0) return dos_error(errno, Origin::Lock);
        fl.l_type = (access & O_ACCMODE) == O_RDONLY ? F_RDLCK : F_WRLCK;
    }
    if (::fcntl(fh, F_OFD_SETLK, &fl) != 0) return dos_error(errno, Origin::Lock);
    return 0;
}

uint16_t device_info(int16_t fh, uint16_t *info) {
    struct stat st {};
    if (::fstat(fh, &st) != 0) return dos_error(errno, Origin::File);
    *info = 0;  // a local file: bit 15 (remote) and bit 7 (device) clear
    return 0;
}

uint16_t version() { return settings().version; }

bool sharing_installed() { return settings().sharing_installed; }

int handle_table_size() { return settings().handle_table; }

uint16_t set_handle_table_size(int n) {
    if (n < 1 || n > INT16_MAX + 1) return kErrInvalidFunction;
    if (!limit_saved) {
        if (::getrlimit(RLIMIT_NOFILE, &saved_limit) != 0) return dos_error(errno, Origin::File);
        limit_saved = true;
    }
    rlimit want = saved_limit;
    if (want.rlim_cur != RLIM_INFINITY && want.rlim_cur < rlim_t(n)) {
        if (want.rlim_max != RLIM_INFINITY && want.rlim_max < rlim_t(n)) return kErrTooManyOpen;
        want.rlim_cur = rlim_t(n);
    }
    if (::setrlimit(RLIMIT_NOFILE, &want) != 0) return dos_error(errno, Origin::File);
    // Back at the old limit: nothing is left to restore.
    if (want.rlim_cur == saved_limit.rlim_cur) limit_saved = false;
    settings().handle_table = n;
    return 0;
}

void restore_descriptor_limit() {
    if (!limit_saved) return;
    ::setrlimit(RLIMIT_NOFILE, &saved_limit);
    limit_saved = false;
}

int system_file_total() { return settings().system_file_total; }

bool handle_in_use(int16_t fh) { return fh >= 0 && ::fcntl(fh, F_GETFD) != -1; }

void today(int16_t *year, int16_t *month, int16_t *day, int16_t *weekday) {
    const Settings &s = settings();
    if (s.today_fixed) {
        *year = s.year;
        *month = s.month;
        *day = s.day;
        *weekday = s.weekday;
        return;
    }
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    *year = int16_t(local.tm_year + 1900);
    *month = int16_t(local.tm_mon + 1);
    *day = int16_t(local.tm_mday);
    *weekday = int16_t(local.tm_wday);
}

void *mem_alloc(size_t size) {
    if (consult(Call::Alloc).error) return nullptr;
    return std::malloc(size);
}

void *mem_realloc(void *block, size_t size) {
    if (consult(Call::Alloc).error) return nullptr;
    return std::realloc(block, size);
}

void mem_free(void *block) { std::free(block); }

}  // namespace tabdb::plat
