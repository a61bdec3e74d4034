// dlimits: the limits of creation in a dialect, read from the one table of
// dialects.  Fixed facts: no pending code stops the query, and it leaves
// the last-error code as it is.
#include "runtime/runtime.h"
#include "table/format.h"

using namespace tabdb;

extern "C" int16_t dlimits(int16_t dialect, DialectLimits *limits) {
    if (!limits) return DE_NULLARG;
    if (dialect < kDialectFirst || dialect > kDialectLast) return DE_NOTTABLE;
    const Dialect &d = dialect_of(uint8_t(dialect));
    limits->max_fields = d.max_fields;
    limits->max_c_width = d.max_c_width;
    limits->max_n_width = d.max_n_width;
    limits->max_decimals = d.decimals_cap;
    limits->max_reclen = d.max_reclen;
    limits->allows_float = d.allows_float ? 1 : 0;
    return 0;
}
TABDB_EXPORT(dlimits);
