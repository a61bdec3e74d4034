// The one table of DOS error numbers, {number, text}.  Every platform call
// answers with one of them (0 for success): the errno translation makes
// them, the fault seam fails calls with them, the handle layer maps them to
// the library's codes, and dstrerror words DE_PLATFORM + n with the text.
#ifndef TABDB_PLATFORM_DOS_ERRORS_H
#define TABDB_PLATFORM_DOS_ERRORS_H

#include <array>
#include <cstddef>
#include <cstdint>

namespace tabdb::plat {

// The numbers the library names.
constexpr uint16_t kErrInvalidFunction = 1;
constexpr uint16_t kErrFileNotFound = 2;
constexpr uint16_t kErrPathNotFound = 3;
constexpr uint16_t kErrTooManyOpen = 4;
constexpr uint16_t kErrAccessDenied = 5;
constexpr uint16_t kErrInvalidHandle = 6;
constexpr uint16_t kErrNoMemory = 8;
constexpr uint16_t kErrInvalidAccess = 12;
constexpr uint16_t kErrInvalidDrive = 15;
constexpr uint16_t kErrGeneralFailure = 31;
constexpr uint16_t kErrSharingViolation = 32;
constexpr uint16_t kErrLockViolation = 33;
constexpr uint16_t kErrSharingBufferFull = 36;
constexpr uint16_t kErrDiskFull = 39;

struct DosError {
    uint16_t number;
    const char *text;
};

// Every number a file call may answer, also those the library does not name
// (error 4 from a read, say, reaches the caller as DE_PLATFORM + 4).
inline constexpr std::array<DosError, 39> kDosErrors{{
    {kErrInvalidFunction, "invalid function"},
    {kErrFileNotFound, "file not found"},
    {kErrPathNotFound, "path not found"},
    {kErrTooManyOpen, "too many open files: no handle is left"},
    {kErrAccessDenied, "access denied"},
    {kErrInvalidHandle, "invalid handle"},
    {7, "memory control blocks destroyed"},
    {kErrNoMemory, "insufficient memory"},
    {9, "invalid memory block address"},
    {10, "invalid environment"},
    {11, "invalid format"},
    {kErrInvalidAccess, "invalid access code"},
    {13, "invalid data"},
    {kErrInvalidDrive, "invalid drive"},
    {16, "the current directory cannot be removed"},
    {17, "not the same device"},
    {18, "no more files"},
    {19, "the disk is write-protected"},
    {20, "unknown unit"},
    {21, "the drive is not ready"},
    {22, "unknown command"},
    {23, "data error (CRC check failed)"},
    {24, "bad request structure length"},
    {25, "seek error"},
    {26, "unknown media type"},
    {27, "sector not found"},
    {28, "the printer is out of paper"},
    {29, "write fault"},
    {30, "read fault"},
    {kErrGeneralFailure, "general failure (input/output error)"},
    {kErrSharingViolation, "sharing violation: the file is open elsewhere in a mode that excludes this one"},
    {kErrLockViolation, "lock violation"},
    {34, "invalid disk change"},
    {35, "no file control block is available"},
    {kErrSharingBufferFull, "the sharing buffer is full"},
    {kErrDiskFull, "the disk is full"},
    {50, "the network request is not supported"},
    {80, "the file exists"},
    {82, "the directory entry cannot be made"},
}};

// The row of a number, or nullptr.
constexpr const DosError *dos_error_row(uint16_t number) {
    for (const DosError &row : kDosErrors)
        if (row.number == number) return &row;
    return nullptr;
}

// Rows in ascending order, so no number has two; every named number has one.
// (Rows are compared by number, not by pointer: a sanitizer build does not
// take a pointer compared with null as a constant.)
constexpr bool dos_errors_consistent() {
    for (std::size_t i = 1; i < kDosErrors.size(); ++i)
        if (kDosErrors[i - 1].number >= kDosErrors[i].number) return false;
    for (uint16_t named : {kErrInvalidFunction, kErrFileNotFound, kErrPathNotFound, kErrTooManyOpen,
                           kErrAccessDenied, kErrInvalidHandle, kErrNoMemory, kErrInvalidAccess,
                           kErrInvalidDrive, kErrGeneralFailure, kErrSharingViolation,
                           kErrLockViolation, kErrSharingBufferFull, kErrDiskFull}) {
        bool found = false;
        for (const DosError &row : kDosErrors) found = found || row.number == named;
        if (!found) return false;
    }
    return true;
}
static_assert(dos_errors_consistent());

}  // namespace tabdb::plat

#endif
