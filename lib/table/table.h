// The table layer's internal header: the control block of an open table
// (TableControl, the block of its registry slot), the lock ranges, and the
// routines the table modules share.  The file format it reads and writes is
// in format.h.
#ifndef TABDB_TABLE_H
#define TABDB_TABLE_H

#include <cstdint>

#include "runtime/runtime.h"
#include "table/cache.h"
#include "table/format.h"
#include "table/memo.h"

namespace tabdb {

// ---- Open-table control block ---------------------------------------------------

// openflags
constexpr uint8_t kOpenReadOnly = 0x01;
constexpr uint8_t kOpenDirect = 0x02;
constexpr uint8_t kOpenShared = 0x04;
constexpr uint8_t kOpenAutoLock = 0x08;
constexpr uint8_t kOpenNoCommit = 0x10;  // write-backs leave the commit to dflush and dclose
constexpr uint8_t kOpenFamily = 0x20;    // opened under OPEN_FAMILY

// lastwrite
constexpr uint8_t kWroteMark = 0x01;
constexpr uint8_t kWroteAppend = 0x20;
constexpr uint8_t kWroteUpdate = 0x40;

// lockstate
constexpr uint8_t kLockNone = 0;
constexpr uint8_t kLockRecord = 1;
constexpr uint8_t kLockFile = 2;
constexpr uint8_t kLockCount = 3;

constexpr int kPathMax = 80;  // bytes of the kept path, NUL included

// What a table opened under OPEN_FAMILY knows of each field beyond its
// descriptor: its flags, its bits in _NullFlags (-1: none), whether it
// holds a binary block number (Visual FoxPro M, G and P), and the
// descriptor's autoincrement bytes (the field table puts those bytes of
// the descriptor to other uses).
struct FieldExtra {
    uint8_t flags;
    bool binary_block;
    int16_t nullbit;
    int16_t varbit;
    uint32_t autonext;  // an autoincrement field's next value, and its step
    uint8_t autostep;
};

struct TableControl {
    int32_t recno;
    uint8_t *recbuf;
    RecordCache cache;  // changed only by the operations of cache.h
    uint32_t lockoffset;
    uint32_t locklength;
    int32_t lockedrec;
    uint8_t lockstate;
    uint8_t openflags;
    TableHeader header;
    FieldDesc *fields;
    int16_t handle;
    uint16_t maxwidth;
    int16_t fieldcount;
    char path[kPathMax];
    uint8_t lastwrite;
    uint8_t dialect;
    // Records on disk: the highest record number written to the file so far
    // (what a cache write-back stores as the count), which trails reccount
    // while appended records wait in the cache.
    int32_t filecount;
    // Something was written since the last commit: the count behind a
    // write-back, a write-back under kOpenNoCommit, a write in direct mode.
    bool uncommitted;
    // dsetlang changed header.langdriver and no header write has put it
    // into the file yet.
    bool langpending;
    // Under OPEN_FAMILY: one entry per field, the number of the _NullFlags
    // field + 1 (0: none), and autoincrement values raised since they were
    // last written to the descriptors.
    FieldExtra *extras;
    int16_t nullflags_plus1;
    bool autoinc_pending;
    // The memo file, open when the table was opened with OPEN_MEMO and has
    // memo fields (handle -1 otherwise).
    MemoFile memo;

    uint16_t hdrlen() const { return header.hdrlen(); }
    uint16_t reclen() const { return header.reclen(); }
    int32_t reccount() const { return header.reccount(); }
    // File position of record n, in 64 bits so that no count can wrap it.
    uint64_t record_pos(int32_t n) const {
        return uint64_t(hdrlen()) + uint64_t(int64_t(n) - 1) * reclen();
    }
    // File position just past record reccount, in 64 bits; below hdrlen for
    // a negative count.
    int64_t end_pos() const { return int64_t(hdrlen()) + int64_t(reclen()) * reccount(); }
    bool is(uint8_t flag) const { return (openflags & flag) != 0; }
};

// The table dslock selected last, whose control block the registry holds.
inline TableControl *current_table() { return static_cast<TableControl *>(curtable); }

// ---- Lock ranges ---------------------------------------------------------------------

struct LockRange {
    uint32_t offset;
    uint32_t length;
};

// The byte range that a lock of kind kLockFile, kLockCount or kLockRecord
// (record n) covers in a table of this dialect byte (bit 7 ignored) and these
// header lengths.  Computed in wrapping 32-bit arithmetic.
LockRange lock_range(uint8_t dialect, uint16_t hdrlen, uint16_t reclen, uint8_t kind, int32_t n);

// ---- Internal routines of the table layer ----------------------------------------

// dflush module: commits what was written since the last commit, if anything.
int16_t commit_deferred(TableControl *t);
// dsetlang module: writes the language-driver byte that dsetlang changed,
// if it is still pending (dflush and dclose, with their header writes).
int16_t write_langdriver(TableControl *t);
// dfamily module: opening under OPEN_FAMILY, after the header is read:
// the version byte, the descriptors up to their terminator, the field table
// with its extras, the record length.
int16_t dfamily_open(TableControl *t);
// Blanks the record buffer of such a table: binary fields and _NullFlags
// hold zeros, not blanks.
void dfamily_blank(TableControl *t);
// Stores the next autoincrement values into recbuf and raises them (an
// append; DE_VALUE when a raise would pass the largest integer);
// dfamily_unraise takes the raise back after a failed append.
int16_t dfamily_autoinc(TableControl *t);
void dfamily_unraise(TableControl *t);
// Reads the next autoincrement values again with the record count of a
// shared table (other processes' appends raise them), unless raises of
// this table wait to be written.
int16_t dfamily_read_autoinc(TableControl *t);
// Writes the raised autoincrement values into their descriptors, with the
// record count.
int16_t dfamily_write_autoinc(TableControl *t);
// dopen module: the largest value of an N or F field of this width and
// decimals; a name upper-cased with its own case kept beside it (a
// descriptor's name, which holds its NUL).
double largest_value(uint8_t width, uint8_t decimals);
void fold_name(FieldDesc &f);
// dhget module: re-reads the record count of the table.
int16_t dhgetcount(TableControl *t);
// dlock module: the locks of a shared table, each releasing the one the
// table held; see the write discipline in drput.
int16_t lock_file(TableControl *t);
int16_t lock_count(TableControl *t);
int16_t lock_record(TableControl *t, int32_t recno);
int16_t release_lock(TableControl *t);

}  // namespace tabdb

#endif
