// hlock: locks (mode 0) or unlocks (mode 1) a byte range, which may lie
// beyond the end of the file.  One attempt: a range held elsewhere fails at
// once.
#include "handle/handle.h"

namespace tabdb {
namespace {
constexpr Module kModule{"hlock"};
}
}  // namespace tabdb

using namespace tabdb;

extern "C" int16_t hlock(int16_t fh, uint8_t mode, uint32_t offset, uint32_t length) {
    if (pending()) return relay(kModule, 118);
    if (uint16_t e = plat::lock(fh, mode, offset, length)) return fail_dos(kModule, kLockErrors, e);
    return status_so_far();
}
TABDB_EXPORT(hlock);
