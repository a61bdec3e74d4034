// A list of field descriptions the converter owns: the scan's, then the one
// read from the opened table.
#ifndef TABLOAD_FIELD_LIST_H
#define TABLOAD_FIELD_LIST_H

#include <algorithm>
#include <cstdint>

#include "alloc.h"
#include "tabdb.h"

namespace tabload {

using FieldList = AppArray<FieldSpec>;

// The list's length as a FieldSpec count says it: a longer list is handed
// over as 32767 fields, which creation refuses, never wrapped to a small
// count.
inline int16_t field_count(const FieldList &fields) {
    return int16_t(std::min<size_t>(fields.size(), size_t(INT16_MAX)));
}

// An N or F field: it holds a number, with decimals.
inline bool is_numeric(const FieldSpec &field) {
    const int type = field.type & 0xFF;
    return type == FIELD_NUMERIC || type == FIELD_FLOAT;
}

}  // namespace tabload

#endif
