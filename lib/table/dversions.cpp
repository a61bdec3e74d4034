// dversions: the version bytes a dialect opens and the one it writes with a
// memo field, read from the one table of dialects.  Fixed facts: no pending
// code stops the query, and it leaves the last-error code as it is.
#include <cstring>
#include <tuple>

#include "runtime/runtime.h"
#include "table/format.h"

using namespace tabdb;

extern "C" int16_t dversions(int16_t dialect, DialectVersions *versions) {
    if (!versions) return DE_NULLARG;
    if (dialect < kDialectFirst || dialect > kDialectLast) return DE_NOTTABLE;
    const Dialect &d = dialect_of(uint8_t(dialect));
    // The list keeps a 0 after its last byte in every dialect.
    static_assert(sizeof versions->accepted > std::tuple_size_v<decltype(d.accepted_versions)>);
    DialectVersions out{};
    size_t n = 0;
    for (uint8_t v : d.accepted_versions)
        if (v != 0) out.accepted[n++] = v;
    out.memo_version = d.memo_version;
    std::memcpy(versions, &out, sizeof out);
    return 0;
}
TABDB_EXPORT(dversions);
