// A fixture for the runtime tests: the library tests' directory and trace
// file, a start that switches tracing on after dinit, and dexit at the end.
#ifndef TABDB_TESTS_RUNTIME_FIXTURE_H
#define TABDB_TESTS_RUNTIME_FIXTURE_H

#include <cstdint>

#include "runtime/runtime.h"
#include "support/library_test.h"

class RuntimeTest : public LibraryTest {
protected:
    // The control block size the registry tests ask for: any will do.
    static constexpr uint32_t kBlockSize = 64;

    // dinit, then tracing into the directory's trace file, keeping what it
    // already holds.
    void start(int16_t maxhandles, uint16_t flags) {
        ASSERT_EQ(dinit(maxhandles, flags), 0);
        dtrace(1, kTraceName);
    }

    void stop_library() override { dexit(); }
};

#endif
