// dflush and the record cache write-back that the close, the record append
// and the record cache fill share.
#include "runtime/runtime.h"
#include "table/table.h"

namespace tabdb {
namespace {
constexpr Module kModule{"dflush"};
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
int16_t dflushcache(TableControl *t) {
    if (t->cachedirty == 0) return status_so_far();
    // The memos the cached records name are committed before the records
    // are written, so that no record on the disk names a memo that is not.
    if (!t->is(kOpenNoCommit) && memo_commit(t) < 0) return relay(kModule, 131);

    const uint64_t pos = t->record_pos(t->cachefirst);
    if (pos > kMaxFilePos) return fail(kModule, 134, DE_POSITION);
    if (hseek(t->handle, uint32_t(pos)) < 0) return relay(kModule, 134);
    const uint32_t bytes = uint32_t(t->cachecount) * t->reclen();
    if (hwrite(t->handle, t->cachebuf, uint16_t(bytes)) < 0) return relay(kModule, 142);
    t->uncommitted = true;
    if (!t->is(kOpenNoCommit) && commit_deferred(t) < 0) return status_so_far();

    const int64_t last = int64_t(t->cachefirst) + t->cachecount - 1;
    if (last > t->filecount) t->filecount = int32_t(last);
    if (t->cachedirty & kDirtyAppended) {
        if (hseek(t->handle, kOffsetRecCount) < 0) return relay(kModule, 147);
        uint8_t count[sizeof t->header.reccount_le];
        put_le32(count, uint32_t(t->filecount));
        if (hwrite(t->handle, count, sizeof count) < 0) return relay(kModule, 160);
        t->uncommitted = true;
    }

    t->cachedirty = 0;
    t->cachecount = 0;
    return status_so_far();
}

// Commits what was written since the last commit: the count behind a
// write-back, the write-backs under OPEN_NOCOMMIT, the writes of direct mode.
int16_t commit_deferred(TableControl *t) {
    if (!t->uncommitted) return status_so_far();
    if (hflush(t->handle) < 0) return status_so_far();
    t->uncommitted = false;
    return status_so_far();
}

}  // namespace tabdb

using namespace tabdb;

extern "C" int16_t dflush(int16_t table) {
    if (dslock(table) < 0) return relay(kModule, 69);
    TableControl *t = current_table();
    if (t->is(kOpenReadOnly)) return fail(kModule, 73, DE_READONLY);
    if (t->is(kOpenDirect)) return warn(DW_NOFLUSH);
    if (dflushcache(t) < 0) return relay(kModule, 81);
    // The language driver goes with the count, under the caller's lock.
    if (write_langdriver(t) < 0) return relay(kModule, 83);
    if (memo_commit(t) < 0) return relay(kModule, 84);
    if (commit_deferred(t) < 0) return relay(kModule, 85);
    // Other processes may have changed the records meanwhile: the next read
    // fetches them from the file again.
    if (t->is(kOpenShared)) {
        t->cachecount = 0;
        t->cachefirst = 0;
    }
    return status_so_far();
}
TABDB_EXPORT(dflush);
