// The base of the table and field layers' fixtures: the library tests' base
// with the library started (20 handles, the default date format) on a fixed
// today and stopped after the test, tables made from a field list and
// opened, and the control block of an open table read from the registry, so
// that the last-error code stays as it is.
#ifndef TABDB_TESTS_SUPPORT_STARTED_TEST_H
#define TABDB_TESTS_SUPPORT_STARTED_TEST_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "runtime/runtime.h"
#include "support/library_test.h"
#include "table/table.h"

// A date the platform answers as today.
struct FixedToday {
    int16_t year, month, day, weekday;
};

class StartedLibraryTest : public LibraryTest {
protected:
    explicit StartedLibraryTest(FixedToday today) : today_(today) {}

    void SetUp() override {
        LibraryTest::SetUp();
        tabdb::plat::set_today(today_.year, today_.month, today_.day, today_.weekday);
        ASSERT_EQ(dinit(20, 0), 0);
    }

    void stop_library() override { dexit(); }

    void create(const std::string &name, std::vector<FieldSpec> fields, uint16_t dialect = 1) {
        ASSERT_EQ(dcreate(path(name).c_str(), int16_t(fields.size()), fields.data(), dialect), 0);
    }
    int16_t open(const std::string &name, uint16_t mode) {
        int16_t table = -1;
        EXPECT_EQ(dopen(&table, path(name).c_str(), mode), 0);
        return table;
    }

    static tabdb::TableControl *control(int16_t table) {
        EXPECT_TRUE(table >= 0 && table < tabdb::slotcount);
        return static_cast<tabdb::TableControl *>(tabdb::slots[table].block);
    }

private:
    FixedToday today_;
};

#endif
