// Why a table could not be created: the limit of its dialect that the
// scanned fields passed, or the operating system's reason the file could
// not be made.  Said after the library refused the creation, which remains
// the judge of what it takes.
#ifndef TABLOAD_CREATION_H
#define TABLOAD_CREATION_H

#include <cstdint>

#include "field_list.h"

namespace tabload {

// The operating system's reason (an errno value) why no file can be made at
// the path, found by looking at the path and its directory without changing
// either; 0 when nothing there stands in the way.
int file_refusal(const char *path);

// Writes the line on standard error for a creation of the fields under the
// dialect that the library refused with code.
void explain_creation_refusal(const char *path, const FieldList &fields, uint8_t dialect, int16_t code);

}  // namespace tabload

#endif
