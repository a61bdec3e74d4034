// hclose: closes a file handle.  It does not refuse on a pending error, so
// that cleanup paths can close their files while one is pending; its own
// refusal replaces the pending code.
#include "handle/handle.h"

namespace tabdb {
namespace {
// Module init: the trace lines callers already see name hclose's sites so.
constexpr Module kModule{"init"};
}  // namespace
}  // namespace tabdb

using namespace tabdb;

extern "C" int16_t hclose(int16_t fh) {
    if (uint16_t e = plat::close(fh)) return fail_dos(kModule, kCloseErrors, e);
    mark_owned_handle(fh, false);
    return status_so_far();
}
TABDB_EXPORT(hclose);
