// The field and record layer: field values between the caller's forms and
// the fixed-width texts of a record, and records between the record buffer,
// the record cache and the table file.
//
// Every type letter's facts live in kFieldCodecs below: how a value of the
// type is encoded into a record (dfput.cpp), how it is decoded (dfget.cpp),
// and how large its slot in a packed record image is (drput.cpp,
// drget.cpp).  Nothing else in the layer asks which letter a field has.
#ifndef TABDB_FIELD_H
#define TABDB_FIELD_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "date/date.h"
#include "runtime/runtime.h"
#include "table/table.h"

namespace tabdb {

// ---- Encoders and decoders, one per type letter ---------------------------

constexpr size_t kRoomAsDocumented = SIZE_MAX;

// Widths of fields other than C are a descriptor's length byte.
constexpr size_t kNarrowWidthMax = UINT8_MAX;

// Encodes the value into the field's W bytes at `at`.  The value has the
// form of a typed put (text, double, one character, 32-bit block number);
// it may sit unaligned in a record image.  A text is read no further than
// `extent` bytes (kRoomAsDocumented for a caller of the public puts, whose
// texts end in a NUL), so a slot of an image without its NUL is read within
// the slot.  `format` is the format a date text is read in.  Returns derrno,
// leaving the field as it was on a failure.
using StoreFn = int16_t (*)(const void *value, size_t extent, const FieldDesc &field, uint8_t *at,
                            int16_t format);
// Decodes the field's W bytes at `at` into the form of a typed get.  `room`
// is what the destination holds for a text (kRoomAsDocumented for a caller
// of the public gets, who sized it by the documented forms); a date text is
// written in `format`.  Returns derrno.
using FetchFn = int16_t (*)(void *dest, size_t room, const FieldDesc &field, const uint8_t *at,
                            int16_t format);

int16_t store_text(const void *value, size_t extent, const FieldDesc &field, uint8_t *at,
                   int16_t format);
int16_t store_date(const void *value, size_t extent, const FieldDesc &field, uint8_t *at,
                   int16_t format);
int16_t store_logical(const void *value, size_t extent, const FieldDesc &field, uint8_t *at,
                      int16_t format);
int16_t store_memo(const void *value, size_t extent, const FieldDesc &field, uint8_t *at,
                   int16_t format);
int16_t store_number(const void *value, size_t extent, const FieldDesc &field, uint8_t *at,
                     int16_t format);

int16_t fetch_text(void *dest, size_t room, const FieldDesc &field, const uint8_t *at,
                   int16_t format);
int16_t fetch_date(void *dest, size_t room, const FieldDesc &field, const uint8_t *at,
                   int16_t format);
int16_t fetch_logical(void *dest, size_t room, const FieldDesc &field, const uint8_t *at,
                      int16_t format);
int16_t fetch_memo(void *dest, size_t room, const FieldDesc &field, const uint8_t *at,
                   int16_t format);
int16_t fetch_number(void *dest, size_t room, const FieldDesc &field, const uint8_t *at,
                     int16_t format);

// ---- The field-type table ---------------------------------------------------

struct FieldCodec {
    char letter;
    // Bytes of the type's slot in a record image: slot_fixed when not 0,
    // else the field's width + slot_extra (a text and its NUL).
    uint8_t slot_fixed;
    uint8_t slot_extra;
    StoreFn store;
    FetchFn fetch;
    // The family's types: their text put and text get, which read and
    // write the value's text (nullptr: the stored characters, as for C).
    StoreFn store_text = nullptr;
    FetchFn fetch_text = nullptr;
    // The byte a field of the type is filled with when it holds NULL.
    uint8_t empty_fill = ' ';
    // V and Q: a value shorter than the width has its length in the last
    // byte, and its bit in _NullFlags says so.
    bool varlength = false;
    // The typed form is a text (a NUL-terminated slot), so an empty one is
    // NULL in a field that may be NULL.
    bool text_form = false;

    constexpr size_t slot_size(uint16_t width) const {
        return slot_fixed != 0 ? slot_fixed : size_t(width) + slot_extra;
    }
};

// A double, a 32-bit block number.
constexpr uint8_t kNumberSlot = 8;
constexpr uint8_t kMemoSlot = 4;
static_assert(sizeof(double) == kNumberSlot);
static_assert(sizeof(uint32_t) == kMemoSlot);

inline constexpr std::array<FieldCodec, kFieldTypeLetters.size()> kFieldCodecs{{
    {FIELD_CHARACTER, 0, 1, store_text, fetch_text},
    {FIELD_DATE, 0, 1, store_date, fetch_date},
    {FIELD_FLOAT, kNumberSlot, 0, store_number, fetch_number},
    {FIELD_LOGICAL, 0, 0, store_logical, fetch_logical},
    {FIELD_MEMO, kMemoSlot, 0, store_memo, fetch_memo},
    {FIELD_NUMERIC, kNumberSlot, 0, store_number, fetch_number},
}};
static_assert(follows_field_type_list(kFieldCodecs));

// The codec of each byte as a type letter, looked up once per put: the
// upper-case letters of kFieldCodecs, every other byte text.  Opening
// refuses every other letter, so the fallback, handling the bytes as text,
// is never taken for a field of an open table.
inline constexpr std::array<uint8_t, 256> kCodecOfLetter = [] {
    std::array<uint8_t, 256> index{};  // 0: the text codec
    for (size_t i = 0; i < kFieldCodecs.size(); ++i)
        index[uint8_t(kFieldCodecs[i].letter)] = uint8_t(i);
    return index;
}();

constexpr const FieldCodec &field_codec(uint8_t letter) { return kFieldCodecs[kCodecOfLetter[letter]]; }

inline constexpr const FieldCodec &kTextCodec = kFieldCodecs[0];
static_assert(kTextCodec.letter == FIELD_CHARACTER);

// ---- The family's types (tables opened under OPEN_FAMILY) ---------------------

int16_t store_integer(const void *, size_t, const FieldDesc &, uint8_t *, int16_t);
int16_t fetch_integer(void *, size_t, const FieldDesc &, const uint8_t *, int16_t);
int16_t store_integer_text(const void *, size_t, const FieldDesc &, uint8_t *, int16_t);
int16_t fetch_integer_text(void *, size_t, const FieldDesc &, const uint8_t *, int16_t);
int16_t store_double(const void *, size_t, const FieldDesc &, uint8_t *, int16_t);
int16_t fetch_double(void *, size_t, const FieldDesc &, const uint8_t *, int16_t);
int16_t store_double_text(const void *, size_t, const FieldDesc &, uint8_t *, int16_t);
int16_t fetch_double_text(void *, size_t, const FieldDesc &, const uint8_t *, int16_t);
int16_t store_currency(const void *, size_t, const FieldDesc &, uint8_t *, int16_t);
int16_t fetch_currency(void *, size_t, const FieldDesc &, const uint8_t *, int16_t);
int16_t store_currency_text(const void *, size_t, const FieldDesc &, uint8_t *, int16_t);
int16_t fetch_currency_text(void *, size_t, const FieldDesc &, const uint8_t *, int16_t);
int16_t store_datetime(const void *, size_t, const FieldDesc &, uint8_t *, int16_t);
int16_t fetch_datetime(void *, size_t, const FieldDesc &, const uint8_t *, int16_t);
int16_t store_datetime_text(const void *, size_t, const FieldDesc &, uint8_t *, int16_t);
int16_t fetch_datetime_text(void *, size_t, const FieldDesc &, const uint8_t *, int16_t);
int16_t store_block(const void *, size_t, const FieldDesc &, uint8_t *, int16_t);
int16_t fetch_block(void *, size_t, const FieldDesc &, const uint8_t *, int16_t);
int16_t store_block_text(const void *, size_t, const FieldDesc &, uint8_t *, int16_t);
int16_t fetch_block_text(void *, size_t, const FieldDesc &, const uint8_t *, int16_t);
int16_t store_raw(const void *, size_t, const FieldDesc &, uint8_t *, int16_t);
int16_t fetch_raw(void *, size_t, const FieldDesc &, const uint8_t *, int16_t);

// The image slot of a date-time: its text (YYYY-MM-DDTHH:MM:SS.mmm) and NUL.
constexpr uint8_t kDateTimeSlot = 24;
// The characters a text get of a family type writes at most, its width
// aside (tabdb.h: FAMILY_TEXT_ROOM).
constexpr size_t kFamilyTextMax = FAMILY_TEXT_ROOM - 1;

inline constexpr std::array<FieldCodec, kFamilyTypeLetters.size()> kFamilyCodecs{{
    {FIELD_INTEGER, kNumberSlot, 0, store_integer, fetch_integer, store_integer_text,
     fetch_integer_text, 0, false, false},
    {FIELD_DOUBLE, kNumberSlot, 0, store_double, fetch_double, store_double_text,
     fetch_double_text, 0, false, false},
    {FIELD_CURRENCY, kNumberSlot, 0, store_currency, fetch_currency, store_currency_text,
     fetch_currency_text, 0, false, false},
    {FIELD_DATETIME, kDateTimeSlot, 0, store_datetime, fetch_datetime, store_datetime_text,
     fetch_datetime_text, 0, false, true},
    {FIELD_VARCHAR, 0, 1, store_text, fetch_text, store_text, fetch_text, ' ', true, true},
    {FIELD_VARBINARY, 0, 1, store_raw, fetch_raw, store_raw, fetch_raw, 0, true, true},
    {FIELD_GENERAL, kMemoSlot, 0, store_block, fetch_block, store_block_text, fetch_block_text,
     0, false, false},
    {FIELD_PICTURE, kMemoSlot, 0, store_block, fetch_block, store_block_text, fetch_block_text,
     0, false, false},
    {FIELD_NULLFLAGS, 0, 1, store_raw, fetch_raw, store_raw, fetch_raw, 0, false, false},
}};
static_assert(follows_letters(kFamilyCodecs, kFamilyTypeLetters));

// A Visual FoxPro M field: the block number as a 4-byte binary number.
inline constexpr FieldCodec kBinaryMemoCodec{
    FIELD_MEMO, kMemoSlot, 0, store_block, fetch_block, store_block_text, fetch_block_text,
    0, false, false};

// Whether the put or get's form is a text, so that NULL in it is the empty
// text: a text put or get, or a type whose typed form is a text.
constexpr bool null_is_text(const FieldCodec &codec, bool text) {
    return text || codec.text_form || codec.slot_extra != 0;
}

// The codec of field i of a table: by its letter, and under OPEN_FAMILY the
// family's types and the binary block numbers too.
inline const FieldCodec &codec_of(const TableControl *t, int16_t i) {
    const FieldDesc &f = t->fields[i];
    if (t->extras) {
        if (t->extras[i].binary_block && f.type == FIELD_MEMO) return kBinaryMemoCodec;
        for (const FieldCodec &c : kFamilyCodecs)
            if (c.letter == char(f.type)) return c;
    }
    return field_codec(f.type);
}

// Field i's value into recbuf (store_field) or out of it (fetch_field), in
// the typed form or, with `text`, as a text put or get.  Under OPEN_FAMILY
// they keep the field's bits in _NullFlags: NULL, and a V or Q value's
// length.
// A table without the family's extras, as every table the converter
// writes, takes its field's codec directly: inline, on the path of every
// put.  store_family_field does the rest.
int16_t store_family_field(TableControl *t, int16_t i, const void *value, size_t extent, bool text,
                           int16_t format);
inline int16_t store_field(TableControl *t, int16_t i, const void *value, size_t extent, bool text,
                           int16_t format) {
    if (t->extras) return store_family_field(t, i, value, extent, text, format);
    const FieldDesc &field = t->fields[i];
    return (text ? kTextCodec : field_codec(field.type)).store(value, extent, field, t->recbuf + field.offset(), format);
}
int16_t fetch_field(const TableControl *t, int16_t i, void *dest, size_t room, bool text,
                    int16_t format);

// ---- Logical values -------------------------------------------------------------

// The bytes a logical put takes and a logical get reads, and what each means:
// the letters of LOGICAL_LETTERS in either case, and the bytes 1 and 0.
struct LogicalByte {
    uint8_t byte;
    bool value;
};
inline constexpr std::string_view kLogicalLetters = LOGICAL_LETTERS;
inline constexpr auto kLogicalBytes = [] {
    std::array<LogicalByte, 2 * kLogicalLetters.size() + 2> bytes{};
    size_t n = 0;
    for (size_t i = 0; i < kLogicalLetters.size(); ++i) {
        const bool value = i % 2 == 0;  // true and false in turn
        bytes[n++] = {uint8_t(kLogicalLetters[i]), value};
        bytes[n++] = {uint8_t(kLogicalLetters[i] - 'A' + 'a'), value};
    }
    bytes[n++] = {1, true};
    bytes[n++] = {0, false};
    return bytes;
}();
constexpr uint8_t kLogicalTrue = kLogicalLetters[0];
constexpr uint8_t kLogicalFalse = kLogicalLetters[1];
constexpr uint8_t kLogicalBlank = '?';  // what a get gives for a blank logical field

// Whether the byte is one of the ten, and which value it stands for.
constexpr bool logical_value(uint8_t byte, bool *value) {
    for (const LogicalByte &l : kLogicalBytes)
        if (l.byte == byte) {
            *value = l.value;
            return true;
        }
    return false;
}

constexpr uint8_t kBlank = ' ';

// ---- Dates in record images -----------------------------------------------------

// The stored form of a date: year, month and day in eight digits.
constexpr int16_t kStoredDateFormat = 4;
constexpr int kStoredDateLength = 8;

// The format in which a record image carries its dates.  A date slot holds
// 8 characters and the NUL: the caller's format when its texts fit, else the
// stored eight-digit form (YYYYMMDD, or eight blanks for a blank date).
inline int16_t image_date_format() {
    const DateFormat *f = date_format(datefmt);
    if (f && date_text_length(*f) <= kStoredDateLength) return datefmt;
    return kStoredDateFormat;
}

// ---- Text puts ----------------------------------------------------------------------

// The text put's bytes: the text left-aligned in the field's width at
// `at`, blank-padded, cut to the width.  The text is read up to its NUL and
// no further than `extent` bytes (strnlen reads no byte past its bound),
// nor than one byte past the width.  Whether it was cut.
inline bool place_text(const char *text, size_t extent, size_t width, uint8_t *at) {
    const size_t length = strnlen(text, width + 1 < extent ? width + 1 : extent);
    const size_t kept = length > width ? width : length;
    // The text may lie in the record buffer itself: moved before blanking.
    std::memmove(at, text, kept);
    std::memset(at + kept, kBlank, width - kept);
    return kept < length;
}

// ---- Field layer internals ---------------------------------------------------------

// dslock's selection where its checks pass (no error pending, the handle
// an open table): the table selected and the status cleared, as dslock
// leaves them.  False, nothing done, where one fails: the caller then calls
// dslock for its refusal.
inline bool selected_table(int16_t table) {
    if (pending() || table < 0 || table >= slotcount || slots[table].kind != kKindTable) return false;
    curtable = slots[table].block;
    succeed();
    return true;
}

// What dfver checks, for the puts and gets of every value by number: the
// table, selected and with the status cleared as dfver leaves them, or
// null when dfver refused (its status pending).  The checks that pass, as
// they do for every value of a load, are made inline (no error pending,
// the handle an open table, the number one of its fields); only when one
// fails is dfver itself called, so that its refusal, sites and trace are
// the operation's as before.
inline TableControl *verified_field(int16_t table, int16_t fieldno) {
    if (!pending() && table >= 0 && table < slotcount && slots[table].kind == kKindTable) {
        TableControl *t = static_cast<TableControl *>(slots[table].block);
        if (fieldno >= 0 && fieldno < t->fieldcount) {
            curtable = t;
            succeed();
            return t;
        }
    }
    return dfver(table, fieldno) < 0 ? nullptr : current_table();
}

// The decoder behind the four gets, from the record buffer of table t.
int16_t dffetch(TableControl *t, void *dest, int16_t fieldno, char type);

// dmget module: the memo field fieldno of table t, checked to be a memo
// field (with text_only an M field, else also G or P) of a table whose memo
// file is open.
int16_t memo_field(TableControl *t, int16_t fieldno, bool text_only, const FieldDesc **field);

// ---- Record layer internals ----------------------------------------------------------

// drput module.  drappend appends recbuf to the table and stores the new
// record number; drwrite writes recbuf over the current record recno; drmark
// sets or clears a record's deletion flag.
int16_t drappend(TableControl *t, int32_t *recno);
int16_t drwrite(TableControl *t);
int16_t drmark(int16_t table, int32_t recno, uint8_t flag);

// drget module.  drread reads record `recno` of the table into `dest`
// (reclen bytes) and makes it the current record; it takes a record number
// from 1 to reccount.
int16_t drread(TableControl *t, uint8_t *dest, int32_t recno);

}  // namespace tabdb

#endif
