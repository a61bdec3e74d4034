// dfflags: the flags byte of a field's descriptor in a Visual FoxPro table.
#include "field/field.h"

namespace tabdb {
namespace {
constexpr Module kModule{"dfflags"};
}
}  // namespace tabdb

using namespace tabdb;

// The flags are known only to an open under OPEN_FAMILY, and only Visual
// FoxPro descriptors have them; every other field has none.
extern "C" int16_t dfflags(int16_t table, int16_t fieldno, uint8_t *flags) {
    if (!flags) return fail(kModule, 60, DE_NULLARG);
    if (dfver(table, fieldno) < 0) return relay(kModule, 64);
    const TableControl *t = current_table();
    *flags = t->extras ? t->extras[fieldno].flags : 0;
    return status_so_far();
}
TABDB_EXPORT(dfflags);
