// hflush: brings the file's data and directory entry to disk.  Systems from
// 3.30 on commit the file; older ones get the same effect from closing a
// duplicate of the handle, which leaves the first handle open.
#include "handle/handle.h"

namespace tabdb {
namespace {
constexpr Module kModule{"hflush"};
constexpr uint16_t kCommitVersion = 0x031E;  // 3.30
}  // namespace
}  // namespace tabdb

using namespace tabdb;

extern "C" int16_t hflush(int16_t fh) {
    if (pending()) return relay(kModule, 90);
    if (plat::version() >= kCommitVersion) {
        if (uint16_t e = plat::commit(fh)) return fail_dos(kModule, kFlushCommitErrors, e);
        return status_so_far();
    }
    int16_t dup = -1;
    if (uint16_t e = plat::duplicate(fh, &dup)) return fail_dos(kModule, kFlushDuplicateErrors, e);
    if (uint16_t e = plat::close(dup)) return fail_dos(kModule, kFlushCloseErrors, e);
    return status_so_far();
}
TABDB_EXPORT(hflush);
