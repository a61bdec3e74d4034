/* Compiled as C: the public header must need nothing of C++. */
#include <stdio.h>
#include <string.h>

#include "tabdb.h"

int main(void) {
    char version[16];
    FieldSpec field;
    RecordInfo info;
    memset(&field, 0, sizeof field);
    memset(&info, 0, sizeof info);
    /* The text fills the 16-byte buffer exactly, 15 characters and the terminator. */
    if (dversion(version) != 0 || strlen(version) != 15) {
        fprintf(stderr, "dversion gave \"%s\"\n", version);
        return 1;
    }
    if (sizeof field.name != 12 || dslock(0) != DE_BADHANDLE) {
        fprintf(stderr, "unexpected status\n");
        return 1;
    }
    /* The refused dslock may have left its code as the current error, so it is reset before
       dgeterr is expected to give 0. */
    dseterr(0);
    if (dstrerror(DE_NOMEM) == NULL || dgeterr() != 0) return 1;
    puts("1 passed, 0 failed");
    return 0;
}
