// dlock: byte-range locks that guard a table shared between processes.  An
// open table holds at most one lock: the whole file, the record count, or
// one record.  Where the locked bytes lie depends on the dialect's scheme;
// two schemes place them far beyond the bytes of any practical table, the
// third locks the file's own bytes.  After every lock the record count is
// read again, since another process may have appended meanwhile.
#include <array>

#include "runtime/runtime.h"
#include "table/table.h"

namespace tabdb {
namespace {

constexpr Module kModule{"dlock"};

// The ranges of one lock scheme.  A record lock covers either the record's
// own bytes (its file position, marked by OR-ing in `record_mark`) or the
// single byte `record_mark` + n.
struct SchemeRanges {
    LockRange file;
    LockRange count;
    bool record_at_position;
    uint32_t record_mark;
    bool record_whole;  // the range is reclen bytes long, else 1
};

constexpr uint32_t kAll = 0x7FFFFFFFu;
constexpr uint32_t kHighBase = 0x40000000u;
constexpr uint32_t kBillion = 1000000000u;

// Indexed by LockScheme: plain, high, billion.
inline constexpr std::array<SchemeRanges, 3> kSchemes{{
    {{0, kAll}, {kOffsetRecCount, 4}, true, 0, true},
    {{kHighBase, kAll}, {kHighBase | kOffsetRecCount, 4}, true, kHighBase, false},
    {{kBillion, kBillion}, {kBillion, 1}, false, kBillion, false},
}};

// The failure sites of the module, one row per operation: its public
// entry, releasing the held lock, locking, re-reading the count (the unlock
// neither locks nor re-reads).
struct LockSites {
    int entry;
    int release;
    int lock;
    int reread;
};
constexpr LockSites kFileSites{69, 283, 316, 321};
constexpr LockSites kCountSites{124, 368, 403, 409};
constexpr LockSites kRecordSites{182, 451, 488, 493};
constexpr LockSites kUnlockSites{234, 531, 0, 0};

// Releases what the table holds, locks the new range, re-reads the count.
// Between the release and the lock the table holds nothing.
int16_t take_lock(TableControl *t, uint8_t kind, int32_t n, const LockSites &sites) {
    if (t->lockstate != kLockNone &&
        hlock(t->handle, HLOCK_UNLOCK, t->lockoffset, t->locklength) < 0)
        return relay(kModule, sites.release);

    const LockRange r = lock_range(t->dialect, t->hdrlen(), t->reclen(), kind, n);
    t->lockoffset = r.offset;
    t->locklength = r.length;
    t->lockedrec = kind == kLockRecord ? n : 0;
    t->lockstate = kLockNone;
    if (hlock(t->handle, HLOCK_LOCK, r.offset, r.length) < 0) return relay(kModule, sites.lock);
    t->lockstate = kind;
    if (dhgetcount(t) < 0) return relay(kModule, sites.reread);
    return status_so_far();
}

// The public forms select the table and leave a table that is not shared
// alone: no file call, status 0.  The lock's failure is its own status; its
// sites wrote the trace lines.
template <typename Lock>
int16_t on_shared(int16_t table, int site, Lock lock) {
    if (dslock(table) < 0) return relay(kModule, site);
    TableControl *t = current_table();
    if (!t->is(kOpenShared)) return status_so_far();
    return lock(t);
}

}  // namespace

// The position of record n is (n - 1) * reclen + hdrlen in 32 bits that wrap,
// as the ranges have always been computed; the header length is unsigned.
LockRange lock_range(uint8_t dialect, uint16_t hdrlen, uint16_t reclen, uint8_t kind, int32_t n) {
    const SchemeRanges &s = kSchemes[size_t(dialect_of(dialect).lock_scheme)];
    if (kind == kLockFile) return s.file;
    if (kind == kLockCount) return s.count;
    if (!s.record_at_position) return {s.record_mark + uint32_t(n), 1};
    const uint32_t pos = (uint32_t(n) - 1u) * reclen + hdrlen;
    return {pos | s.record_mark, s.record_whole ? reclen : 1u};
}

int16_t lock_file(TableControl *t) { return take_lock(t, kLockFile, 0, kFileSites); }
int16_t lock_count(TableControl *t) { return take_lock(t, kLockCount, 0, kCountSites); }
int16_t lock_record(TableControl *t, int32_t recno) {
    return take_lock(t, kLockRecord, recno, kRecordSites);
}

int16_t release_lock(TableControl *t) {
    if (t->lockstate == kLockNone) return status_so_far();
    if (hlock(t->handle, HLOCK_UNLOCK, t->lockoffset, t->locklength) < 0)
        return relay(kModule, kUnlockSites.release);
    t->lockstate = kLockNone;
    return status_so_far();
}

}  // namespace tabdb

using namespace tabdb;

extern "C" {

int16_t dlockfile(int16_t table) { return on_shared(table, kFileSites.entry, lock_file); }
TABDB_EXPORT(dlockfile);
int16_t dlockcount(int16_t table) { return on_shared(table, kCountSites.entry, lock_count); }
TABDB_EXPORT(dlockcount);
int16_t dlockrec(int16_t table, int32_t recno) {
    return on_shared(table, kRecordSites.entry, [recno](TableControl *t) { return lock_record(t, recno); });
}
TABDB_EXPORT(dlockrec);
int16_t dunlock(int16_t table) { return on_shared(table, kUnlockSites.entry, release_lock); }
TABDB_EXPORT(dunlock);

}  // extern "C"
