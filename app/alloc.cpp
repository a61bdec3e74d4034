#include "alloc.h"

#include <cstdlib>

namespace tabload {

namespace {

int fail_countdown = 0;  // 0: no failure armed

// True when this call is the one armed to fail.
bool fails_now() { return fail_countdown > 0 && --fail_countdown == 0; }

}  // namespace

void *app_alloc(size_t count, size_t size) {
    if (fails_now()) return nullptr;
    return std::calloc(count ? count : 1, size ? size : 1);
}

void *app_realloc(void *block, size_t size) {
    if (fails_now()) return nullptr;
    return std::realloc(block, size ? size : 1);
}

void app_free(void *block) { std::free(block); }

void app_alloc_fail_at(int nth) { fail_countdown = nth > 0 ? nth : 0; }

}  // namespace tabload
