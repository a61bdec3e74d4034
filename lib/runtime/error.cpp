// The error operations: the last-error code, its texts, and the version.
#include <cstdio>
#include <cstring>

#include "runtime/codes.h"
#include "runtime/runtime.h"

namespace tabdb {

int16_t derrno = 0;

namespace {

// Digit, point, two digits, a blank, and the build date in parentheses.
constexpr char kVersionText[] = "1.00 (20261222)";
static_assert(sizeof kVersionText == 16);

struct DosErrorText {
    uint16_t number;
    const char *text;
};

// Platform errors that reach callers as DE_PLATFORM + n: the DOS error
// numbers, each of which a file call may answer where its mapping names no
// code of its own (error 4 from a read, say).
constexpr DosErrorText kDosErrors[] = {
    {1, "invalid function"},
    {2, "file not found"},
    {3, "path not found"},
    {4, "too many open files: no handle is left"},
    {5, "access denied"},
    {6, "invalid handle"},
    {7, "memory control blocks destroyed"},
    {8, "insufficient memory"},
    {9, "invalid memory block address"},
    {10, "invalid environment"},
    {11, "invalid format"},
    {12, "invalid access code"},
    {13, "invalid data"},
    {15, "invalid drive"},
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
    {31, "general failure (input/output error)"},
    {32, "sharing violation: the file is open elsewhere in a mode that excludes this one"},
    {33, "lock violation"},
    {34, "invalid disk change"},
    {35, "no file control block is available"},
    {36, "the sharing buffer is full"},
    {39, "the disk is full"},
    {50, "the network request is not supported"},
    {80, "the file exists"},
    {82, "the directory entry cannot be made"},
};

}  // namespace

const CodeInfo *code_info(int16_t code) {
    for (const CodeInfo &row : kCodes)
        if (row.code == code) return &row;
    return nullptr;
}

}  // namespace tabdb

using namespace tabdb;

extern "C" {

int16_t dgeterr(void) { return derrno; }
TABDB_EXPORT(dgeterr);

void dseterr(int16_t code) { derrno = code; }
TABDB_EXPORT(dseterr);

int16_t dversion(char *buf) {
    if (buf) std::memcpy(buf, kVersionText, sizeof kVersionText);
    return 0;
}
TABDB_EXPORT(dversion);

const char *dstrerror(int16_t code) {
    if (const CodeInfo *row = code_info(code)) return row->text;
    if (code > DE_PLATFORM && code < DE_PLATFORM + 256) {
        uint16_t n = uint16_t(code - DE_PLATFORM);
        for (const DosErrorText &row : kDosErrors)
            if (row.number == n) return row.text;
        return "an operating-system error on a file call";
    }
    if (code < 0) return "unknown error code";
    return "unknown warning code";
}
TABDB_EXPORT(dstrerror);

}  // extern "C"
