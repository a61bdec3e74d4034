// Library-internal state and helpers of the runtime layer: the last-error
// code, the failure-site helpers, the trace log, the registry of open
// objects, the current table and the memory wrappers.
#ifndef TABDB_RUNTIME_H
#define TABDB_RUNTIME_H

#include <cstdint>

#include "include/tabdb.h"
#include "platform/platform.h"
#include "runtime/bind.h"

namespace tabdb {

// ---- The status protocol ------------------------------------------------
//
// derrno is the status of the last operation: 0 success, positive a warning
// (the work was done, with a remark), negative an error that stays pending
// until the caller clears it.  Library code outside this layer never writes
// derrno itself: every site ends in one of the forms below, and each form's
// comment is the rule it stands for.

extern int16_t derrno;

// A library module as it appears in trace lines ("hread", "dopen", ...).
// Each source file declares one: constexpr Module kModule{"hread"};
struct Module {
    const char *name;
};

// Appends "module\tsite\tcode\n" to the trace file when tracing is on.
void trace_site(Module module, int site, int16_t code);

// A pending error makes every checking operation refuse at its entry site.
//     if (pending()) return relay(kModule, 106);
inline bool pending() { return derrno < 0; }

// Success that starts a new unit of work: clears any warning, returns 0.
//     return succeed();
inline int16_t succeed() {
    derrno = 0;
    return 0;
}

// Success that keeps what derrno holds: 0, or a warning an earlier step of
// this unit of work left (one field of a record image cut, the next fine).
//     return status_so_far();
inline int16_t status_so_far() { return derrno; }

// A warning: the work was done; store the code, no trace line, return it.
//     if (rounded) return warn(DW_ROUNDED);
inline int16_t warn(int16_t code) {
    derrno = code;
    return code;
}

// A failure detected here: store the code, trace the site, return the code.
//     return fail(kModule, 139, DE_SHORTREAD);
inline int16_t fail(Module module, int site, int16_t code) {
    derrno = code;
    trace_site(module, site, code);
    return code;
}

// A failure of a callee, or a pending error met at an entry site: the code is
// already in derrno; add this level's trace line and hand the code on.
//     if (hread(fh, buf, n) < 0) return relay(kModule, 433);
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

// The first failure of a unit of work, kept through the cleanup after it:
// whatever the cleanup stores, derrno holds this code again when the keeper
// goes out of scope, and code() is the status to return.
//     const FirstFailure failure(relay(kModule, site));
//     hclose(fh);
//     return failure.code();
class FirstFailure {
public:
    FirstFailure() : code_(derrno) {}  // the failure derrno holds now
    explicit FirstFailure(int16_t code) : code_(code) {}
    FirstFailure(const FirstFailure &) = delete;
    FirstFailure &operator=(const FirstFailure &) = delete;
    ~FirstFailure() { derrno = code_; }
    int16_t code() const { return code_; }

private:
    int16_t code_;
};

// ---- Refusals of the platform ---------------------------------------------

// One row of a file call's error map: DOS error number -> code, site.
struct ErrorRow {
    uint16_t dos;
    int16_t code;
    int site;
};

// The rows of one file call, and the site of every other error number.
struct ErrorMap {
    const ErrorRow *rows;
    int count;
    int other_site;
};

template <int N>
constexpr ErrorMap error_map(const ErrorRow (&rows)[N], int other_site) {
    return ErrorMap{rows, N, other_site};
}

// The code of DOS error n that no row names: DE_PLATFORM + n (the bit
// pattern 0xC000 | n).
constexpr int16_t platform_code(uint16_t n) { return int16_t(uint16_t(0xC000u | n)); }

// A refusal by the platform: the code of its row, else DE_PLATFORM + n at the
// map's last site; stored, traced and returned as fail does.
//     if (uint16_t e = plat::read(...)) return fail_dos(kModule, kReadErrors, e);
inline int16_t fail_dos(Module module, const ErrorMap &map, uint16_t n) {
    for (int i = 0; i < map.count; ++i)
        if (map.rows[i].dos == n) return fail(module, map.rows[i].site, map.rows[i].code);
    return fail(module, map.other_site, platform_code(n));
}

// ---- Trace log ------------------------------------------------------------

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

// Date formats 1 to 15: dinit takes one of them for datefmt, and the date
// layer's table of formats has a row for each.
constexpr uint8_t kDateFormatCount = 15;
// The control block of the table dslock selected last; the table layer
// reads it as its TableControl (current_table, table.h).
extern void *curtable;
extern int16_t datefmt;

// Allocates n empty slots (the block is DE_NOMEM's only failure).
int16_t open_registry(int n);
// Closes every registered object through its kind's close hook, each with a
// clear error code, as termination does.
void close_registered();
// Releases the registry, with the blocks of any objects still in it (kinds
// without a close hook): nothing could reach them afterwards.
void free_registry();
// Empties the close hooks; each kind's opening registers its hook again.
void forget_close_hooks();
// Claims the lowest free slot for an object of `kind` and allocates its
// control block of `size` bytes (not cleared), which the slot owns.
int16_t dregister(int16_t *handle, int16_t kind, uint32_t size, void **block);
// Frees the slot and its control block.
void dunregister(int16_t handle);

// ---- Memory -------------------------------------------------------------------

// Allocation goes through the platform layer so that tests can make the Nth
// allocation fail; a failure is DE_NOMEM with a trace line.
int16_t dalloc(void **ref, uint32_t size);
int16_t dfree(void *ref);

// Typed convenience over dalloc.
template <typename T>
int16_t dalloc_as(T **ref, uint32_t size) {
    void *block = nullptr;
    int16_t rc = dalloc(&block, size);
    if (rc >= 0) *ref = static_cast<T *>(block);
    return rc;
}

}  // namespace tabdb

#endif
