// Memory, through the seam so that tests can make the Nth allocation fail.
#include <cstdlib>

#include "platform/platform.h"
#include "platform/seam.h"

namespace tabdb::plat {

void *mem_alloc(size_t size) {
    if (consult(Call::Alloc).error) return nullptr;
    return std::malloc(size);
}

void *mem_realloc(void *block, size_t size) {
    if (consult(Call::Alloc).error) return nullptr;
    return std::realloc(block, size);
}

void mem_free(void *block) { std::free(block); }

}  // namespace tabdb::plat
