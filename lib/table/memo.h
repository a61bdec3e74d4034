// Memo files: the file beside a table that holds the text of its memo
// fields, its three formats, and the memo file of an open table.  A memo
// field of a record holds only a block number; the text lies in the memo
// file from the start of that block on.
//
// Which memo file goes with a table: the table's path with its extension
// replaced by that of the format (".dbt" or ".fpt", in either case, as
// found), the format chosen by the table's version byte (kMemoVersions).
//
// dBASE III (.dbt, version byte 0x83), blocks of 512 bytes:
//
//   OFFSET  SIZE  CONTENT
//   0       4     the next free block number, little-endian
//   4       508   not read (written zero)
//   a memo: its text from the start of its block up to the first 0x1A,
//           written with 0x1A 0x1A after it, in whole blocks
//
// dBASE IV (.dbt, version byte 0x8B):
//
//   OFFSET  SIZE  CONTENT
//   0       4     the next free block number, little-endian
//   20      2     the block size, little-endian (0: 512)
//   a memo: FF FF 08 00, a 4-byte little-endian length that counts these
//           8 bytes and the text, then the text, in whole blocks
//
// FoxPro (.fpt, version bytes 0xF5 and Visual FoxPro's 0x30 to 0x32),
// numbers big-endian:
//
//   OFFSET  SIZE  CONTENT
//   0       4     the next free block number
//   6       2     the block size (64 when this library creates the file)
//   the header takes the first 512 bytes whatever the block size
//   a memo: a 4-byte type (1 text, 0 picture, 2 object), a 4-byte length of
//           the data, then the data, in whole blocks
//
// The memo field in the record: 10 ASCII digits right-aligned (blanks or 0:
// no memo), or, in a field 4 bytes wide (Visual FoxPro), the block number
// as 4 bytes little-endian (0: no memo).
//
// New text is always written at the next free block: a text put over an
// existing memo takes new blocks, the old ones are not reused.  Nothing in a
// memo file points to another block, so reading one never follows a chain:
// every read is one span checked against the file's length before it is
// read, and no damage can make a read loop.
#ifndef TABDB_TABLE_MEMO_H
#define TABDB_TABLE_MEMO_H

#include <array>
#include <cstdint>

namespace tabdb {

struct TableControl;

inline uint16_t get_be16(const uint8_t *p) { return uint16_t((p[0] << 8) | p[1]); }
inline uint32_t get_be32(const uint8_t *p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
inline void put_be16(uint8_t *p, uint16_t v) {
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}
inline void put_be32(uint8_t *p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

enum class MemoKind : uint8_t { None, Dbase3, Dbase4, FoxPro };

// What one memo format fixes.
struct MemoFormat {
    MemoKind kind;
    char extension[4];            // lower case; the upper-case form is tried too
    bool big_endian;              // the header's and the memo heads' numbers
    uint16_t default_block;       // the block size when the header gives none
    int8_t block_size_offset;     // header offset of the 2-byte block size, -1: fixed
    bool zero_block_is_default;   // a stored block size of 0 means default_block
    uint16_t header_bytes;        // bytes the header takes at the start
    uint16_t created_block;       // the block size dcreate writes
    uint8_t head_bytes;           // bytes before a memo's text (0: none)
    std::array<uint8_t, 4> mark;  // dBASE IV: the first 4 head bytes
    bool length_counts_head;      // the stored length includes the head
    bool terminated;              // dBASE III: the text ends at the first 0x1A
};

inline constexpr std::array<MemoFormat, 3> kMemoFormats{{
    {MemoKind::Dbase3, "dbt", false, 512, -1, false, 512, 512, 0, {0, 0, 0, 0}, false, true},
    {MemoKind::Dbase4, "dbt", false, 512, 20, true, 512, 512, 8, {0xFF, 0xFF, 0x08, 0x00}, true,
     false},
    {MemoKind::FoxPro, "fpt", true, 64, 6, false, 512, 64, 8, {0, 0, 0, 0}, false, false},
}};

constexpr uint8_t kMemoEnd = 0x1A;          // dBASE III: the end of a memo's text
constexpr uint32_t kFoxProTextType = 1;     // the type of a text memo
constexpr uint32_t kNextFreeOffset = 0;     // every format: 4 bytes at offset 0

// Which format a version byte's memo fields use.
struct MemoVersion {
    uint8_t version;
    MemoKind kind;
};
// 0x84 is the byte Perl's XBase writes for its dBASE IV tables, whose memo
// files have dBASE IV's memo heads; 0x30 to 0x32 are Visual FoxPro's.
inline constexpr std::array<MemoVersion, 7> kMemoVersions{{
    {0x83, MemoKind::Dbase3},
    {0x8B, MemoKind::Dbase4},
    {0x84, MemoKind::Dbase4},
    {0xF5, MemoKind::FoxPro},
    {0x30, MemoKind::FoxPro},
    {0x31, MemoKind::FoxPro},
    {0x32, MemoKind::FoxPro},
}};

// The format of a table with this version byte, or nullptr.
inline const MemoFormat *memo_format_of(uint8_t version) {
    for (const MemoVersion &v : kMemoVersions)
        if (v.version == version)
            for (const MemoFormat &f : kMemoFormats)
                if (f.kind == v.kind) return &f;
    return nullptr;
}

// The memo file of an open table: handle -1 when none is open.
struct MemoFile {
    int16_t handle;
    const MemoFormat *format;
    uint32_t block_size;   // from 1
    uint32_t length;       // the file's length as last measured or written
    bool uncommitted;      // written since its last commit
    // The last memo whose length was measured by its terminator, so that a
    // text read in pieces is scanned once.
    uint32_t scanned_block;
    uint32_t scanned_length;
};

// Where a memo's text lies in the memo file.
struct MemoSpan {
    uint32_t start;   // file position of the first byte of text
    uint32_t length;  // bytes of text
};

// ---- Internal routines (dmemo module) ------------------------------------

// Opens the memo file of a table just opened with OPEN_MEMO, in the
// table's sharing and access mode, and reads its header: DE_NOFILE when
// there is none, DE_MEMOFILE for a header that is short or gives no block
// size.  A table without memo fields opens none.
int16_t memo_open(TableControl *t, const char *path, uint16_t mode);
// Closes the memo file, if one is open.
int16_t memo_close(TableControl *t);
// Commits what was written to the memo file since its last commit.
int16_t memo_commit(TableControl *t);
// Creates the empty memo file of a table that dcreate made at path with
// this version byte.
int16_t memo_create(const char *path, uint8_t version);
// The block number a memo field's stored bytes hold (0: no memo); a text
// that is no number is DE_VALUE.
int16_t memo_block_of(const uint8_t *at, uint16_t width, uint32_t *block);
// Stores block number `block` into a memo field's bytes (0: no memo).
int16_t memo_store_block(uint8_t *at, uint16_t width, uint32_t block);
// Finds the text of the memo at `block`, every position checked against the
// file's length: DE_MEMOFILE when the memo does not lie inside the file.
int16_t memo_locate(TableControl *t, uint32_t block, MemoSpan *span);
// Reads n bytes from the memo file at pos into buf.
int16_t memo_read(TableControl *t, uint32_t pos, uint8_t *buf, uint32_t n);
// Writes a text as a new memo at the next free block and moves the next free
// block behind it; stores the memo's block number in *block.
int16_t memo_append(TableControl *t, const uint8_t *text, uint32_t n, uint32_t *block);

}  // namespace tabdb

#endif
