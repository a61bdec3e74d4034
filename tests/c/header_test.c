/* Compiled as C: the public header must need nothing of C++. */
#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include "tabdb.h"

int main(void) {
    char version[16];
    FieldSpec field;
    RecordInfo info;
    memset(&field, 0, sizeof field);
    memset(&info, 0, sizeof info);
    if (dversion(version) != 0 || strlen(version) != 15) {
        fprintf(stderr, "dversion gave \"%s\"\n", version);
        return 1;
    }
    if (sizeof field.name != 12 || dslock(0) != DE_BADHANDLE) {
        fprintf(stderr, "unexpected status\n");
        return 1;
    }
    dseterr(0);
    if (dstrerror(DE_NOMEM) == NULL || dgeterr() != 0) return 1;
    /* The structs callers pass keep the layout they were released with: a
       program built against it hands the library a buffer of this size. */
    if (sizeof(DialectLimits) != 12 || offsetof(DialectLimits, max_fields) != 0 ||
        offsetof(DialectLimits, max_c_width) != 2 || offsetof(DialectLimits, max_n_width) != 4 ||
        offsetof(DialectLimits, max_decimals) != 6 || offsetof(DialectLimits, max_reclen) != 8 ||
        offsetof(DialectLimits, allows_float) != 10) {
        fprintf(stderr, "DialectLimits changed its layout (%u bytes, released with 12)\n",
                (unsigned)sizeof(DialectLimits));
        return 1;
    }
    if (sizeof(DialectVersions) != 8 || offsetof(DialectVersions, memo_version) != 4 ||
        offsetof(DialectVersions, reserved) != 5) {
        fprintf(stderr, "DialectVersions changed its layout (%u bytes, released with 8)\n",
                (unsigned)sizeof(DialectVersions));
        return 1;
    }
    puts("1 passed, 0 failed");
    return 0;
}
