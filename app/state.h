// Converter state shared by the driver, the scan and the loader: one set
// per process.
#ifndef TABLOAD_STATE_H
#define TABLOAD_STATE_H

#include <cstdint>

#include "tabdb.h"

namespace tabload {

// The one open table, as dopen handed it out.
extern int16_t app_table;
// Number of fields: the scan's, then the opened table's.
extern int16_t app_field_count;
// The field list in use: the scan's, then the one read from the open table.
extern FieldSpec *app_fields;

}  // namespace tabload

#endif
