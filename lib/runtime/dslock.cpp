// Table selection: every operation on an open table starts here.
#include "runtime/runtime.h"

namespace tabdb {

namespace {
constexpr Module kModule{"dslock"};
}

void *curtable = nullptr;

}  // namespace tabdb

using namespace tabdb;

extern "C" int16_t dslock(int16_t table) {
    if (pending()) return relay(kModule, 65);
    if (table < 0 || table >= slotcount || slots[table].kind != kKindTable)
        return fail_untraced(DE_BADHANDLE);
    curtable = slots[table].block;
    return succeed();
}
TABDB_EXPORT(dslock);
