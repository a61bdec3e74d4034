// hread: reads a count of bytes; fewer is an error of its own, with the bytes
// that did arrive left in the buffer.
#include "handle/handle.h"

namespace tabdb {
namespace {
constexpr Module kModule{"hread"};
}
}  // namespace tabdb

using namespace tabdb;

extern "C" int16_t hread(int16_t fh, void *buf, uint16_t n) {
    if (pending()) return relay(kModule, 106);
    if (!buf) return fail(kModule, 112, DE_NULLARG);
    uint16_t done = 0;
    if (uint16_t e = plat::read(fh, buf, n, &done)) return fail_dos(kModule, kReadErrors, e);
    if (done < n) return fail(kModule, 139, DE_SHORTREAD);
    return status_so_far();
}
TABDB_EXPORT(hread);
