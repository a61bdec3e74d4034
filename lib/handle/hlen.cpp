// hlen: the file's length, measured by a seek to the end; the position is
// put back afterwards, also when the measuring failed.
#include "handle/handle.h"

namespace tabdb {
namespace {
constexpr Module kModule{"hlen"};
}
}  // namespace tabdb

using namespace tabdb;

extern "C" int16_t hlen(int16_t fh, uint32_t *len) {
    if (pending()) return relay(kModule, 95);
    if (!len) return fail(kModule, 101, DE_NULLARG);
    uint32_t here = 0;
    if (htell(fh, &here) < 0) return relay(kModule, 106);
    uint32_t end = 0;
    if (uint16_t e = plat::seek(fh, 0, plat::kSeekEnd, &end)) {
        // The position is put back all the same: the seek meets the pending
        // code and adds its entry line, and the status stays the measure's.
        const FirstFailure failure(fail_dos(kModule, kLengthErrors, e));
        hseek(fh, here);
        return failure.code();
    }
    *len = end;
    return hseek(fh, here);
}
TABDB_EXPORT(hlen);
