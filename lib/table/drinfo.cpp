// drinfo: the record length, the field count and the record buffer.
#include "runtime/runtime.h"
#include "table/table.h"

namespace tabdb {
namespace {
constexpr Module kModule{"drinfo"};
}
}  // namespace tabdb

using namespace tabdb;

extern "C" int16_t drinfo(int16_t table, RecordInfo *info) {
    if (!info) return fail(kModule, 69, DE_NULLARG);
    if (dslock(table) < 0) return relay(kModule, 74);
    const TableControl *t = current_table();
    info->reclen = int16_t(t->reclen());
    info->fieldcount = t->fieldcount;
    info->recbuf = t->recbuf;
    return status_so_far();
}
TABDB_EXPORT(drinfo);
