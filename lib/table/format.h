// The table file format and its nine dialects: the one place where the
// on-disk layout is written down, above the structures that encode it.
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
//   29      1     langdriver   the language driver: the code page of the text
//                              (0x03 Windows ANSI, 0x01 code page 437, ...; 0
//                              none); 0 at creation, set by dsetlang, kept as
//                              found otherwise
//   30      2     reserved     zero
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
//   18      2     which characters of the name were a to z in the file: bit
//                 i for character i (the name's case, which opening folds)
//   20      8     N and F: the largest value the field holds (a double)
//
// A record: byte 0 the deletion flag (' ' live, '*' deleted), then the fields
// in descriptor order.  Record n starts at hdrlen + (n - 1) * reclen.
#ifndef TABDB_TABLE_FORMAT_H
#define TABDB_TABLE_FORMAT_H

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
    uint8_t langdriver;
    uint8_t reserved30[2];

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
static_assert(offsetof(TableHeader, langdriver) == 29);

// A field descriptor: the file's 32 bytes, and in the field table the same
// bytes with the reserved ones put to use (see the layout above).
struct FieldDesc {
    char name[11];
    uint8_t type;
    uint8_t offset_le[2];
    uint8_t width_le[2];
    uint8_t length;
    uint8_t decimals;
    uint8_t lower_le[2];  // in the field table: the name's lower-case letters
    uint8_t maxval_raw[8];
    uint8_t reserved28[4];

    uint16_t offset() const { return get_le16(offset_le); }
    void set_offset(uint16_t v) { put_le16(offset_le, v); }
    uint16_t width() const { return get_le16(width_le); }
    void set_width(uint16_t v) { put_le16(width_le, v); }
    uint16_t lower() const { return get_le16(lower_le); }
    void set_lower(uint16_t v) { put_le16(lower_le, v); }
    double maxval() const {
        double v;
        std::memcpy(&v, maxval_raw, sizeof v);
        return v;
    }
    void set_maxval(double v) { std::memcpy(maxval_raw, &v, sizeof v); }
};
static_assert(sizeof(FieldDesc) == 32);

// Dialect 9's header terminator: 0x0D and zeros in the room of a descriptor.
constexpr uint32_t kTerminatorBlockBytes = sizeof(FieldDesc);
static_assert(offsetof(FieldDesc, type) == 11);
static_assert(offsetof(FieldDesc, offset_le) == 12);
static_assert(offsetof(FieldDesc, width_le) == 14);
static_assert(offsetof(FieldDesc, length) == 16);
static_assert(offsetof(FieldDesc, decimals) == 17);
static_assert(offsetof(FieldDesc, lower_le) == 18);
static_assert(offsetof(FieldDesc, maxval_raw) == 20);
static_assert(kNameMax <= 16);  // a bit of lower_le for each character of a name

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
    {.code = 1,
     .max_fields = 128, .fields_site = 152,
     .max_c_width = 254, .c_width_site = 195,
     .max_n_width = 19, .n_width_site = 228, .decimals_cap = 15, .allows_float = false,
     .max_reclen = 4000, .reclen_site = 354,
     .memo_version = 0x83, .accepted_versions = {0x03, 0x83, 0},
     .memo_needs_f5 = false, .memo_site = 693,
     .checks_tableflags = false, .terminator_block = false, .eof_record_area = false,
     .lock_scheme = LockScheme::Plain},
    {.code = 2,
     .max_fields = 255, .fields_site = 162,
     .max_c_width = 254, .c_width_site = 195,
     .max_n_width = 20, .n_width_site = 224, .decimals_cap = -1, .allows_float = true,
     .max_reclen = 4000, .reclen_site = 354,
     .memo_version = 0x8B, .accepted_versions = {0x03, 0x83, 0x8B},
     .memo_needs_f5 = false, .memo_site = 693,
     .checks_tableflags = true, .terminator_block = false, .eof_record_area = false,
     .lock_scheme = LockScheme::High},
    {.code = 3,
     .max_fields = 128, .fields_site = 152,
     .max_c_width = 254, .c_width_site = 195,
     .max_n_width = 19, .n_width_site = 228, .decimals_cap = 15, .allows_float = false,
     .max_reclen = 4000, .reclen_site = 354,
     .memo_version = 0x83, .accepted_versions = {0x03, 0x83, 0},
     .memo_needs_f5 = false, .memo_site = 693,
     .checks_tableflags = false, .terminator_block = false, .eof_record_area = false,
     .lock_scheme = LockScheme::High},
    {.code = 4,
     .max_fields = 128, .fields_site = 152,
     .max_c_width = 254, .c_width_site = 195,
     .max_n_width = 20, .n_width_site = 224, .decimals_cap = -1, .allows_float = true,
     .max_reclen = 4000, .reclen_site = 354,
     .memo_version = 0xF5, .accepted_versions = {0x03, 0xF5, 0},
     .memo_needs_f5 = true, .memo_site = 689,
     .checks_tableflags = false, .terminator_block = false, .eof_record_area = false,
     .lock_scheme = LockScheme::High},
    {.code = 5,
     .max_fields = 1023, .fields_site = 143,
     .max_c_width = 254, .c_width_site = 195,
     .max_n_width = 19, .n_width_site = 228, .decimals_cap = 15, .allows_float = false,
     .max_reclen = 4000, .reclen_site = 354,
     .memo_version = 0x83, .accepted_versions = {0x03, 0x83, 0},
     .memo_needs_f5 = false, .memo_site = 693,
     .checks_tableflags = false, .terminator_block = false, .eof_record_area = false,
     .lock_scheme = LockScheme::Billion},
    {.code = 6,
     .max_fields = 1023, .fields_site = 143,
     .max_c_width = 2048, .c_width_site = 190,
     .max_n_width = 19, .n_width_site = 228, .decimals_cap = 15, .allows_float = false,
     .max_reclen = 8192, .reclen_site = 348,
     .memo_version = 0x83, .accepted_versions = {0x03, 0x83, 0},
     .memo_needs_f5 = false, .memo_site = 693,
     .checks_tableflags = false, .terminator_block = false, .eof_record_area = false,
     .lock_scheme = LockScheme::Billion},
    {.code = 7,
     .max_fields = 512, .fields_site = 157,
     .max_c_width = 254, .c_width_site = 195,
     .max_n_width = 19, .n_width_site = 228, .decimals_cap = 15, .allows_float = false,
     .max_reclen = 4000, .reclen_site = 354,
     .memo_version = 0x83, .accepted_versions = {0x03, 0x83, 0},
     .memo_needs_f5 = false, .memo_site = 693,
     .checks_tableflags = false, .terminator_block = false, .eof_record_area = true,
     .lock_scheme = LockScheme::Plain},
    {.code = 8,
     .max_fields = 128, .fields_site = 152,
     .max_c_width = 254, .c_width_site = 195,
     .max_n_width = 20, .n_width_site = 224, .decimals_cap = -1, .allows_float = true,
     .max_reclen = 4000, .reclen_site = 354,
     .memo_version = 0xF5, .accepted_versions = {0x03, 0xF5, 0},
     .memo_needs_f5 = true, .memo_site = 689,
     .checks_tableflags = true, .terminator_block = false, .eof_record_area = false,
     .lock_scheme = LockScheme::High},
    {.code = 9,
     .max_fields = 128, .fields_site = 152,
     .max_c_width = 254, .c_width_site = 195,
     .max_n_width = 19, .n_width_site = 228, .decimals_cap = 15, .allows_float = false,
     .max_reclen = 4000, .reclen_site = 354,
     .memo_version = 0x83, .accepted_versions = {0x03, 0x83, 0},
     .memo_needs_f5 = false, .memo_site = 693,
     .checks_tableflags = false, .terminator_block = true, .eof_record_area = false,
     .lock_scheme = LockScheme::Plain},
}};

constexpr uint8_t kDialectMemo = 0x80;  // bit 7 of TableControl::dialect
constexpr uint8_t kDialectFirst = 1;
constexpr uint8_t kDialectLast = uint8_t(kDialects.size());

// The rows in code order, and one dialect with the terminator block, which
// opening takes a file that has such a block for.
constexpr bool dialects_consistent() {
    int blocks = 0;
    for (size_t i = 0; i < kDialects.size(); ++i) {
        if (size_t(kDialects[i].code) != i + 1) return false;
        blocks += kDialects[i].terminator_block ? 1 : 0;
    }
    return blocks == 1;
}
static_assert(dialects_consistent());

// The dialect of a code 1 to 9 (bit 7, the memo mark, ignored).  The codes
// are checked where they come in (dcreate, dopen); one outside the table
// that got past them all the same is read as dialect 1, never outside it.
constexpr const Dialect &dialect_of(uint8_t code) {
    const unsigned n = code & unsigned(~kDialectMemo);
    return kDialects[n >= kDialectFirst && n <= kDialectLast ? n - 1 : 0];
}

static_assert(dialect_of(0x87).code == 7 && dialect_of(0).code == 1 && dialect_of(10).code == 1);

// The code of the dialect whose header ends in a 32-byte terminator block.
constexpr uint8_t terminator_block_dialect() {
    for (const Dialect &d : kDialects)
        if (d.terminator_block) return d.code;
    return 0;
}

// Whether the end-of-file area is a whole record of 0x1A.  The dialect byte
// is compared whole: a dialect-7 table with a memo field (0x87) ends in the
// single byte, as every table written so far does.
inline bool eof_is_record_area(uint8_t dialect) {
    return (dialect & kDialectMemo) == 0 && dialect >= kDialectFirst && dialect <= kDialectLast &&
           dialect_of(dialect).eof_record_area;
}

// ---- The version bytes of the dBASE family ---------------------------------------
//
// Under OPEN_FOREIGN opening takes every version byte of this table.  Each
// row names the dialect whose locking ranges, end-of-file area and commits
// the table gets when the dialect the caller named does not accept the byte
// itself, whether the byte announces memo fields, and whether the table is a
// Visual FoxPro one.  A Visual FoxPro descriptor (32 bytes) adds to the
// classic one:
//
//   OFFSET  SIZE  CONTENT
//   12      4     the field's offset in the record (the first field is 1)
//   18      1     field flags: 0x01 system field, 0x02 may be NULL,
//                 0x04 binary, 0x0C autoincrement
//   19      4     autoincrement: the next value
//   23      1     autoincrement: the step
//
// and after the header terminator comes a 263-byte area (the path of the
// table's database container, or zeros), which the library keeps as it is.
// A dBASE 7 table has version 0x04 (0x8C with memo fields) and 48-byte
// descriptors after a 68-byte header: it is recognised and refused.
struct FamilyVersion {
    uint8_t version;
    uint8_t dialect;   // the nearest of the nine dialects
    bool memo;         // M fields allowed
    bool visual;       // Visual FoxPro: the descriptor above and its types
};

inline constexpr std::array<FamilyVersion, 17> kFamilyVersions{{
    {0x02, 4, false, false},  // FoxBASE
    {0x03, 1, false, false},  // dBASE III and its successors, no memo
    {0x04, 2, false, false},  // dBASE IV, no memo
    {0x05, 2, false, false},  // dBASE V, no memo
    {0x30, 4, true, true},    // Visual FoxPro
    {0x31, 4, true, true},    // Visual FoxPro with an autoincrement field
    {0x32, 4, true, true},    // Visual FoxPro with varchar or varbinary fields
    {0x43, 2, false, false},  // dBASE IV SQL table
    {0x63, 2, false, false},  // dBASE IV SQL system table
    {0x83, 1, true, false},   // dBASE III with memo
    {0x84, 2, true, false},   // dBASE IV with memo, as Perl XBase writes it
    {0x8B, 2, true, false},   // dBASE IV with memo
    {0x8E, 2, true, false},   // dBASE IV SQL table with memo
    {0xCB, 2, true, false},   // dBASE IV SQL system table with memo
    {0xE5, 1, true, false},   // Clipper SIX with memo
    {0xF5, 4, true, false},   // FoxPro with memo
    {0xFB, 4, true, false},   // FoxBASE with memo
}};

constexpr bool family_versions_consistent() {
    for (size_t i = 0; i < kFamilyVersions.size(); ++i) {
        if (i > 0 && kFamilyVersions[i - 1].version >= kFamilyVersions[i].version) return false;
        const uint8_t d = kFamilyVersions[i].dialect;
        if (d < 1 || d > kDialects.size() || kDialects[d - 1].terminator_block) return false;
    }
    return true;
}
static_assert(family_versions_consistent());

// The row of a version byte, or nullptr.
constexpr const FamilyVersion *family_version_of(uint8_t version) {
    for (const FamilyVersion &v : kFamilyVersions)
        if (v.version == version) return &v;
    return nullptr;
}

// Visual FoxPro field flags (descriptor byte 18).
constexpr uint8_t kFieldSystem = 0x01;
constexpr uint8_t kFieldNullable = 0x02;
constexpr uint8_t kFieldBinary = 0x04;
constexpr uint8_t kFieldAutoInc = 0x0C;

// dBASE 7: a 68-byte header, then 48-byte descriptors whose length byte is
// at offset 33, and the terminator.
constexpr uint8_t kLevel7Version = 0x04;
constexpr uint8_t kLevel7MemoVersion = 0x8C;
constexpr uint32_t kLevel7Header = 68;
constexpr uint32_t kLevel7Desc = 48;
constexpr uint32_t kLevel7LengthAt = 33;

// Descriptor bytes of the Visual FoxPro layout, from the descriptor's start.
constexpr uint32_t kDescOffsetAt = 12;
constexpr uint32_t kDescFlagsAt = 18;
constexpr uint32_t kDescAutoNextAt = 19;
constexpr uint32_t kDescAutoStepAt = 23;

// ---- Field types -----------------------------------------------------------------

// The letters of the public list of field types (tabdb.h), in its order.
inline constexpr std::array kFieldTypeLetters{
#define TABDB_FIELD_TYPE_LETTER(name, letter, meaning) char(letter),
    TABDB_FIELD_TYPES(TABDB_FIELD_TYPE_LETTER)
#undef TABDB_FIELD_TYPE_LETTER
};

// Whether a table of the library has one row per letter of a list, in the
// list's order.
template <typename Table, typename Letters>
constexpr bool follows_letters(const Table &rows, const Letters &letters) {
    if (rows.size() != letters.size()) return false;
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].letter != letters[i]) return false;
    return true;
}

// Whether a table of the library has one row per public field type, in the
// order of the public list: every table that says what a type means.
template <typename Table>
constexpr bool follows_field_type_list(const Table &rows) {
    return follows_letters(rows, kFieldTypeLetters);
}

// What the file format fixes for each type letter.
struct FieldType {
    char letter;
    uint8_t fixed_width;  // creation sets this width and decimals 0 (0: the caller's width)
    bool wide;            // width = length + 256 * decimals (C)
    bool numeric;         // N and F: decimals, and a largest value in the field table
    bool needs_float;     // F: only in the dialects that allow type F
    bool memo;            // M: the version byte must announce memo fields
};

inline constexpr std::array<FieldType, kFieldTypeLetters.size()> kFieldTypes{{
    {FIELD_CHARACTER, 0, true, false, false, false},
    {FIELD_DATE, 8, false, false, false, false},
    {FIELD_FLOAT, 0, false, true, true, false},
    {FIELD_LOGICAL, 1, false, false, false, false},
    {FIELD_MEMO, 10, false, false, false, true},
    {FIELD_NUMERIC, 0, false, true, false, false},
}};
static_assert(follows_field_type_list(kFieldTypes));

// What the file format fixes for each type of the family's other programs
// (tabdb.h's second list, in its order), which opening takes under
// OPEN_FAMILY in Visual FoxPro tables only.
inline constexpr std::array kFamilyTypeLetters{
#define TABDB_FIELD_TYPE_LETTER(name, letter, meaning) char(letter),
    TABDB_FAMILY_FIELD_TYPES(TABDB_FIELD_TYPE_LETTER)
#undef TABDB_FIELD_TYPE_LETTER
};

struct FamilyType {
    char letter;
    uint8_t width;     // the one width a field of the type has (0: from 1 to 254)
    bool block;        // a 4-byte block number into the memo file
    bool varlength;    // V and Q: a shorter value has its length in the last byte
    bool nullflags;    // the _NullFlags system field
};

inline constexpr std::array<FamilyType, kFamilyTypeLetters.size()> kFamilyTypes{{
    {FIELD_INTEGER, 4, false, false, false},
    {FIELD_DOUBLE, 8, false, false, false},
    {FIELD_CURRENCY, 8, false, false, false},
    {FIELD_DATETIME, 8, false, false, false},
    {FIELD_VARCHAR, 0, false, true, false},
    {FIELD_VARBINARY, 0, false, true, false},
    {FIELD_GENERAL, 4, true, false, false},
    {FIELD_PICTURE, 4, true, false, false},
    {FIELD_NULLFLAGS, 0, false, false, true},
}};
static_assert(follows_letters(kFamilyTypes, kFamilyTypeLetters));

// The width of a Visual FoxPro memo field: a binary block number, as G and P.
constexpr uint8_t kVisualMemoWidth = 4;

constexpr char upper_ascii(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

// The type of a letter in either case, or nullptr.
inline const FieldType *field_type_of(char letter) {
    char up = upper_ascii(letter);
    for (const FieldType &t : kFieldTypes)
        if (t.letter == up) return &t;
    return nullptr;
}

// The family type of a letter in either case, or nullptr.
inline const FamilyType *family_type_of(char letter) {
    char up = upper_ascii(letter);
    for (const FamilyType &t : kFamilyTypes)
        if (t.letter == up) return &t;
    return nullptr;
}

// ---- Offsets ----------------------------------------------------------------------

// Header fields that are rewritten after creation.
constexpr uint32_t kOffsetDate = offsetof(TableHeader, updyear);  // 3 bytes: year, month, day
constexpr uint16_t kDateBytes = 3;
constexpr uint32_t kOffsetRecCount = offsetof(TableHeader, reccount_le);
constexpr uint32_t kOffsetLangDriver = offsetof(TableHeader, langdriver);  // 1 byte
constexpr uint32_t kFirstDescriptor = sizeof(TableHeader);
// The largest position a seek can reach.
constexpr uint64_t kMaxFilePos = 0xFFFFFFFFu;

}  // namespace tabdb

#endif
