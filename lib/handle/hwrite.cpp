// hwrite: writes a count of bytes.  Fewer written means the disk is full: -1
// without a trace line; the bytes that were written stay in the file.
#include "handle/handle.h"

namespace tabdb {
namespace {
constexpr Module kModule{"hwrite"};
}
}  // namespace tabdb

using namespace tabdb;

extern "C" int16_t hwrite(int16_t fh, const void *buf, uint16_t n) {
    if (pending()) return relay(kModule, 99);
    if (!buf) return fail(kModule, 104, DE_NULLARG);
    uint16_t done = 0;
    if (uint16_t e = plat::write(fh, buf, n, &done)) return fail_dos(kModule, kWriteErrors, e);
    if (done < n) return fail_untraced(DE_SHORTWRITE);
    return status_so_far();
}
TABDB_EXPORT(hwrite);
