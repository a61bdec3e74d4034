// The converter's own allocations (the scan's field list and working
// state, the field list of the opened table) go through here, so that a test
// can make one of them fail.
#ifndef TABLOAD_ALLOC_H
#define TABLOAD_ALLOC_H

#include <cstddef>

namespace tabload {

// count zeroed elements of size bytes each (at least one element, so an
// empty list is still an address); null when the memory is not there.
void *app_alloc(size_t count, size_t size);
void app_free(void *block);

// Test control: the nth app_alloc from now on (1-based) fails, once; 0
// disarms.
void app_alloc_fail_at(int nth);

}  // namespace tabload

#endif
