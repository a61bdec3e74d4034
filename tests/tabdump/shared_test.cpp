// tabdump as its own process beside a program that holds the table open.
#include <gtest/gtest.h>

#include <string>

#include "helpers.h"
#include "support/testutil.h"
#include "tabdb.h"
#include "tabdump.h"

namespace {

using tabdump_test::field;
using tabdump_test::make_table;
using tabdump_test::run_program;

// Each test starts from a one-record table holding 1. The test process opens it through dopen and
// then runs tabdump as a second process, so the two meet only at the file and its locks.
class TabdumpBeside : public ::testing::Test {
protected:
    void SetUp() override {
        make_table(path(), {field("N", 'N', 4)}, {{"1"}});
        ASSERT_EQ(dinit(20, 0), 0);
    }
    // Clears any error a test left behind before closing. The handle is still -1 if the test never
    // opened the table, and dexit comes last because it ends the session that dinit began.
    void TearDown() override {
        dseterr(0);
        if (table >= 0) {
            EXPECT_EQ(dclose(table), 0);
        }
        EXPECT_EQ(dexit(), 0);
    }
    std::string path() const { return dir.file("t.dbf"); }
    // A failed ASSERT here leaves only this helper; the calling test runs on.
    void append(double n) {
        int32_t recno = 0;
        ASSERT_EQ(dfputno(table, 0, &n), 0);
        ASSERT_EQ(drput(table, &recno, DRPUT_APPEND), 0);
    }
    tabdump_test::Captured tabdump() {
        return run_program(tabdump_test::kTabdump, {"t.dbf"}, dir.path());
    }

    testutil::TempDir dir;
    int16_t table = -1;
};

// Nothing is flushed or closed between the appends and each run, so the output shows that appended
// records reach the file at once in this mode.
TEST_F(TabdumpBeside, ReadsWhileAnotherProgramAppendsToTheSharedTable) {
    ASSERT_EQ(dopen(&table, path().c_str(), OPEN_SHARED | OPEN_AUTOLOCK), 0);
    append(2);
    append(3);
    auto result = tabdump();
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "1\n2\n3\n");
    append(4);
    result = tabdump();
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "1\n2\n3\n4\n");
}

TEST_F(TabdumpBeside, ExclusiveHolderKeepsItOutWithTheSharingViolation) {
    ASSERT_EQ(dopen(&table, path().c_str(), 0), 0);
    const auto result = tabdump();
    EXPECT_EQ(result.status, tabdump::kStatusTable);
    EXPECT_EQ(result.out, "");
    const int16_t code = DE_PLATFORM + 32;
    EXPECT_NE(result.err.find("error " + std::to_string(code) + ": " + dstrerror(code)),
              std::string::npos)
        << result.err;
}

}  // namespace
