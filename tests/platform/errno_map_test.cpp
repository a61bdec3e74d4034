// The errno map on its own, row by row.  Real refusals (platform_test.cpp)
// reach only a few rows: a full disk, a full lock table, a failed disk or
// memory running out cannot be had on demand, so each errno is handed to the
// map directly, with each kind of call that gives it a meaning of its own.
#include <gtest/gtest.h>
#include <limits.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "platform/platform.h"
#include "support/testutil.h"

namespace plat = tabdb::plat;
using plat::Origin;

namespace {

// Both tests hand errno values straight to plat::dos_error and compare the DOS number that comes
// back, with no failing system call behind them. The first pairs each errno with a kind of call;
// the second keeps ENOENT fixed and varies the path, which the map judges against real
// directories. The two numbers defined here complete the set taken from the platform header.
constexpr uint16_t kInvalidDrive = 15;
constexpr uint16_t kGeneralFailure = 31;

struct ErrnoCase {
    const char *name;
    int err;
    Origin origin;
    uint16_t dos;
};

// An errno is listed more than once where the kind of call may matter. EAGAIN has three answers:
// general failure for a file call, sharing violation for a sharing mode, lock violation for a
// lock. EBADF and EIO are repeated with a lock to show that their answer stays the same. The EPIPE
// row covers the fallback for an errno the map has no entry for.
TEST(ErrnoMap, EveryErrnoGivesItsDosErrorNumberForEachKindOfCall) {
    const ErrnoCase cases[] = {
        {"ENOTDIR", ENOTDIR, Origin::File, plat::kErrPathNotFound},
        {"ENAMETOOLONG", ENAMETOOLONG, Origin::File, plat::kErrPathNotFound},
        {"ELOOP", ELOOP, Origin::File, plat::kErrPathNotFound},
        {"EMFILE", EMFILE, Origin::File, plat::kErrTooManyOpen},
        {"ENFILE", ENFILE, Origin::File, plat::kErrTooManyOpen},
        {"EAGAIN of a file call", EAGAIN, Origin::File, kGeneralFailure},
        {"EAGAIN of a sharing mode", EAGAIN, Origin::Share, plat::kErrSharingViolation},
        {"EAGAIN of a lock", EAGAIN, Origin::Lock, plat::kErrLockViolation},
        {"EACCES of a file call", EACCES, Origin::File, plat::kErrAccessDenied},
        {"EACCES of a sharing mode", EACCES, Origin::Share, plat::kErrAccessDenied},
        {"EACCES of a lock", EACCES, Origin::Lock, plat::kErrLockViolation},
        {"EDEADLK of a file call", EDEADLK, Origin::File, kGeneralFailure},
        {"EDEADLK of a lock", EDEADLK, Origin::Lock, plat::kErrLockViolation},
        {"EPERM", EPERM, Origin::File, plat::kErrAccessDenied},
        {"EROFS", EROFS, Origin::File, plat::kErrAccessDenied},
        {"EISDIR", EISDIR, Origin::File, plat::kErrAccessDenied},
        {"ETXTBSY", ETXTBSY, Origin::File, plat::kErrAccessDenied},
        {"EEXIST", EEXIST, Origin::File, plat::kErrAccessDenied},
        {"EBADF", EBADF, Origin::File, plat::kErrInvalidHandle},
        {"EBADF of a lock", EBADF, Origin::Lock, plat::kErrInvalidHandle},
        {"ENOLCK", ENOLCK, Origin::Lock, plat::kErrSharingBufferFull},
        {"ENOMEM", ENOMEM, Origin::File, plat::kErrNoMemory},
        {"ENOSPC", ENOSPC, Origin::File, plat::kErrDiskFull},
        {"EDQUOT", EDQUOT, Origin::File, plat::kErrDiskFull},
        {"EFBIG", EFBIG, Origin::File, plat::kErrDiskFull},
        {"EINVAL", EINVAL, Origin::File, plat::kErrInvalidFunction},
        {"ESPIPE", ESPIPE, Origin::File, plat::kErrInvalidFunction},
        {"EOVERFLOW", EOVERFLOW, Origin::File, plat::kErrInvalidFunction},
        {"ENOTSUP", ENOTSUP, Origin::File, plat::kErrInvalidFunction},
        {"ENXIO", ENXIO, Origin::File, kInvalidDrive},
        {"ENODEV", ENODEV, Origin::File, kInvalidDrive},
        {"EIO", EIO, Origin::File, kGeneralFailure},
        {"EIO of a lock", EIO, Origin::Lock, kGeneralFailure},
        {"an errno of no row (EPIPE)", EPIPE, Origin::File, kGeneralFailure},
    };
    for (const ErrnoCase &c : cases) {
        // The rows share one expectation line, so the trace is what tells which of them failed.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(plat::dos_error(c.err, c.origin), c.dos);
    }
}

// ENOENT is "file not found" when the directory that would hold the file is
// there, else "path not found".
struct MissingCase {
    // The paths are built at run time from the temporary directory, so each row owns its string
    // and the pointer passed in the loop stays valid.
    const char *what;
    std::string path;
    uint16_t dos;
};

// ENOENT is passed even where the system would report something else, such as ENOTDIR below a file
// or ENAMETOOLONG for the overlong path, so the path alone decides the answer.
TEST(ErrnoMap, NoEntryIsAMissingFileOnlyWhereItsDirectoryExists) {
    testutil::TempDir dir;
    std::filesystem::create_directory(dir.file("dir"));
    // With an ordinary file as the parent, it isn't enough that the parent exists; it has to be a
    // directory.
    testutil::write_file(dir.file("file"), std::string("x"));
    // Extra slashes must not change which part counts as the parent: "dir//nothing" and
    // "dir/nothing//" both lie in "dir". A bare name is looked up in the working directory, and
    // for "/nothing" the parent is the root, not an empty string.
    const MissingCase cases[] = {
        {"in an existing directory", dir.file("dir/nothing"), plat::kErrFileNotFound},
        {"in the working directory", "nothing", plat::kErrFileNotFound},
        {"in the root directory", "/nothing", plat::kErrFileNotFound},
        {"slashes doubled", dir.file("dir//nothing"), plat::kErrFileNotFound},
        {"slashes at the end", dir.file("dir/nothing//"), plat::kErrFileNotFound},
        {"an empty path", "", plat::kErrFileNotFound},
        {"in a missing directory", dir.file("nodir/nothing"), plat::kErrPathNotFound},
        {"below a file", dir.file("file/nothing"), plat::kErrPathNotFound},
        {"a path longer than the system's limit", dir.file(std::string(PATH_MAX, 'n')),
         plat::kErrPathNotFound},
    };
    for (const MissingCase &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(plat::dos_error(ENOENT, Origin::File, c.path.c_str()), c.dos);
    }
    // Leaving the path out differs from passing an empty one, which gives file not found in the
    // table above.
    EXPECT_EQ(plat::dos_error(ENOENT, Origin::File), plat::kErrPathNotFound) << "no path given";
}

}  // namespace
