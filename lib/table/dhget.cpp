// dhget: re-reads the record count of a shared table, so that records that
// other processes appended become visible.
#include <cstring>

#include "runtime/runtime.h"
#include "table/table.h"

namespace tabdb {
namespace {
constexpr Module kModule{"dhget"};
}

// The count is taken over only when all four bytes arrived.
int16_t dhgetcount(TableControl *t) {
    if (hseek(t->handle, kOffsetRecCount) < 0) return relay(kModule, 110);
    uint8_t count[sizeof t->header.reccount_le];
    if (hread(t->handle, count, sizeof count) < 0) return relay(kModule, 116);
    std::memcpy(t->header.reccount_le, count, sizeof count);
    t->filecount = t->reccount();
    if (dfamily_read_autoinc(t) < 0) return relay(kModule, 120);
    return status_so_far();
}

}  // namespace tabdb

using namespace tabdb;

extern "C" int16_t dhget(int16_t table) {
    if (dslock(table) < 0) return relay(kModule, 65);
    TableControl *t = current_table();
    if (t->is(kOpenShared)) return dhgetcount(t);
    return status_so_far();
}
TABDB_EXPORT(dhget);
