// The registry of open objects: a slot per object, with its kind and its
// control block, and a close hook per kind through which the library's stop
// (dinit again, dexit; handle/init.cpp) closes what is still open.  Its
// failure sites are module init's, as the trace lines have always named them.
#include <cstring>

#include "runtime/runtime.h"

namespace tabdb {

HandleSlot *slots = nullptr;
int16_t slotcount = 0;
int16_t opencount = 0;
CloseHook closehooks[kKindCount] = {};
int16_t datefmt = 1;

namespace {
constexpr Module kModule{"init"};
}  // namespace

int16_t open_registry(int n) {
    void *block = nullptr;
    if (const int16_t rc = dalloc(&block, uint32_t(n) * sizeof(HandleSlot)); rc < 0) return rc;
    slots = static_cast<HandleSlot *>(block);
    std::memset(slots, 0, size_t(n) * sizeof(HandleSlot));
    slotcount = int16_t(n);
    return status_so_far();
}

void close_registered() {
    for (int16_t h = 0; h < slotcount && slots; ++h) {
        const uint8_t kind = slots[h].kind;
        if (kind != 0 && kind < kKindCount && closehooks[kind]) {
            succeed();
            closehooks[kind](h);
        }
    }
}

void free_registry() {
    for (int16_t h = 0; h < slotcount && slots; ++h)
        if (slots[h].kind != 0) dfree(slots[h].block);
    dfree(slots);
    slots = nullptr;
    slotcount = 0;
    opencount = 0;
}

void forget_close_hooks() {
    for (CloseHook &hook : closehooks) hook = nullptr;
}

int16_t dregister(int16_t *handle, int16_t kind, uint32_t size, void **block) {
    if (pending()) return relay(kModule, 687);
    if (!handle || !block) return fail(kModule, 693, DE_NULLARG);
    *handle = 0;
    *block = nullptr;
    while (*handle < slotcount && slots[*handle].kind != 0) ++*handle;
    if (*handle >= slotcount) {
        *handle = -1;
        return fail(kModule, 709, DE_NOHANDLE);
    }
    if (kind < 1 || kind >= kKindCount) {
        *handle = -1;
        return fail(kModule, 735, DE_BADKIND);
    }
    void *b = nullptr;
    if (dalloc(&b, size) < 0) {
        *handle = -1;
        return relay(kModule, 740);
    }
    slots[*handle].block = b;
    slots[*handle].kind = uint8_t(kind);
    ++opencount;
    *block = b;
    return succeed();
}

void dunregister(int16_t handle) {
    // Callers pass handles dregister gave out; anything else is ignored
    // rather than let it reach outside the registry.
    if (handle < 0 || handle >= slotcount || slots[handle].kind == 0) return;
    dfree(slots[handle].block);
    slots[handle].block = nullptr;
    slots[handle].kind = 0;
    --opencount;
}

}  // namespace tabdb
