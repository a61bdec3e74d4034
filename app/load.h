// The loader: every input line becomes one record appended to the open
// table, its values going by position into the table's fields in the form
// each field's type calls for.
#ifndef TABLOAD_LOAD_H
#define TABLOAD_LOAD_H

#include <cstdint>

#include "line_reader.h"
#include "tabdb.h"

namespace tabload {

// The loader's exit statuses.
inline constexpr int kLoadDone = 0;
inline constexpr int kLoadReadError = 3;  // the input could not be read
inline constexpr int kLoadMemo = 5;       // a value met a memo field
inline constexpr int kLoadRefused = 6;    // an append failed

// Reads the input from its start; closes it when all lines are in.  On a
// memo field or a failed append it first closes the table (so that every
// record appended before the line is written), then prints its message.
int load_records(LineReader &input, char delimiter, bool silent, int16_t field_count,
                 const FieldSpec *fields);

}  // namespace tabload

#endif
