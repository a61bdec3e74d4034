// dmput: a text into a memo field: written to the memo file as a new memo
// at its next free block, and the field of the record buffer given that
// block's number, so that the record write or append that follows stores
// it.  A text put over a field that names a memo takes new blocks; the old
// memo's blocks are not reused.
//
// In a shared table the memo file's next free block is shared too: a put
// needs the lock an append needs (the whole file or the record count), so
// that two processes never take the same blocks; with OPEN_AUTOLOCK the put
// takes the record-count lock itself and gives it back afterwards.
//
// Durability: the memo is committed before any record that names it can be
// counted.  With the record cache the write-back commits the memo file
// before it writes the records; in direct mode the put commits it at once.
// Under OPEN_NOCOMMIT both wait for dflush or dclose, which commit the memo
// file before the table.
#include <cstring>

#include "field/field.h"

namespace tabdb {
namespace {

constexpr Module kModule{"dmput"};

// The memo write itself, under the lock dmput arranged.
int16_t put_memo(TableControl *t, const FieldDesc &field, const uint8_t *text, uint32_t n) {
    uint32_t block = 0;
    if (n > 0) {
        if (memo_append(t, text, n, &block) < 0) return relay(kModule, 231);
        if (t->is(kOpenDirect) && !t->is(kOpenNoCommit) && memo_commit(t) < 0)
            return relay(kModule, 233);
    }
    if (memo_store_block(t->recbuf + field.offset(), field.width(), block) < 0)
        return relay(kModule, 236);
    return status_so_far();
}

}  // namespace
}  // namespace tabdb

using namespace tabdb;

extern "C" int16_t dmput(int16_t table, int16_t fieldno, const void *text, uint32_t length) {
    if (!text && length > 0) return fail(kModule, 202, DE_NULLARG);
    if (dslock(table) < 0) return relay(kModule, 204);
    TableControl *t = current_table();
    const FieldDesc *field = nullptr;
    if (memo_field(t, fieldno, true, &field) < 0) return relay(kModule, 207);
    if (t->is(kOpenReadOnly)) return fail(kModule, 209, DE_READONLY);
    const uint8_t *bytes = static_cast<const uint8_t *>(text);
    // A dBASE III memo ends at its first 0x1A: a text holding one cannot be
    // stored whole.
    if (t->memo.format->terminated && length > 0 && std::memchr(bytes, kMemoEnd, length))
        return fail(kModule, 213, DE_VALUE);
    if (length == 0) return put_memo(t, *field, bytes, 0);  // no memo: the file is not touched

    bool locked_here = false;
    int32_t restore = 0;
    if (t->is(kOpenShared) && t->lockstate != kLockFile && t->lockstate != kLockCount) {
        if (!t->is(kOpenAutoLock)) return fail(kModule, 219, DE_NOTLOCKED);
        restore = t->lockstate == kLockRecord ? t->lockedrec : 0;
        if (lock_count(t) < 0) return relay(kModule, 222);
        locked_here = true;
    }
    const int16_t written = put_memo(t, *field, bytes, length);
    if (!locked_here) return written;
    // The lock the put took is given back, and the caller's record locked
    // again; a failed put keeps its own code through that.
    if (written < 0) {
        const FirstFailure failure(written);
        if (release_lock(t) >= 0 && restore != 0) lock_record(t, restore);
        return failure.code();
    }
    if (const int16_t released = release_lock(t); released < 0 || restore == 0) return released;
    return lock_record(t, restore);
}
TABDB_EXPORT(dmput);
