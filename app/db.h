// The converter's library calls: small wrappers, each on the table handle
// the conversion holds.
#ifndef TABLOAD_DB_H
#define TABLOAD_DB_H

#include <cstddef>
#include <cstdint>

#include "field_list.h"
#include "tabdb.h"

namespace tabload {

// Starts the library: 20 handles, date format 1 (month/day/two-digit year).
int16_t db_init();
// The commit bits of the mode the table is opened in, which say when it is
// committed: at every write-back of the record cache (the default: a crash
// keeps every record up to the last write-back), or only once at the close
// (faster).  The setting is -c's or TABLOAD_COMMIT's: null or "each", or
// "end"; false for any other text.
bool db_commit_bits(const char *setting, uint16_t &bits);
// Creates the table under the dialect, and with memo the memo file of a
// table with memo fields; creation completes the fields in place.
int16_t db_create(const char *path, FieldList &fields, uint8_t dialect, bool memo);

// The step of the open sequence that failed.
enum class OpenStep : uint8_t { Done, Open, Fields, Memory };
// Opens the table exclusively in the dialect with the commit bits, its
// handle into table, and reads its field list into fields.  Gives the step
// that failed, with the library's status of that step in status (the
// open's warning too: a table that opens with one is not used).  The table
// stays open, its handle in table, unless the open itself failed.
// With family (-m) the open takes every table of the dBASE family
// (OPEN_FAMILY), and the system fields that end its field list are left
// out of fields.
OpenStep db_open_fields(const char *path, uint8_t dialect, uint16_t commit_bits, bool family,
                        int16_t &table, FieldList &fields, int16_t &status);
// Whether the table opens read only in this mode without a warning, and its version byte (-1:
// none), which the refusal of the default open tells about.  Leave no table
// open and no code pending.
bool db_opens(const char *path, uint16_t mode);
int db_version_byte(const char *path);
// Closes the table; when that succeeds, stops the library and leaves the
// stop's status in exit_status.  The close's own status is the result.
int16_t db_close(int16_t table, int16_t &exit_status);
// Clears a pending error and closes the table, so that the records appended
// before a failure are written; the library stays started.
int16_t db_close_table(int16_t table);
// The table's language driver, header byte 29 (0: none).
uint8_t db_language(int16_t table);
// Sets it; the close writes it into the file.
int16_t db_set_language(int16_t table, uint8_t code);
// The calls of every value and every record, inline: nothing between the
// loader and the library.
// Appends the record buffer as a new record.
inline int16_t db_append(int16_t table) {
    int32_t recno = 0;
    return drput(table, &recno, DRPUT_APPEND);
}
// Typed put by number: text for C and D, a double for N and F, one char
// for L.
inline int16_t db_put_field(int16_t table, int16_t number, const void *value) {
    return dfputno(table, number, value);
}
// Text put by number: the text as it is, left-aligned and blank-padded in
// the field's width (cut to it), whatever the field's type; an empty text
// blanks a field.
inline int16_t db_put_text(int16_t table, int16_t number, const char *text) {
    return dfputsno(table, number, text);
}
// Many values into their fields, each as db_put_field or db_put_text puts
// it, a text read within its length: the first failure's code, else the
// last warning, else 0; each put's status in statuses up to the failure.
inline int16_t db_put_values(int16_t table, size_t count, const FieldValue *values, int16_t *statuses) {
    return dfputvals(table, int16_t(count), values, statuses);
}
// The table's record buffer and its length (deletion flag included).
inline int16_t db_record_buffer(int16_t table, unsigned char *&recbuf, size_t &reclen) {
    RecordInfo info{};
    const int16_t status = drinfo(table, &info);
    recbuf = info.recbuf;
    reclen = info.reclen > 0 ? size_t(info.reclen) : 0;
    return status;
}
// A text into a memo field: written to the memo file, the field given its
// block number (an empty text blanks the field).
int16_t db_put_memo(int16_t table, int16_t number, const char *text, size_t length);

}  // namespace tabload

#endif
