// The fixture of the power-cut sweeps: a fresh platform with a fixed date
// (the images do not depend on the day), the library started, and a work
// directory on a real disk for the recorded operation and its cut images.
#ifndef TABDB_TESTS_POWERCUT_SWEEP_FIXTURE_H
#define TABDB_TESTS_POWERCUT_SWEEP_FIXTURE_H

#include <gtest/gtest.h>

#include <cstddef>

#include "include/tabdb.h"
#include "platform/fault.h"
#include "support/testutil.h"

namespace powercut {

class SweepTest : public ::testing::TestWithParam<size_t> {
protected:
    void SetUp() override {
        tabdb::plat::reset_settings();
        tabdb::plat::set_today(1999, 12, 31, 5);
        ASSERT_EQ(dinit(20, 0), 0);
    }
    void TearDown() override {
        dseterr(0);
        dexit();
        tabdb::plat::reset_settings();
    }
    testutil::TempDir dir{true};
};

}  // namespace powercut

#endif
