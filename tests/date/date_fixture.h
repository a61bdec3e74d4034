// A fixture for the date tests: the library tests' directory with tracing on
// from the start, so each case can check the one trace line its site leaves
// (or that it leaves none).
#ifndef TABDB_TESTS_DATE_FIXTURE_H
#define TABDB_TESTS_DATE_FIXTURE_H

#include "support/library_test.h"

class DateTest : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        trace_on();
    }
};

#endif
