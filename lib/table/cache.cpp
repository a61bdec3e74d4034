// The record cache: sizing, loading, changing, appending to and writing
// back the block of records that a table not in direct mode keeps in memory.
//
// The cache's work is part of the operations it serves, and its trace lines
// name them, with the site numbers callers have always seen: sizing is
// dopen's, loading drget's, appending drput's, the write-back dflush's.
#include <cstring>

#include "runtime/runtime.h"
#include "table/table.h"

namespace tabdb {
namespace {

// The failure sites, each with the operation whose trace lines it writes.
struct Site {
    Module module;
    int number;
};
constexpr Module kOpening{"dopen"}, kLoading{"drget"}, kAppending{"drput"}, kWritingBack{"dflush"};
constexpr Site kAllocSite{kOpening, 544};
constexpr Site kLoadWriteBackSite{kLoading, 321};
constexpr Site kLoadSeekSite{kLoading, 325};
constexpr Site kLoadReadSite{kLoading, 340};
constexpr Site kAppendWriteBackSite{kAppending, 608};
constexpr Site kRecordsSeekSite{kWritingBack, 134};
constexpr Site kRecordsWriteSite{kWritingBack, 142};
constexpr Site kCountSeekSite{kWritingBack, 147};
constexpr Site kCountWriteSite{kWritingBack, 160};
constexpr Site kAutoIncWriteSite{kWritingBack, 162};

int16_t relay_at(Site site) { return relay(site.module, site.number); }
int16_t fail_at(Site site, int16_t code) { return fail(site.module, site.number, code); }

constexpr int32_t kCacheRecords = 8;
constexpr int32_t kCacheMaxBytes = 16384;
constexpr int32_t kCacheMinBytes = 512;

// Reads the block of records that starts at recno into the cache.
int16_t load(TableControl *t, int32_t recno) {
    RecordCache &c = t->cache;
    if (cache_write_back(t) < 0) return relay_at(kLoadWriteBackSite);
    const int64_t rest = int64_t(t->reccount()) - recno + 1;
    const int64_t count = rest < c.cap ? rest : c.cap;
    const uint64_t pos = t->record_pos(recno);
    if (recno < 1 || count < 1 || pos > kMaxFilePos)
        return fail_at(kLoadSeekSite, DE_POSITION);
    if (hseek(t->handle, uint32_t(pos)) < 0) return relay_at(kLoadSeekSite);
    c.count = 0;
    if (hread(t->handle, c.records, uint16_t(count * t->reclen())) < 0)
        return relay_at(kLoadReadSite);
    c.count = int16_t(count);
    c.first = recno;
    return succeed();
}

// The cached records at their place in the file.
int16_t write_records(TableControl *t) {
    const RecordCache &c = t->cache;
    const uint64_t pos = t->record_pos(c.first);
    if (pos > kMaxFilePos) return fail_at(kRecordsSeekSite, DE_POSITION);
    if (hseek(t->handle, uint32_t(pos)) < 0) return relay_at(kRecordsSeekSite);
    const uint32_t bytes = uint32_t(c.count) * t->reclen();
    if (hwrite(t->handle, c.records, uint16_t(bytes)) < 0)
        return relay_at(kRecordsWriteSite);
    t->uncommitted = true;
    return status_so_far();
}

// The number of records on disk, at offset 4, and under OPEN_FAMILY the
// raised autoincrement values.
int16_t write_count(TableControl *t) {
    if (hseek(t->handle, kOffsetRecCount) < 0) return relay_at(kCountSeekSite);
    uint8_t count[sizeof t->header.reccount_le];
    put_le32(count, uint32_t(t->filecount));
    if (hwrite(t->handle, count, sizeof count) < 0) return relay_at(kCountWriteSite);
    t->uncommitted = true;
    // The autoincrement values raised by the appends go with their count.
    if (dfamily_write_autoinc(t) < 0) return relay_at(kAutoIncWriteSite);
    return status_so_far();
}

}  // namespace

int16_t cache_open(TableControl *t) {
    RecordCache &c = t->cache;
    const int32_t reclen = t->reclen();
    int32_t cap = kCacheRecords;
    if (kCacheRecords * reclen > kCacheMaxBytes) {
        cap = kCacheMaxBytes / reclen;
        if (cap < 1) cap = 1;  // a record longer than the cache limit gets a cache of one
    } else if (kCacheRecords * reclen < kCacheMinBytes) {
        cap = kCacheMinBytes / reclen;
    }
    c = RecordCache{};
    c.cap = int16_t(cap);
    if (dalloc_as(&c.records, uint32_t(cap * reclen)) < 0) return relay_at(kAllocSite);
    return succeed();
}

void cache_free(TableControl *t) {
    RecordCache &c = t->cache;
    if (c.records) dfree(c.records);
    c.records = nullptr;
    c.count = 0;
}

int16_t cache_slot(TableControl *t, int32_t recno, uint8_t **slot) {
    if (!t->cache.holds(recno))
        if (const int16_t rc = load(t, recno); rc < 0) return rc;
    *slot = t->cache.slot(recno, t->reclen());
    return succeed();
}

int16_t cache_update(TableControl *t, int32_t recno, const uint8_t *record) {
    uint8_t *slot = nullptr;
    if (const int16_t rc = cache_slot(t, recno, &slot); rc < 0) return rc;
    std::memcpy(slot, record, t->reclen());
    t->cache.dirty = true;
    return status_so_far();
}

int16_t cache_append(TableControl *t, int32_t recno, const uint8_t *record) {
    RecordCache &c = t->cache;
    const uint16_t reclen = t->reclen();
    if (c.count > 0 && c.count < c.cap && int64_t(c.first) + c.count == recno) {
        std::memcpy(c.slot(recno, reclen), record, reclen);
        ++c.count;
    } else {
        if (cache_write_back(t) < 0) return relay_at(kAppendWriteBackSite);
        std::memcpy(c.records, record, reclen);
        c.first = recno;
        c.count = 1;
    }
    c.dirty = true;
    c.appended = true;
    return status_so_far();
}

// Writes the cached records at their place, commits them, and only then
// writes, after appends, the number of records the file holds.  A power cut
// may keep any part of the writes made since the last commit, in any order;
// with the count written after the records' commit it can never count a
// record that is not on the disk.  The count becomes durable with the next
// commit: the next write-back's, or the one dflush and dclose make after it.
// The count is the highest record number written so far, never one raised
// for a record still waiting in the cache.  Under OPEN_NOCOMMIT the records
// and the count go out together and the commit waits for dflush or dclose.
// A failed seek, write or commit leaves the cache as it was, dirty flags
// included, so the next write-back writes it all again.
//
// The memo file that the records point into joins this order ahead of the
// records: its blocks were written by dmput, and it is committed before
// write_records, so that no record on the disk, counted or updated in
// place, names a memo that is not (under OPEN_NOCOMMIT dflush and dclose
// commit it before the table).
int16_t cache_write_back(TableControl *t) {
    RecordCache &c = t->cache;
    if (!c.dirty) return status_so_far();

    if (!t->is(kOpenNoCommit))
        if (const int16_t rc = memo_commit(t); rc < 0) return rc;
    if (const int16_t rc = write_records(t); rc < 0) return rc;
    if (!t->is(kOpenNoCommit))
        if (const int16_t rc = commit_deferred(t); rc < 0) return rc;

    const int64_t last = int64_t(c.first) + c.count - 1;
    if (last > t->filecount) t->filecount = int32_t(last);
    if (c.appended)
        if (const int16_t rc = write_count(t); rc < 0) return rc;

    c.dirty = false;
    c.appended = false;
    c.count = 0;
    return status_so_far();
}

void cache_forget(TableControl *t) {
    t->cache.count = 0;
    t->cache.first = 0;
}

}  // namespace tabdb
