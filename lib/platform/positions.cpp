// Reads, writes and seeks, at the file positions the layer keeps.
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
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <bitset>
#include <cerrno>
#include <climits>

#include "platform/observer.h"
#include "platform/platform.h"
#include "platform/posix.h"
#include "platform/seam.h"

namespace tabdb::plat {

namespace {

constexpr size_t kHandleNumbers = size_t(INT16_MAX) + 1;  // every handle admit() gives
std::array<uint64_t, kHandleNumbers> positions{};
// Indexed with [], not test/set/reset, whose range checks can throw: every
// index here is a handle number below kHandleNumbers.
std::bitset<kHandleNumbers> kept;

}  // namespace

bool keeps_position(int16_t fh) { return fh >= 0 && kept[size_t(fh)]; }

void keep_position(int fd, bool keep) {
    if (fd < 0 || size_t(fd) >= kHandleNumbers) return;
    positions[size_t(fd)] = 0;
    kept[size_t(fd)] = keep;
}

uint16_t give_position_back(int16_t fh) {
    if (::lseek(fh, off_t(positions[size_t(fh)]), SEEK_SET) < 0) return dos_error(errno, Origin::File);
    kept[size_t(fh)] = false;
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

}  // namespace tabdb::plat
