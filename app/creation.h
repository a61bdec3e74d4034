// Why a table could not be created: the limit of its dialect that the
// scanned fields passed, or the operating system's reason the file could
// not be made.  Said after the library refused the creation, which remains
// the judge of what it takes; the limits are the library's own (dlimits).
#ifndef TABLOAD_CREATION_H
#define TABLOAD_CREATION_H

#include <cstddef>
#include <cstdint>

#include "field_list.h"
#include "reasons.h"

namespace tabload {

// A limit of a dialect that a field list passes.
struct LimitPassed {
    enum class Kind : uint8_t { None, NoFields, FieldCount, Width, Decimals, RecordLength };
    Kind kind = Kind::None;
    size_t field = 0;    // the field, for Width and Decimals
    int64_t needed = 0;  // fields, width, decimals or record length (every field's) the list needs
    int64_t limit = 0;   // what the dialect holds
};
// The limit behind the library's refusal code of a creation: the field
// count (DE_FIELDNO), the first field past its width (DE_WIDTH) or its
// decimals (DE_DECIMALS), the record length (DE_RECLEN); None for another
// code or a list within that limit.  The library checks in its own order and
// stops at the first limit passed: its code says which, and the first field
// past that limit is the one it stopped at.
LimitPassed limit_behind(const FieldList &fields, const DialectLimits &limits, int16_t code);
// Whether the list passes any of those limits.
bool passes_a_limit(const FieldList &fields, const DialectLimits &limits);

// The limit in words, into the reason: "field FLD_3 needs width 385; a
// character field holds at most 254 in dialect 1".  With the line of each
// field's longest value (-m), a width names its line: "field NOTE needs
// width 384 (line 7); ...".
// With the scan's own widths (before the clamp to what a field description
// holds), a width names the real length of the value.
void tell_limit(Reason &why, const FieldList &fields, const LimitPassed &passed, uint8_t dialect,
                const int64_t *longest_lines = nullptr, const int64_t *widths = nullptr);

// The dialect whose limits are the widest, which a refusal may suggest.
inline constexpr uint8_t kRoomiestDialect = 6;

// The operating system's reason (an errno value) why no file can be made at
// the path, found by looking at the path and its directory without changing
// either; 0 when nothing there stands in the way.
int file_refusal(const char *path);

// The library's code for a table created at the path, found without
// writing there (a dry run): 0 when the system would let it be made.
int16_t creation_refusal(const char *path);

// Writes the line on standard error for a creation of the fields under the
// dialect that the library refused with code.  With the line of each
// field's longest value (-m), a width names its line, and a limit that
// dialect 6 does not pass adds "try -D 6".
// An input without lines is said in words of its own.
void explain_creation_refusal(const char *path, const FieldList &fields, uint8_t dialect, int16_t code,
                              const int64_t *longest_lines = nullptr, const int64_t *widths = nullptr);

}  // namespace tabload

#endif
