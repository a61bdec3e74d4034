/* Every operation of tabdb.h defined once more, without a symbol version, as
   a program or another library in the process may define a function of the
   same name (glibc's hcreate is one such).  Each counts its calls and fails.
   Ahead of libtabdb in the process's global scope (the dlopen test's program
   exports them, the ctypes test loads them with RTLD_GLOBAL), they would
   take every call of the library that is left to the dynamic linker, the
   version node notwithstanding: an unversioned definition matches any
   version a reference asks for. */
#include <stdint.h>

int tabdb_impostor_calls;

#define TABDB_BIND(name)           \
    int16_t name(void) {           \
        ++tabdb_impostor_calls;    \
        return -12; /* DE_BADFUNC */ \
    }
#include "tabdb_operations.h"
