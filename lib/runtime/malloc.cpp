// The memory wrappers: a failed allocation becomes DE_NOMEM with a trace line.
#include "platform/platform.h"
#include "runtime/runtime.h"

namespace tabdb {

namespace {
constexpr Module kModule{"malloc"};
}

int16_t dalloc(void **ref, uint32_t size) {
    void *block = plat::mem_alloc(size ? size : 1);
    if (!block) return fail(kModule, 78, DE_NOMEM);
    *ref = block;
    return 0;
}

int16_t dfree(void *ref) {
    plat::mem_free(ref);
    return 0;
}

}  // namespace tabdb
