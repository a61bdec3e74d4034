// The table of status codes: every code the library can return, its name and
// its meaning, from the one list in tabdb.h.  dstrerror reads it, and so do
// the tests that check the public constants against it.
#ifndef TABDB_CODES_H
#define TABDB_CODES_H

#include <array>
#include <cstdint>

#include "include/tabdb.h"

namespace tabdb {

struct CodeInfo {
    int16_t code;
    const char *name;
    const char *text;
};

// Made from the rows of tabdb.h, so that a code, its name and its text are
// written once.
inline constexpr auto kCodes = std::to_array<CodeInfo>({
    {0, "OK", "success"},
#define TABDB_CODE_ROW(name, value, text) {name, #name, text},
    TABDB_ERROR_CODES(TABDB_CODE_ROW) TABDB_WARNING_CODES(TABDB_CODE_ROW)
#undef TABDB_CODE_ROW
});

// The row of a code, or nullptr.  Codes DE_PLATFORM + n (n from 1 to 255)
// have no row of their own; dstrerror words them from the DOS error table.
const CodeInfo *code_info(int16_t code);

}  // namespace tabdb

#endif
