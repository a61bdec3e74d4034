// The table file format, its nine dialects, and the control block of an open
// table.  This is the one place where the on-disk layout is written down.
//
// A table file, in order:
//
//   OFFSET            SIZE              CONTENT
//   0                 32                TableHeader
//   32                32 per field      FieldDesc, in field order
//   32 + 32n          1                 header terminator 0x0D; in dialect 9 a
//                                       32-byte block: 0x0D and 31 zero bytes
//   hdrlen            reclen per record the record area, no gaps
//   after the last    1                 end-of-file marker 0x1A; in dialect 7
//                                       reclen bytes of 0x1A
//
// TableHeader (32 bytes, numbers little-endian):
//
//   OFFSET  SIZE  FIELD        CONTENT
//   0       1     version      0x03; with a memo field 0x83, 0x8B (dialect 2)
//                              or 0xF5 (dialects 4 and 8)
//   1       1     updyear      year of the last update - 1900 (mod 256)
//   2       1     updmonth     1 to 12
//   3       1     updday       1 to 31
//   4       4     reccount     number of records
//   8       2     hdrlen       offset of the first record (unsigned)
//   10      2     reclen       1 + the sum of the field widths (unsigned)
//   12      16    reserved     zero
//   28      1     tableflags   1 when created with CREATE_TABLEFLAG, else 0
//   29      3     reserved     zero
//
// FieldDesc in the file (32 bytes):
//
//   OFFSET  SIZE  CONTENT
//   0       11    name, upper case, zero-padded
//   11      1     type letter C, D, F, L, M or N
//   12      4     reserved, zero
//   16      1     length: the width; for C the low byte of the width
//   17      1     decimals for N and F; for C the high byte of the width
//   18      14    reserved, zero
//
// FieldDesc in the in-memory field table puts reserved bytes to use:
//
//   OFFSET  SIZE  CONTENT
//   0       11    name, zero-terminated, upper-cased at opening
//   11      1     type letter, upper-cased at opening
//   12      2     offset of the field in the record (the first is 1)
//   14      2     width (for C: length + 256 * decimals), unsigned
//   16      1     length byte as in the file
//   17      1     decimals byte as in the file
//   20      8     N and F: the largest value the field holds (a double)
//
// A record: byte 0 the deletion flag (' ' live, '*' deleted), then the fields
// in descriptor order.  Record n starts at hdrlen + (n - 1) * reclen.
#ifndef TABDB_TABLE_H
#define TABDB_TABLE_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "include/tabdb.h"

namespace tabdb {

// ---- Little-endian fields ---------------------------------------------------

inline uint16_t get_le16(const uint8_t *p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t get_le32(const uint8_t *p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline void put_le16(uint8_t *p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void put_le32(uint8_t *p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

// ---- File structures --------------------------------------------------------

constexpr uint8_t kHeaderTerminator = 0x0D;
constexpr uint8_t kEndOfFile = 0x1A;
constexpr uint8_t kLiveFlag = ' ';
constexpr uint8_t kDeletedFlag = '*';
constexpr uint8_t kVersionPlain = 0x03;
constexpr int kNameMax = 10;  // characters of a field name
constexpr uint8_t kVersionMemoBit = 0x80;  // a version byte with bit 7 announces memo fields
constexpr int kYearOrigin = 1900;

struct TableHeader {
    uint8_t version;
    uint8_t updyear;
    uint8_t updmonth;
    uint8_t updday;
    uint8_t reccount_le[4];
    uint8_t hdrlen_le[2];
    uint8_t reclen_le[2];
    uint8_t reserved12[16];
    uint8_t tableflags;
    uint8_t reserved29[3];

    int32_t reccount() const { return int32_t(get_le32(reccount_le)); }
    void set_reccount(int32_t n) { put_le32(reccount_le, uint32_t(n)); }
    uint16_t hdrlen() const { return get_le16(hdrlen_le); }
    void set_hdrlen(uint16_t n) { put_le16(hdrlen_le, n); }
    uint16_t reclen() const { return get_le16(reclen_le); }
    void set_reclen(uint16_t n) { put_le16(reclen_le, n); }
    // The date of last update; the year is stored as year - 1900, modulo 256.
    void set_date(int16_t year, int16_t month, int16_t day) {
        updyear = uint8_t(year - kYearOrigin);
        updmonth = uint8_t(month);
        updday = uint8_t(day);
    }
};
static_assert(sizeof(TableHeader) == 32);
static_assert(offsetof(TableHeader, reccount_le) == 4);
static_assert(offsetof(TableHeader, hdrlen_le) == 8);
static_assert(offsetof(TableHeader, reclen_le) == 10);
static_assert(offsetof(TableHeader, tableflags) == 28);

// A field descriptor: the file's 32 bytes, and in the field table the same
// bytes with the reserved ones put to use (see the layout above).
struct FieldDesc {
    char name[11];
    uint8_t type;
    uint8_t offset_le[2];
    uint8_t width_le[2];
    uint8_t length;
    uint8_t decimals;
    uint8_t reserved18[2];
    uint8_t maxval_raw[8];
    uint8_t reserved28[4];

    uint16_t offset() const { return get_le16(offset_le); }
    void set_offset(uint16_t v) { put_le16(offset_le, v); }
    uint16_t width() const { return get_le16(width_le); }
    void set_width(uint16_t v) { put_le16(width_le, v); }
    double maxval() const {
        double v;
        std::memcpy(&v, maxval_raw, sizeof v);
        return v;
    }
    void set_maxval(double v) { std::memcpy(maxval_raw, &v, sizeof v); }
};
static_assert(sizeof(FieldDesc) == 32);
static_assert(offsetof(FieldDesc, type) == 11);
static_assert(offsetof(FieldDesc, offset_le) == 12);
static_assert(offsetof(FieldDesc, width_le) == 14);
static_assert(offsetof(FieldDesc, length) == 16);
static_assert(offsetof(FieldDesc, decimals) == 17);
static_assert(offsetof(FieldDesc, maxval_raw) == 20);

// ---- Dialects ----------------------------------------------------------------

enum class LockScheme : uint8_t { Plain, High, Billion };

struct Dialect {
    uint8_t code;
    int16_t max_fields;
    int16_t fields_site;        // dcreate site refusing too many fields
    uint16_t max_c_width;
    int16_t c_width_site;       // dcreate site refusing a C width
    uint8_t max_n_width;        // N and F
    int16_t n_width_site;       // dcreate site refusing an N or F width above the limit
    int8_t decimals_cap;        // -1: no cap beyond width - 2
    bool allows_float;          // type F at creation
    uint16_t max_reclen;
    int16_t reclen_site;        // dcreate site refusing the record length
    uint8_t memo_version;       // version byte written with a memo field
    std::array<uint8_t, 3> accepted_versions;  // 0 entries unused
    bool memo_needs_f5;         // opening: a memo field needs version 0xF5 (else bit 7)
    int16_t memo_site;          // dopen site refusing a memo field
    bool checks_tableflags;     // opening: tableflags must be 0 or 1
    bool terminator_block;      // 32-byte header terminator
    bool eof_record_area;       // end-of-file area is reclen bytes of 0x1A
    LockScheme lock_scheme;

    // Whether opening accepts this version byte (the 0 entries are unused).
    constexpr bool accepts(uint8_t version) const {
        for (uint8_t v : accepted_versions)
            if (v != 0 && v == version) return true;
        return false;
    }
};

inline constexpr std::array<Dialect, 9> kDialects{{
    {1, 128, 152, 254, 195, 19, 228, 15, false, 4000, 354, 0x83, {0x03, 0x83, 0}, false, 693, false, false, false, LockScheme::Plain},
    {2, 255, 162, 254, 195, 20, 224, -1, true, 4000, 354, 0x8B, {0x03, 0x83, 0x8B}, false, 693, true, false, false, LockScheme::High},
    {3, 128, 152, 254, 195, 19, 228, 15, false, 4000, 354, 0x83, {0x03, 0x83, 0}, false, 693, false, false, false, LockScheme::High},
    {4, 128, 152, 254, 195, 20, 224, -1, true, 4000, 354, 0xF5, {0x03, 0xF5, 0}, true, 689, false, false, false, LockScheme::High},
    {5, 1023, 143, 254, 195, 19, 228, 15, false, 4000, 354, 0x83, {0x03, 0x83, 0}, false, 693, false, false, false, LockScheme::Billion},
    {6, 1023, 143, 2048, 190, 19, 228, 15, false, 8192, 348, 0x83, {0x03, 0x83, 0}, false, 693, false, false, false, LockScheme::Billion},
    {7, 512, 157, 254, 195, 19, 228, 15, false, 4000, 354, 0x83, {0x03, 0x83, 0}, false, 693, false, false, true, LockScheme::Plain},
    {8, 128, 152, 254, 195, 20, 224, -1, true, 4000, 354, 0xF5, {0x03, 0xF5, 0}, true, 689, true, false, false, LockScheme::High},
    {9, 128, 152, 254, 195, 19, 228, 15, false, 4000, 354, 0x83, {0x03, 0x83, 0}, false, 693, false, true, false, LockScheme::Plain},
}};

// The dialect of a code 1 to 9 (bit 7, the memo mark, ignored).
inline const Dialect &dialect_of(uint8_t code) { return kDialects[(code & 0x7F) - 1]; }

constexpr uint8_t kDialectMemo = 0x80;  // bit 7 of TableControl::dialect
constexpr uint8_t kDialectFirst = 1;
constexpr uint8_t kDialectLast = 9;

// Whether the end-of-file area is a whole record of 0x1A.  The dialect byte
// is compared whole: a dialect-7 table with a memo field (0x87) ends in the
// single byte, as every table written so far does.
inline bool eof_is_record_area(uint8_t dialect) {
    return (dialect & kDialectMemo) == 0 && dialect >= kDialectFirst && dialect <= kDialectLast &&
           dialect_of(dialect).eof_record_area;
}

// ---- Field types -----------------------------------------------------------------

// What the file format fixes for each type letter.
struct FieldType {
    char letter;
    uint8_t fixed_width;  // creation sets this width and decimals 0 (0: the caller's width)
    bool wide;            // width = length + 256 * decimals (C)
    bool numeric;         // N and F: decimals, and a largest value in the field table
    bool needs_float;     // F: only in the dialects that allow type F
    bool memo;            // M: the version byte must announce memo fields
};

inline constexpr std::array<FieldType, 6> kFieldTypes{{
    {'C', 0, true, false, false, false},
    {'D', 8, false, false, false, false},
    {'F', 0, false, true, true, false},
    {'L', 1, false, false, false, false},
    {'M', 10, false, false, false, true},
    {'N', 0, false, true, false, false},
}};

constexpr char upper_ascii(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

// The type of a letter in either case, or nullptr.
inline const FieldType *field_type_of(char letter) {
    char up = upper_ascii(letter);
    for (const FieldType &t : kFieldTypes)
        if (t.letter == up) return &t;
    return nullptr;
}

// ---- Open-table control block ---------------------------------------------------

// openflags
constexpr uint8_t kOpenReadOnly = 0x01;
constexpr uint8_t kOpenDirect = 0x02;
constexpr uint8_t kOpenShared = 0x04;
constexpr uint8_t kOpenAutoLock = 0x08;
constexpr uint8_t kOpenNoCommit = 0x10;  // write-backs leave the commit to dflush and dclose

// cachedirty
constexpr uint8_t kDirtyChanged = 0x40;
constexpr uint8_t kDirtyAppended = 0x20;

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

struct TableControl {
    int32_t recno;
    int32_t cachefirst;
    uint8_t *cachebuf;
    uint8_t *recbuf;
    uint16_t *slotoffs;
    int32_t cachebytes;
    int16_t cachecap;
    int16_t cachecount;
    uint8_t cachedirty;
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

// Header fields that are rewritten after creation.
constexpr uint32_t kOffsetDate = offsetof(TableHeader, updyear);  // 3 bytes: year, month, day
constexpr uint16_t kDateBytes = 3;
constexpr uint32_t kOffsetRecCount = offsetof(TableHeader, reccount_le);
constexpr uint32_t kFirstDescriptor = sizeof(TableHeader);
// The largest position a seek can reach.
constexpr uint64_t kMaxFilePos = 0xFFFFFFFFu;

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

// dflush module: writes the record cache back, commits the file, then writes
// the count after appends (under OPEN_NOCOMMIT: no commit).
int16_t dflushcache(TableControl *t);
// Commits what was written since the last commit, if anything.
int16_t commit_deferred(TableControl *t);
// dhget module: re-reads the record count of the current table.
int16_t dhgetcount();
// dlock module: locks on the current table; see the write discipline there.
int16_t dlockfile_cur();
int16_t dlockcount_cur();
int16_t dlockrec_cur(int32_t recno);
int16_t dunlock_cur();
}  // namespace tabdb

#endif
