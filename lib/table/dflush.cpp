// dflush, and the commit of deferred writes that the close and the record
// cache's write-back share.
#include "runtime/runtime.h"
#include "table/table.h"

namespace tabdb {
namespace {
constexpr Module kModule{"dflush"};
}

// Commits what was written since the last commit: the count behind a
// write-back, the write-backs under OPEN_NOCOMMIT, the writes of direct mode.
// A failed commit is traced by the handle layer alone.
int16_t commit_deferred(TableControl *t) {
    if (!t->uncommitted) return status_so_far();
    if (const int16_t rc = hflush(t->handle); rc < 0) return rc;
    t->uncommitted = false;
    return status_so_far();
}

}  // namespace tabdb

using namespace tabdb;

extern "C" int16_t dflush(int16_t table) {
    if (dslock(table) < 0) return relay(kModule, 69);
    TableControl *t = current_table();
    if (t->is(kOpenReadOnly)) return fail(kModule, 73, DE_READONLY);
    if (t->is(kOpenDirect)) return warn(DW_NOFLUSH);
    if (cache_write_back(t) < 0) return relay(kModule, 81);
    // The language driver goes with the count, under the caller's lock.
    if (write_langdriver(t) < 0) return relay(kModule, 83);
    if (memo_commit(t) < 0) return relay(kModule, 84);
    if (commit_deferred(t) < 0) return relay(kModule, 85);
    // Other processes may have changed the records meanwhile: the next read
    // fetches them from the file again.
    if (t->is(kOpenShared)) cache_forget(t);
    return status_so_far();
}
TABDB_EXPORT(dflush);
