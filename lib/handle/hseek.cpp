// hseek: moves to a position counted from the start of the file; positions
// beyond the end are allowed, a landing elsewhere is an error.
#include "handle/handle.h"

namespace tabdb {
namespace {
constexpr Module kModule{"hseek"};
}
}  // namespace tabdb

using namespace tabdb;

extern "C" int16_t hseek(int16_t fh, uint32_t pos) {
    if (pending()) return relay(kModule, 94);
    uint32_t reached = 0;
    if (uint16_t e = plat::seek(fh, int32_t(pos), plat::kSeekSet, &reached))
        return fail_dos(kModule, kSeekErrors, e);
    if (reached != pos) return fail(kModule, 116, DE_POSITION);
    return status_so_far();
}
TABDB_EXPORT(hseek);
