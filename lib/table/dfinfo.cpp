// dfinfo: the table's field list as FieldSpec entries, and its widest field.
#include <cstring>

#include "runtime/runtime.h"
#include "table/table.h"

namespace tabdb {
namespace {
constexpr Module kModule{"dfinfo"};
}
}  // namespace tabdb

using namespace tabdb;

// A C field wider than 255 is reported with decimals equal to the high byte
// of its width, as its descriptor stores it.
extern "C" int16_t dfinfo(int16_t table, int16_t *maxwidth, FieldSpec *fields) {
    if (!maxwidth || !fields) return fail(kModule, 75, DE_NULLARG);
    if (dslock(table) < 0) return relay(kModule, 80);
    const TableControl *t = current_table();
    for (int i = 0; i < t->fieldcount; ++i) {
        const FieldDesc &f = t->fields[i];
        FieldSpec &out = fields[i];
        std::memset(out.name, 0, sizeof out.name);
        std::memcpy(out.name, f.name, strnlen(f.name, sizeof f.name));
        out.type = f.type;
        out.width = int16_t(f.width());
        out.decimals = f.decimals;
    }
    *maxwidth = int16_t(t->maxwidth);
    return status_so_far();
}
TABDB_EXPORT(dfinfo);
