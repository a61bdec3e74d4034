// The error operations: the last-error code, its texts, and the version.
#include <cstdio>
#include <cstring>

#include "platform/dos_errors.h"
#include "runtime/codes.h"
#include "runtime/runtime.h"

namespace tabdb {

int16_t derrno = 0;

namespace {

// Digit, point, two digits, a blank, and the build date in parentheses.
constexpr char kVersionText[] = "1.00 (20261222)";
static_assert(sizeof kVersionText == 16);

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
        if (const plat::DosError *row = plat::dos_error_row(uint16_t(code - DE_PLATFORM)))
            return row->text;
        return code_info(DE_PLATFORM)->text;
    }
    if (code < 0) return "unknown error code";
    return "unknown warning code";
}
TABDB_EXPORT(dstrerror);

}  // extern "C"
