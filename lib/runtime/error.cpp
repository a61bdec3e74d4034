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

// Platform errors that reach callers as DE_PLATFORM + n.
constexpr DosErrorText kDosErrors[] = {
    {7, "memory control blocks destroyed"},
    {8, "insufficient memory"},
    {13, "invalid data"},
    {15, "invalid drive"},
    {19, "the disk is write-protected"},
    {21, "the drive is not ready"},
    {29, "write fault"},
    {30, "read fault"},
    {31, "general failure (input/output error)"},
    {32, "sharing violation: the file is open elsewhere in a mode that excludes this one"},
    {33, "lock violation"},
    {39, "the disk is full"},
    {80, "the file exists"},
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

void dseterr(int16_t code) { derrno = code; }

int16_t dversion(char *buf) {
    if (buf) std::memcpy(buf, kVersionText, sizeof kVersionText);
    return 0;
}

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

}  // extern "C"
