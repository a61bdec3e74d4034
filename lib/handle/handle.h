// The file handle layer's one table of error mappings: for each file call,
// which DOS error numbers become which library codes, at which site.  A
// number a call does not name becomes DE_PLATFORM + n at the call's last
// site.
#ifndef TABDB_HANDLE_H
#define TABDB_HANDLE_H

#include <cstdint>
#include <initializer_list>

#include "platform/platform.h"
#include "runtime/runtime.h"

namespace tabdb {

struct ErrorRow {
    uint16_t dos;
    int16_t code;
    int site;
};

// The rows of one file call, and the site of every other error number.
struct ErrorMap {
    const ErrorRow *rows;
    int count;
    int other_site;
};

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
inline constexpr ErrorRow kClose[] = {
    {kErrInvalidHandle, DE_BADHANDLE, 806},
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
inline constexpr ErrorRow kLock[] = {
    {kErrInvalidFunction, DE_BADFUNC, 142},
    {kErrInvalidHandle, DE_BADHANDLE, 144},
    {kErrLockViolation, DE_LOCKED, 146},
    {kErrSharingBufferFull, DE_SHAREBUF, 148},
};

template <int N>
constexpr ErrorMap map(const ErrorRow (&rows)[N], int other_site) {
    return ErrorMap{rows, N, other_site};
}
}  // namespace errmap

inline constexpr ErrorMap kCreateErrors = errmap::map(errmap::kCreate, 136);
inline constexpr ErrorMap kOpenErrors = errmap::map(errmap::kOpen, 1147);
inline constexpr ErrorMap kCloseErrors = errmap::map(errmap::kClose, 808);
inline constexpr ErrorMap kReadErrors = errmap::map(errmap::kRead, 136);
inline constexpr ErrorMap kWriteErrors = errmap::map(errmap::kWrite, 129);
inline constexpr ErrorMap kSeekErrors = errmap::map(errmap::kSeek, 112);
inline constexpr ErrorMap kTellErrors = errmap::map(errmap::kTell, 115);
inline constexpr ErrorMap kLengthErrors = errmap::map(errmap::kLength, 123);
inline constexpr ErrorMap kFlushDuplicateErrors = errmap::map(errmap::kFlushDuplicate, 106);
inline constexpr ErrorMap kFlushCloseErrors = errmap::map(errmap::kFlushClose, 120);
inline constexpr ErrorMap kFlushCommitErrors = errmap::map(errmap::kFlushCommit, 136);
inline constexpr ErrorMap kLockErrors = errmap::map(errmap::kLock, 150);

// The code of DOS error n for a call: its row's code, else DE_PLATFORM + n
// (the bit pattern 0xC000 | n).
constexpr int16_t platform_code(uint16_t n) { return int16_t(uint16_t(0xC000u | n)); }

// A refusal by the platform: store the mapped code, trace its site, return it.
inline int16_t fail_dos(Module module, const ErrorMap &map, uint16_t n) {
    for (int i = 0; i < map.count; ++i)
        if (map.rows[i].dos == n) return fail(module, map.rows[i].site, map.rows[i].code);
    return fail(module, map.other_site, platform_code(n));
}

// The sharing bytes hopen uses; dinit sets both to 0 (compatibility mode)
// on systems below version 3.
extern uint8_t mode_exclusive;
extern uint8_t mode_shared;

}  // namespace tabdb

#endif
