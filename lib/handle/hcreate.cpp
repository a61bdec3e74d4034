// hcreate: a new, empty file (an existing one is cut to length 0), open for
// reading and writing in the compatibility sharing mode.
#include "handle/handle.h"

namespace tabdb {
namespace {
constexpr Module kModule{"hcreate"};
}
}  // namespace tabdb

using namespace tabdb;

extern "C" int16_t hcreate(int16_t *fh, const char *path) {
    if (pending()) return relay(kModule, 101);
    if (!fh || !path) return fail(kModule, 107, DE_NULLARG);
    if (!*path) return fail(kModule, 111, DE_NONAME);
    int16_t h = -1;
    if (uint16_t n = plat::create(path, &h)) return fail_dos(kModule, kCreateErrors, n);
    *fh = h;
    return status_so_far();
}
TABDB_EXPORT(hcreate);
