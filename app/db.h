// The converter's library calls: small wrappers, each on the table handle
// the conversion holds.
#ifndef TABLOAD_DB_H
#define TABLOAD_DB_H

#include <cstdint>

#include "field_list.h"
#include "tabdb.h"

namespace tabload {

// Starts the library: 20 handles, date format 1 (month/day/two-digit year).
int16_t db_init();
// The mode the table is opened in, which says when it is committed: at
// every write-back of the record cache (the default: a crash keeps every
// record up to the last write-back), or only once at the close (faster).
// Read from TABLOAD_COMMIT: unset or "each", or "end"; false for any other
// value.
bool db_open_mode_from_env(uint16_t &mode);
// Creates the table under dialect 1; creation completes the fields in place.
int16_t db_create(const char *path, FieldList &fields);
// Opens the table exclusively in that mode, its handle into table, and
// reads its field list into fields.  False when the open, the information
// calls or the allocation fail; the table then stays open, its handle in
// table, unless the open itself failed.
bool db_open_fields(const char *path, uint16_t mode, int16_t &table, FieldList &fields);
// Closes the table; when that succeeds, stops the library and leaves the
// stop's status in exit_status.  The close's own status is the result.
int16_t db_close(int16_t table, int16_t &exit_status);
// Clears a pending error and closes the table, so that the records appended
// before a failure are written; the library stays started.
int16_t db_close_table(int16_t table);
// Appends the record buffer as a new record.
int16_t db_append(int16_t table);
// Typed put by name: text for C and D, a double for N and F, one char for L.
int16_t db_put_field(int16_t table, const char *name, const void *value);
// Text put by name; an empty text blanks a field of any type.
int16_t db_put_text(int16_t table, const char *name, const char *text);
// The number of the field a put by that name reaches (the first field of
// the name), or -1 when the name finds none; leaves no error pending.
int16_t db_field_number(int16_t table, const char *name);
// The same puts by that number.
int16_t db_put_field_no(int16_t table, int16_t number, const void *value);
int16_t db_put_text_no(int16_t table, int16_t number, const char *text);

}  // namespace tabload

#endif
