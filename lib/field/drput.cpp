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

// The failure sites of the module, by the routine they lie in.
// drputrec:
constexpr int kNullRecnoSite = 111;
constexpr int kPutEntrySite = 116;
constexpr int kPutReadOnlySite = 124;
constexpr int kImageSite = 140;
constexpr int kAppendNotLockedSite = 180;
constexpr int kUpdateNotLockedSite = 202;
constexpr int kBadModeSite = 214;
// update_record:
constexpr int kUpdatePositionSite = 207;
// drmark and mark_record:
constexpr int kMarkEntrySite = 442;
constexpr int kMarkReadOnlySite = 450;
constexpr int kMarkNotLockedSite = 467;
constexpr int kMarkPositionSite = 472;
constexpr int kMarkReadSite = 481;
constexpr int kMarkWriteSite = 492;
// drappend and its direct-mode append:
constexpr int kAppendSeekSite = 558;
constexpr int kAppendRecordSite = 562;
constexpr int kAppendEofSite = 567;
constexpr int kAppendEofAreaSite = 575;
constexpr int kAppendCountSeekSite = 581;
constexpr int kAppendCountSite = 594;
constexpr int kAppendAutoIncSite = 553;
// drwrite:
constexpr int kWriteSeekSite = 661;
constexpr int kWriteRecordSite = 665;
constexpr int kWriteCacheSite = 671;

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
    const int16_t locked = append ? lock_count(t) : lock_record(t, recno);
    if (locked < 0) return locked;
    lock->taken = true;
    return 0;
}

// Gives back a lock that the write took and restores the caller's record
// lock; returns the status of the last of them.
int16_t release_write_lock(TableControl *t, const WriteLock &lock) {
    if (!lock.taken) return status_so_far();
    const int16_t released = release_lock(t);
    if (lock.restore == 0) return released;
    return lock_record(t, lock.restore);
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
        if (i + 1 != t->nullflags_plus1) {
            const int16_t stored = store_field(t, i, slot, size, false, format);
            if (stored < 0) return stored;
        }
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

}  // namespace

// Appends recbuf as record reccount + 1.  A failed append takes its raise of
// the record count back, so that no later write-back or close counts a
// record that is not in the file; lastwrite, recno and the caller's number
// stay as they were.  A record whose place lies beyond the 32-bit positions
// of the file is refused in both modes, before the cache takes it.
int16_t drappend(TableControl *t, int32_t *recno) {
    const int32_t count = t->reccount();
    if (count < 0 || count == INT32_MAX) return fail(kModule, kAppendSeekSite, DE_POSITION);
    const int32_t next = count + 1;
    if (t->record_pos(next) + t->reclen() > kMaxFilePos)
        return fail(kModule, kAppendSeekSite, DE_POSITION);

    if (dfamily_autoinc(t) < 0) return relay(kModule, kAppendAutoIncSite);
    t->header.set_reccount(next);
    t->recbuf[0] = kLiveFlag;
    const int16_t written = t->is(kOpenDirect) ? append_direct(t, next)
                                                  : cache_append(t, next, t->recbuf);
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
int16_t drwrite(TableControl *t) {
    const int32_t n = t->recno;
    if (t->is(kOpenDirect)) {
        const uint64_t pos = t->record_pos(n);
        if (pos > kMaxFilePos) return fail(kModule, kWriteSeekSite, DE_POSITION);
        if (hseek(t->handle, uint32_t(pos)) < 0) return relay(kModule, kWriteSeekSite);
        t->uncommitted = true;
        if (hwrite(t->handle, t->recbuf, t->reclen()) < 0) return relay(kModule, kWriteRecordSite);
    } else {
        if (cache_update(t, n, t->recbuf) < 0) return relay(kModule, kWriteCacheSite);
    }
    t->lastwrite = kWroteUpdate;
    return status_so_far();
}

namespace {

// The mark itself, under whatever lock drmark arranged: the stored record
// replaces recbuf, and is written back only when its flag changes.
int16_t mark_record(TableControl *t, int32_t recno, uint8_t flag) {
    if (recno < 1 || recno > t->reccount()) return fail(kModule, kMarkPositionSite, DE_POSITION);
    if (drread(t, t->recbuf, recno) < 0) return relay(kModule, kMarkReadSite);
    t->lastwrite = kWroteMark;
    succeed();  // a deleted record's DW_DELETED is no remark of the mark
    if (t->recbuf[0] == flag) return status_so_far();
    t->recbuf[0] = flag;
    if (drwrite(t) < 0) return relay(kModule, kMarkWriteSite);
    return status_so_far();
}

// An update of record n: recno follows n, also when n is refused.
int16_t update_record(TableControl *t, int32_t n) {
    t->recno = n;
    if (n < 1 || n > t->reccount()) return fail(kModule, kUpdatePositionSite, DE_POSITION);
    return drwrite(t);
}

}  // namespace

int16_t drmark(int16_t table, int32_t recno, uint8_t flag) {
    if (dslock(table) < 0) return relay(kModule, kMarkEntrySite);
    TableControl *t = current_table();
    if (t->is(kOpenReadOnly)) return fail(kModule, kMarkReadOnlySite, DE_READONLY);
    WriteLock lock;
    if (const int16_t rc = lock_for_write(t, false, recno, kMarkNotLockedSite, &lock); rc < 0) return rc;
    const int16_t marked = mark_record(t, recno, flag);
    // A failed mark leaves its code pending, so the release refuses and that
    // code stays the status; after a mark that worked, the release's is.
    const int16_t released = release_write_lock(t, lock);
    return marked < 0 ? marked : released;
}

}  // namespace tabdb

using namespace tabdb;

extern "C" {

int16_t drputrec(int16_t table, const void *image, int32_t *recno, uint16_t mode) {
    if (!recno) return fail(kModule, kNullRecnoSite, DE_NULLARG);
    // dslock's checks, which pass for every record of a load, inline; only
    // when one fails is dslock itself called, for its refusal and trace.
    if (!selected_table(table) && dslock(table) < 0) return relay(kModule, kPutEntrySite);
    TableControl *t = current_table();
    if (t->is(kOpenReadOnly)) return fail(kModule, kPutReadOnlySite, DE_READONLY);
    if (image && fill_from_image(t, static_cast<const uint8_t *>(image)) < 0)
        return relay(kModule, kImageSite);

    WriteLock lock;
    int16_t written = 0;
    if (mode == DRPUT_APPEND) {
        if (const int16_t rc = lock_for_write(t, true, 0, kAppendNotLockedSite, &lock); rc < 0) return rc;
        written = drappend(t, recno);
    } else if (mode == DRPUT_UPDATE) {
        if (const int16_t rc = lock_for_write(t, false, *recno, kUpdateNotLockedSite, &lock); rc < 0) return rc;
        written = update_record(t, *recno);
    } else {
        return fail(kModule, kBadModeSite, DE_BADFUNC);
    }
    // As for a mark: a failed write's code outlasts the release.
    const int16_t released = release_write_lock(t, lock);
    return written < 0 ? written : released;
}
TABDB_EXPORT(drputrec);

int16_t drput(int16_t table, int32_t *recno, uint16_t mode) {
    // The append of every record of a load, to a table of this process
    // alone that it may write: drputrec's checks pass and no lock is
    // needed, so the append is all there is to do.
    if (mode == DRPUT_APPEND && recno && selected_table(table)) {
        TableControl *t = current_table();
        if (!t->is(kOpenReadOnly) && !t->is(kOpenShared)) {
            const int16_t written = drappend(t, recno);
            return written < 0 ? written : status_so_far();
        }
    }
    return drputrec(table, nullptr, recno, mode);
}
TABDB_EXPORT(drput);

int16_t drdelete(int16_t table, int32_t recno) { return drmark(table, recno, kDeletedFlag); }
TABDB_EXPORT(drdelete);

int16_t drrecall(int16_t table, int32_t recno) { return drmark(table, recno, kLiveFlag); }
TABDB_EXPORT(drrecall);

}  // extern "C"
