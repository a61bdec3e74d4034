// The file handle layer's one table of error mappings: for each file call,
// which DOS error numbers become which library codes, at which site.  A
// number a call does not name becomes DE_PLATFORM + n at the call's last
// site (fail_dos, runtime.h).  And the state that hopen, hclose and the
// library's start and stop (init.cpp) share.
#ifndef TABDB_HANDLE_H
#define TABDB_HANDLE_H

#include <cstdint>

#include "platform/platform.h"
#include "runtime/runtime.h"

namespace tabdb {

namespace errmap {
using namespace plat;

inline constexpr ErrorRow kCreate[] = {
    {kErrPathNotFound, DE_NOPATH, 130},
    {kErrTooManyOpen, DE_NOHANDLE, 132},
    {kErrAccessDenied, DE_ACCESS, 134},
};
inline constexpr ErrorRow kOpen[] = {
    {kErrFileNotFound, DE_NOFILE, 1137},
    {kErrPathNotFound, DE_NOPATH, 1139},
    {kErrTooManyOpen, DE_NOHANDLE, 1141},
    {kErrAccessDenied, DE_ACCESS, 1143},
    {kErrInvalidAccess, DE_ACCESSMODE, 1145},
};
inline constexpr ErrorRow kRead[] = {
    {kErrAccessDenied, DE_ACCESS, 132},
    {kErrInvalidHandle, DE_BADHANDLE, 134},
};
inline constexpr ErrorRow kWrite[] = {
    {kErrAccessDenied, DE_ACCESS, 125},
    {kErrInvalidHandle, DE_BADHANDLE, 127},
};
inline constexpr ErrorRow kSeek[] = {
    {kErrInvalidFunction, DE_BADFUNC, 108},
    {kErrInvalidHandle, DE_BADHANDLE, 110},
};
inline constexpr ErrorRow kTell[] = {
    {kErrInvalidFunction, DE_BADFUNC, 111},
    {kErrInvalidHandle, DE_BADHANDLE, 113},
};
inline constexpr ErrorRow kLength[] = {
    {kErrInvalidFunction, DE_BADFUNC, 119},
    {kErrInvalidHandle, DE_BADHANDLE, 121},
};
inline constexpr ErrorRow kFlushDuplicate[] = {
    {kErrTooManyOpen, DE_NOHANDLE, 102},
    {kErrInvalidHandle, DE_BADHANDLE, 104},
};
inline constexpr ErrorRow kFlushClose[] = {
    {kErrInvalidHandle, DE_BADHANDLE, 118},
};
inline constexpr ErrorRow kFlushCommit[] = {
    {kErrInvalidHandle, DE_BADHANDLE, 134},
};
inline constexpr ErrorRow kClose[] = {
    {kErrInvalidHandle, DE_BADHANDLE, 806},
};
inline constexpr ErrorRow kLock[] = {
    {kErrInvalidFunction, DE_BADFUNC, 142},
    {kErrInvalidHandle, DE_BADHANDLE, 144},
    {kErrLockViolation, DE_LOCKED, 146},
    {kErrSharingBufferFull, DE_SHAREBUF, 148},
};
}  // namespace errmap

inline constexpr ErrorMap kCreateErrors = error_map(errmap::kCreate, 136);
inline constexpr ErrorMap kOpenErrors = error_map(errmap::kOpen, 1147);
inline constexpr ErrorMap kReadErrors = error_map(errmap::kRead, 136);
inline constexpr ErrorMap kWriteErrors = error_map(errmap::kWrite, 129);
inline constexpr ErrorMap kSeekErrors = error_map(errmap::kSeek, 112);
inline constexpr ErrorMap kTellErrors = error_map(errmap::kTell, 115);
inline constexpr ErrorMap kLengthErrors = error_map(errmap::kLength, 123);
inline constexpr ErrorMap kFlushDuplicateErrors = error_map(errmap::kFlushDuplicate, 106);
inline constexpr ErrorMap kFlushCloseErrors = error_map(errmap::kFlushClose, 120);
inline constexpr ErrorMap kFlushCommitErrors = error_map(errmap::kFlushCommit, 136);
inline constexpr ErrorMap kLockErrors = error_map(errmap::kLock, 150);
// The close's sites are module init's, as hclose's trace lines name them.
inline constexpr ErrorMap kCloseErrors = error_map(errmap::kClose, 808);

// ---- Handles opened by the library (enlarged handle table) --------------------

// hopen marks the handles it opens while the enlarged table is installed and
// hclose clears the mark, so that dexit can close them.
void mark_owned_handle(int16_t fh, bool owned);

// The sharing bytes hopen opens with: dinit sets both to 0 (compatibility
// mode) on systems below version 3, where there is no file sharing.
extern uint8_t mode_exclusive;
extern uint8_t mode_shared;

}  // namespace tabdb

#endif
