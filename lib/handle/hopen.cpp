// hopen: opens an existing file for a table, sharing it with other processes
// when the open mode asks for it and the system can, and marks the handle as
// the library's own while the enlarged handle table is installed.
#include "handle/handle.h"

namespace tabdb {
namespace {

// Module init: the trace lines callers already see name hopen's sites so.
constexpr Module kModule{"init"};

constexpr uint16_t kRemoteBit = 0x8000;
constexpr uint8_t kFlagReadOnly = 0x01;
constexpr uint8_t kFlagShared = 0x04;

// Without sharing support only a file on a network drive is shared; a probe
// that fails leaves the file not shared.
bool on_remote_drive(const char *path) {
    int16_t probe = -1;
    if (plat::open(path, plat::kAccessRead | plat::kShareDenyNone, &probe) != 0) return false;
    uint16_t info = 0;
    const bool remote = probe > 0 && plat::device_info(probe, &info) == 0 && (info & kRemoteBit);
    plat::close(probe);
    return remote;
}

}  // namespace
}  // namespace tabdb

using namespace tabdb;

extern "C" int16_t hopen(int16_t *fh, const char *path, uint16_t mode, uint8_t *flags) {
    if (pending()) return relay(kModule, 1063);
    if (!fh || !path || !flags) return fail(kModule, 1069, DE_NULLARG);
    if (!*path) return fail(kModule, 1073, DE_NONAME);

    const bool shared = (mode & OPEN_SHARED) && (plat::sharing_installed() || on_remote_drive(path));
    const uint8_t share = shared ? mode_shared : mode_exclusive;
    *flags = uint8_t(shared ? *flags | kFlagShared : *flags & ~kFlagShared);

    uint8_t access;
    if (mode & OPEN_READONLY) {
        access = plat::kAccessRead;
        *flags |= kFlagReadOnly;
    } else {
        access = plat::kAccessReadWrite;
        *flags = uint8_t(*flags & ~kFlagReadOnly);
    }

    int16_t h = -1;
    if (uint16_t e = plat::open(path, uint8_t(share | access), &h)) {
        *fh = -1;
        return fail_dos(kModule, kOpenErrors, e);
    }
    *fh = h;
    mark_owned_handle(h, true);
    return status_so_far();
}
TABDB_EXPORT(hopen);
