// Every call inside the library goes to the library's own definition,
// whatever else the process has loaded.
//
// A call from one module to another through an exported name (dcreate to
// hcreate, say) is resolved by the dynamic linker, which takes the first
// definition in the process's global scope.  In a process that loads the
// library with dlopen (Python's ctypes, a plug-in) the C library comes first,
// and glibc defines an hcreate of its own (<search.h>): dcreate would call
// that one and fail.  Any other exported name could meet the same fate.
//
// So, in the library's own sources, each operation of tabdb.h is declared
// again under an internal assembler name, tabdb_<name>, hidden from the
// dynamic symbol table.  The definitions take that name and every internal
// call binds to it when the library is linked.  Right after its definition,
// TABDB_EXPORT(name) makes the public name an alias of the internal one;
// the version script the build makes from tabdb.h exports exactly those
// names, each under its version node (TABDB_1.0, TABDB_1.1).  The same
// holds when libtabdb.a is linked into another shared object.  (glibc binds
// its internal calls the same way.)  tests/ffi checks that no internal call
// is left to the dynamic linker.
#ifndef TABDB_BIND_H
#define TABDB_BIND_H

#include "include/tabdb.h"

#ifdef TABDB_BUILDING

#define TABDB_BIND(name) \
    extern "C" __typeof__(name) name __asm__("tabdb_" #name) __attribute__((visibility("hidden")))

// One line after the definition of each operation.  nothrow as the target
// has it: g++ infers nothrow for the extern "C" definitions, and an alias
// must not promise less (-Wmissing-attributes).
#define TABDB_EXPORT(name)                                  \
    extern "C" __typeof__(name) tabdb_export_##name __asm__(#name) \
        __attribute__((alias("tabdb_" #name), visibility("default"), nothrow))

// TABDB_BIND(name); for every TABDB_API line of tabdb.h, made by
// lib/CMakeLists.txt.
#include "tabdb_operations.h"

#endif

#endif
