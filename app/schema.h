// A field list given to --schema: the fields to create the table with, or
// that an existing table must have, in tabdump -S's form.  One field per
// line, NAME,TYPE,WIDTH,DECIMALS, or NAME,TYPE to let the scan choose the
// width and decimals within the type (the types tabload creates, and for
// an existing table of the dBASE family its other types); lines end in LF
// or CRLF; a name that holds a comma or a double quote is in double
// quotes, its quotes doubled.  Empty lines are skipped, and so is a first line
// name,type,width,decimals (tabdump -S -H's).
#ifndef TABLOAD_SCHEMA_H
#define TABLOAD_SCHEMA_H

#include <cstdint>
#include <string_view>

#include "alloc.h"
#include "field_list.h"

namespace tabload {

struct Schema {
    FieldList fields;         // complete but for the width and decimals of unsized fields
    AppArray<uint8_t> sized;  // 1: the line gave the width and decimals
    AppArray<int64_t> lines;  // the schema line of each field
};

enum class SchemaRead : uint8_t { Done, Unreadable, Refused, NoMemory };

// Reads the schema file at path into schema.  Unreadable: errno says why;
// Refused: a line is not a field, and the line on standard error names the
// file, the line and why.
SchemaRead read_schema(const char *path, Schema &schema, int &error);

// The reason that names a schema line: "tabload: <path>, line n: ".
class Reason;
Reason &schema_line(Reason &why, const char *path, int64_t line);

// The scan's choice for a field the schema leaves unsized: the width and
// decimals of the scanned column, within the field's type (a fixed width
// for D, L and M; no decimals for C; at least width 1).
void size_from_scan(FieldSpec &field, const FieldSpec &scanned);

// The first field of a type that only the dBASE family's other programs
// create (I, B, Y, T, V, Q, G, P): a schema that lists one loads only an
// existing table that has it.  The field count when there is none.
size_t uncreated_field(const Schema &schema);
// "field X is of type I, which --schema appends to ... but does not
// create; ...", into why.
void tell_uncreated(Reason &why, const FieldSpec &field);

// Whether a table's fields are the schema's: the same number, in the same
// order, names alike without case, types, and for sized fields widths and
// decimals.  The first field that differs into differs (the field count
// when the counts differ).
bool schema_matches(const Schema &schema, const FieldList &table, size_t &differs);

}  // namespace tabload

#endif
