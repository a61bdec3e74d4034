// Library-internal state and helpers of the runtime layer: the last-error
// code, the failure-site helpers, the trace log, the registry of open
// objects, the current table and the memory wrappers.
#ifndef TABDB_RUNTIME_H
#define TABDB_RUNTIME_H

#include <cstdint>

#include "include/tabdb.h"
#include "runtime/bind.h"

namespace tabdb {

struct TableControl;

// ---- Last-error code and the failure sites ------------------------------

extern int16_t derrno;

// A library module as it appears in trace lines ("hread", "dopen", ...).
// Each source file declares one: constexpr Module kModule{"hread"};
struct Module {
    const char *name;
};

// Appends "module\tsite\tcode\n" to the trace file when tracing is on.
void trace_site(Module module, int site, int16_t code);

// A failure detected here: store the code, trace the site, return the code.
//     return fail(kModule, 139, DE_SHORTREAD);
inline int16_t fail(Module module, int site, int16_t code) {
    derrno = code;
    trace_site(module, site, code);
    return code;
}

// A failure of a callee, or a pending error met at an entry site: the code is
// already in derrno; add this level's trace line and hand the code on.
//     if (pending()) return relay(kModule, 106);
inline int16_t relay(Module module, int site) {
    trace_site(module, site, derrno);
    return derrno;
}

// The failures that leave no trace line (a short write, the handle check of
// dslock, the dialect and version checks of opening).
inline int16_t fail_untraced(int16_t code) {
    derrno = code;
    return code;
}

inline bool pending() { return derrno < 0; }

// ---- Trace log ------------------------------------------------------------

// Both append to the trace file only while tracing is on; a file that cannot
// be opened drops the line silently.
void trace_printf(const char *format, ...) __attribute__((format(printf, 1, 2)));
void trace_write(const void *bytes, unsigned count);
// dinit switches tracing off.
void trace_off();

// ---- Registry ---------------------------------------------------------------

constexpr int kKindTable = 1;
constexpr int kKindCount = 8;  // close hooks are indexed by kind 0 to 7

struct HandleSlot {
    void *block;
    uint8_t kind;  // 0 free, 1 open table, 2 to 7 kinds this system never opens
};

using CloseHook = int16_t (*)(int16_t handle);

extern HandleSlot *slots;
extern int16_t slotcount;
extern int16_t opencount;
extern CloseHook closehooks[kKindCount];
extern TableControl *curtable;
extern int16_t datefmt;

int16_t dregister(int16_t *handle, int16_t kind, void **block);
void dunregister(int16_t handle);

// ---- Memory -------------------------------------------------------------------

// Allocation goes through the platform layer so that tests can make the Nth
// allocation fail; a failure is DE_NOMEM with a trace line.
int16_t dalloc(void **ref, uint32_t size);
int16_t drealloc(void **ref, uint32_t size);
int16_t dfree(void *ref);

// Typed convenience over dalloc.
template <typename T>
int16_t dalloc_as(T **ref, uint32_t size) {
    void *block = nullptr;
    int16_t rc = dalloc(&block, size);
    if (rc >= 0) *ref = static_cast<T *>(block);
    return rc;
}

// ---- Handles opened by the library (enlarged handle table) --------------------

// hopen marks the handles it opens while the enlarged table is installed and
// hclose clears the mark, so that dexit can close them.
void mark_owned_handle(int16_t fh, bool owned);

}  // namespace tabdb

#endif
