// drput, drputrec, drdelete, drrecall: the current record buffer into the
// table file, as a new record behind the last one or over a stored one, and
// the deletion mark of a stored record.  drappend and drwrite do the writing,
// through the record cache or, in direct mode, straight to the file.
//
// A shared table is written only under a lock that covers the write: the
// whole-file or record-count lock for an append, either of those or the
// record's own lock for an update or a mark.  With automatic locking the
// write takes the lock itself, and afterwards releases it and locks again
// the record that the caller held locked.
#include <array>
#include <cstring>

#include "field/field.h"

namespace tabdb {
namespace {

constexpr Module kModule{"drput"};

// Sites of drappend.
constexpr int kAppendSeekSite = 558;
constexpr int kAppendRecordSite = 562;
constexpr int kAppendEofSite = 567;
constexpr int kAppendEofAreaSite = 575;
constexpr int kAppendCountSeekSite = 581;
constexpr int kAppendCountSite = 594;
constexpr int kAppendWriteBackSite = 608;
constexpr int kAppendAutoIncSite = 553;

// The dialect-7 end-of-file area is written from this block, a block at a
// time.
constexpr size_t kEofBlockBytes = 512;
inline constexpr std::array<uint8_t, kEofBlockBytes> kEofBlock = [] {
    std::array<uint8_t, kEofBlockBytes> block{};
    block.fill(kEndOfFile);
    return block;
}();

// ---- The write discipline of a shared table --------------------------------

// A lock that one write took for itself, and the record the caller held
// locked before it (0 for none).
struct WriteLock {
    bool taken = false;
    int32_t restore = 0;
};

// Whether the lock the table holds covers the write.  An append needs the
// whole file or the record count; an update or a mark of record n may also
// have record n locked.
bool lock_covers(const TableControl *t, bool append, int32_t recno) {
    if (t->lockstate == kLockFile || t->lockstate == kLockCount) return true;
    return !append && t->lockstate == kLockRecord && t->lockedrec == recno;
}

// Makes sure a write to a shared table is covered.  Without automatic
// locking a missing lock refuses the write (DE_NOTLOCKED at refuse_site);
// with it the write takes the record-count lock (append) or the record's
// lock, which re-reads the record count.  A lock that fails ends the write
// with the lock's code: the lock state is what the lock left.
int16_t lock_for_write(TableControl *t, bool append, int32_t recno, int refuse_site,
                       WriteLock *lock) {
    if (!t->is(kOpenShared) || lock_covers(t, append, recno)) return 0;
    if (!t->is(kOpenAutoLock)) return fail(kModule, refuse_site, DE_NOTLOCKED);
    lock->restore = t->lockstate == kLockRecord ? t->lockedrec : 0;
    const int16_t locked = append ? dlockcount_cur() : dlockrec_cur(recno);
    if (locked < 0) return locked;
    lock->taken = true;
    return 0;
}

// Gives back a lock that the write took and restores the caller's record
// lock.  Their failures are left in derrno, and so in the write's status.
void release_write_lock(const WriteLock &lock) {
    if (!lock.taken) return;
    dunlock_cur();
    if (lock.restore != 0) dlockrec_cur(lock.restore);
}

// ---- Record images ----------------------------------------------------------

// Fills recbuf from a packed image: the deletion flag, then one slot per
// field in the type's form.  Each slot is read within its own bytes; dates
// come in the format image_date_format names.  A field that fails ends the
// filling; warnings of the fields accumulate in derrno.
int16_t fill_from_image(TableControl *t, const uint8_t *image) {
    t->recbuf[0] = image[0];
    const uint8_t *slot = image + 1;
    const int16_t format = image_date_format();
    for (int16_t i = 0; i < t->fieldcount; ++i) {
        const FieldDesc &field = t->fields[i];
        const size_t size = codec_of(t, i).slot_size(field.width());
        // _NullFlags is kept by the puts of the other fields: its slot is
        // not read.
        if (i + 1 != t->nullflags_plus1 && store_field(t, i, slot, size, false, format) < 0)
            return status_so_far();
        slot += size;
    }
    return status_so_far();
}

// ---- Appending ----------------------------------------------------------------

// Direct mode: the record over the old end-of-file marker, the end-of-file
// area behind it, and the new count at offset 4.
int16_t append_direct(TableControl *t, int32_t recno) {
    const uint16_t reclen = t->reclen();
    t->uncommitted = true;  // dclose commits what direct writes leave
    if (hseek(t->handle, uint32_t(t->record_pos(recno))) < 0) return relay(kModule, kAppendSeekSite);
    if (hwrite(t->handle, t->recbuf, reclen) < 0) return relay(kModule, kAppendRecordSite);
    if (hwrite(t->handle, &kEndOfFile, 1) < 0) return relay(kModule, kAppendEofSite);
    if (eof_is_record_area(t->dialect)) {
        for (uint32_t left = reclen - 1u; left > 0;) {
            const uint16_t chunk = uint16_t(left < kEofBlockBytes ? left : kEofBlockBytes);
            if (hwrite(t->handle, kEofBlock.data(), chunk) < 0)
                return relay(kModule, kAppendEofAreaSite);
            left -= chunk;
        }
    }
    if (hseek(t->handle, kOffsetRecCount) < 0) return relay(kModule, kAppendCountSeekSite);
    uint8_t count[sizeof t->header.reccount_le];
    put_le32(count, uint32_t(recno));
    if (hwrite(t->handle, count, sizeof count) < 0) return relay(kModule, kAppendCountSite);
    t->filecount = recno;
    if (dfamily_write_autoinc(t) < 0) return relay(kModule, kAppendCountSite);
    return status_so_far();
}

// Buffered mode: the record joins the cache when it follows the cached ones
// and there is room; otherwise the cache is written back first (with the
// count of the records it writes, which the write-back keeps) and the record
// starts a new cache load.
int16_t append_cached(TableControl *t, int32_t recno) {
    const uint16_t reclen = t->reclen();
    if (t->cachecount > 0 && t->cachecount < t->cachecap &&
        int64_t(t->cachefirst) + t->cachecount == recno) {
        std::memcpy(t->cachebuf + t->slotoffs[t->cachecount], t->recbuf, reclen);
        ++t->cachecount;
    } else {
        if (t->cachedirty != 0 && dflushcache(t) < 0) return relay(kModule, kAppendWriteBackSite);
        std::memcpy(t->cachebuf + t->slotoffs[0], t->recbuf, reclen);
        t->cachefirst = recno;
        t->cachecount = 1;
    }
    t->cachedirty = kDirtyChanged | kDirtyAppended;
    return status_so_far();
}

}  // namespace

// Appends recbuf as record reccount + 1.  A failed append takes its raise of
// the record count back, so that no later write-back or close counts a
// record that is not in the file; lastwrite, recno and the caller's number
// stay as they were.  A record whose place lies beyond the 32-bit positions
// of the file is refused in both modes, before the cache takes it.
int16_t drappend(int32_t *recno) {
    TableControl *t = current_table();
    const int32_t count = t->reccount();
    if (count < 0 || count == INT32_MAX) return fail(kModule, kAppendSeekSite, DE_POSITION);
    const int32_t next = count + 1;
    if (t->record_pos(next) + t->reclen() > kMaxFilePos)
        return fail(kModule, kAppendSeekSite, DE_POSITION);

    if (dfamily_autoinc(t) < 0) return relay(kModule, kAppendAutoIncSite);
    t->header.set_reccount(next);
    t->recbuf[0] = kLiveFlag;
    const int16_t written = t->is(kOpenDirect) ? append_direct(t, next) : append_cached(t, next);
    if (written < 0) {
        t->header.set_reccount(count);
        dfamily_unraise(t);
        return written;
    }
    t->lastwrite = kWroteAppend;
    t->recno = next;
    *recno = next;
    return status_so_far();
}

// Writes recbuf over record recno: in direct mode at its place in the file,
// else into its slot of the record cache, loaded for it.
int16_t drwrite() {
    TableControl *t = current_table();
    const int32_t n = t->recno;
    if (t->is(kOpenDirect)) {
        const uint64_t pos = t->record_pos(n);
        if (pos > kMaxFilePos) return fail(kModule, 661, DE_POSITION);
        if (hseek(t->handle, uint32_t(pos)) < 0) return relay(kModule, 661);
        t->uncommitted = true;
        if (hwrite(t->handle, t->recbuf, t->reclen()) < 0) return relay(kModule, 665);
    } else {
        if (drload(t, n) < 0) return relay(kModule, 671);
        std::memcpy(t->cachebuf + t->slotoffs[n - t->cachefirst], t->recbuf, t->reclen());
        t->cachedirty |= kDirtyChanged;
    }
    t->lastwrite = kWroteUpdate;
    return status_so_far();
}

namespace {

// The mark itself, under whatever lock drmark arranged: the stored record
// replaces recbuf, and is written back only when its flag changes.
int16_t mark_record(TableControl *t, int32_t recno, uint8_t flag) {
    if (recno < 1 || recno > t->reccount()) return fail(kModule, 472, DE_POSITION);
    if (drread(t, t->recbuf, recno) < 0) return relay(kModule, 481);
    t->lastwrite = kWroteMark;
    succeed();  // a deleted record's DW_DELETED is no remark of the mark
    if (t->recbuf[0] == flag) return status_so_far();
    t->recbuf[0] = flag;
    if (drwrite() < 0) return relay(kModule, 492);
    return status_so_far();
}

// An update of record n: recno follows n, also when n is refused.
int16_t update_record(TableControl *t, int32_t n) {
    t->recno = n;
    if (n < 1 || n > t->reccount()) return fail(kModule, 207, DE_POSITION);
    return drwrite();
}

}  // namespace

int16_t drmark(int16_t table, int32_t recno, uint8_t flag) {
    if (dslock(table) < 0) return relay(kModule, 442);
    TableControl *t = current_table();
    if (t->is(kOpenReadOnly)) return fail(kModule, 450, DE_READONLY);
    WriteLock lock;
    if (lock_for_write(t, false, recno, 467, &lock) < 0) return status_so_far();
    mark_record(t, recno, flag);
    // A failed mark leaves its code pending, so the release refuses and that
    // code stays the status; after a mark that worked, the release's is.
    release_write_lock(lock);
    return status_so_far();
}

}  // namespace tabdb

using namespace tabdb;

extern "C" {

int16_t drputrec(int16_t table, const void *image, int32_t *recno, uint16_t mode) {
    if (!recno) return fail(kModule, 111, DE_NULLARG);
    if (dslock(table) < 0) return relay(kModule, 116);
    TableControl *t = current_table();
    if (t->is(kOpenReadOnly)) return fail(kModule, 124, DE_READONLY);
    if (image && fill_from_image(t, static_cast<const uint8_t *>(image)) < 0)
        return relay(kModule, 140);

    WriteLock lock;
    if (mode == DRPUT_APPEND) {
        if (lock_for_write(t, true, 0, 180, &lock) < 0) return status_so_far();
        drappend(recno);
    } else if (mode == DRPUT_UPDATE) {
        if (lock_for_write(t, false, *recno, 202, &lock) < 0) return status_so_far();
        update_record(t, *recno);
    } else {
        return fail(kModule, 214, DE_BADFUNC);
    }
    // As for a mark: a failed write's code outlasts the release.
    release_write_lock(lock);
    return status_so_far();
}
TABDB_EXPORT(drputrec);

int16_t drput(int16_t table, int32_t *recno, uint16_t mode) {
    return drputrec(table, nullptr, recno, mode);
}
TABDB_EXPORT(drput);

int16_t drdelete(int16_t table, int32_t recno) { return drmark(table, recno, kDeletedFlag); }
TABDB_EXPORT(drdelete);

int16_t drrecall(int16_t table, int32_t recno) { return drmark(table, recno, kLiveFlag); }
TABDB_EXPORT(drrecall);

}  // extern "C"
