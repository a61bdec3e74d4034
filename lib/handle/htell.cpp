// htell: the current file position.
#include "handle/handle.h"

namespace tabdb {
namespace {
constexpr Module kModule{"htell"};
}
}  // namespace tabdb

using namespace tabdb;

extern "C" int16_t htell(int16_t fh, uint32_t *pos) {
    if (pending()) return relay(kModule, 91);
    // Tested after the pending code, so a null pos cannot replace an earlier error.
    if (!pos) return fail(kModule, 97, DE_NULLARG);
    uint32_t at = 0;
    // Seeking 0 bytes from the current position moves nothing but reports the offset.
    if (uint16_t e = plat::seek(fh, 0, plat::kSeekCur, &at)) return fail_dos(kModule, kTellErrors, e);
    *pos = at;
    return status_so_far();
}
TABDB_EXPORT(htell);
