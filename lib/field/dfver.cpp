// dfver: checks that a number names a field of the table.
#include "field/field.h"

namespace tabdb {
namespace {
constexpr Module kModule{"dfver"};
}
}  // namespace tabdb

using namespace tabdb;

extern "C" int16_t dfver(int16_t table, int16_t fieldno) {
    if (dslock(table) < 0) return relay(kModule, 63);
    if (fieldno < 0 || fieldno >= current_table()->fieldcount) return fail(kModule, 67, DE_FIELDNO);
    return status_so_far();
}
TABDB_EXPORT(dfver);
