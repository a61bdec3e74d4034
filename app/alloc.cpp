#include "alloc.h"

#include <atomic>
#include <cstdlib>

namespace tabload {

namespace {

// 0: no failure armed.  Atomic because the scan's and the load's worker
// threads allocate too: exactly one call is the armed one, whichever thread
// makes it.
std::atomic<int> fail_countdown{0};

// True when this call is the one armed to fail.
bool fails_now() {
    int left = fail_countdown.load(std::memory_order_relaxed);
    while (left > 0)
        if (fail_countdown.compare_exchange_weak(left, left - 1, std::memory_order_relaxed)) return left == 1;
    return false;
}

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

void app_alloc_fail_at(int nth) { fail_countdown.store(nth > 0 ? nth : 0, std::memory_order_relaxed); }

}  // namespace tabload
