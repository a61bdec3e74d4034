// OPEN_NOCOMMIT: cache write-backs leave the commit to dflush and dclose.
// The file bytes are the same as with a commit at every write-back; what
// changes is how often the file is committed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "table_fixture.h"

namespace tabletest {
namespace {

using tabdb::plat::Call;

constexpr int16_t kWidth = 63;  // a 64-byte record: the cache holds 8

class NoCommitTest : public TableTest {
protected:
    int16_t open_table(const std::string &name, uint16_t mode) {
        return create_open(name, {field_spec("TEXT", 'C', kWidth)}, 1, mode);
    }
    static void append(int16_t table, int count) {
        for (int n = 1; n <= count; ++n) {
            ASSERT_EQ(dfputsno(table, 0, ("record " + std::to_string(n)).c_str()), 0);
            int32_t recno = 0;
            ASSERT_EQ(drput(table, &recno, DRPUT_APPEND), 0);
        }
    }
    static long commits() { return tabdb::plat::call_count(Call::Commit); }
};

TEST_F(NoCommitTest, WriteBacksCommitOnlyWithoutTheBit) {
    // Without the bit the close commits twice: its write-back, then the
    // count written after that commit.
    struct Case {
        uint16_t mode;
        long during_appends;  // 20 appends: write-backs at the 9th and 17th
        long at_close;
    } cases[] = {{0, 2, 2}, {OPEN_NOCOMMIT, 0, 1}};
    std::vector<std::vector<uint8_t>> written;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        std::string name = "t" + std::to_string(c.mode) + ".dbf";
        int16_t table = open_table(name, c.mode);
        tabdb::plat::fault_clear();
        append(table, 20);
        EXPECT_EQ(commits(), c.during_appends);
        ASSERT_EQ(dclose(table), 0);
        EXPECT_EQ(commits(), c.during_appends + c.at_close);
        written.push_back(file(name));
    }
    EXPECT_EQ(written[0], written[1]);
}

// Direct mode writes every record at once and commits none of them; the
// close commits what they left, once, and a close with nothing written
// commits nothing.
TEST_F(NoCommitTest, TheCloseCommitsWhatDirectWritesLeft) {
    int16_t table = open_table("t.dbf", OPEN_DIRECT);
    tabdb::plat::fault_clear();
    append(table, 20);
    EXPECT_EQ(dflush(table), DW_NOFLUSH);
    dseterr(0);
    EXPECT_EQ(commits(), 0);
    ASSERT_EQ(dclose(table), 0);
    EXPECT_EQ(commits(), 1);
    EXPECT_EQ(le32(file("t.dbf"), 4), 20u);

    ASSERT_EQ(dopen(&table, path("t.dbf").c_str(), OPEN_DIRECT), 0);
    ASSERT_EQ(drget(table, 3), 0);
    ASSERT_EQ(dclose(table), 0);
    EXPECT_EQ(commits(), 1);
}

TEST_F(NoCommitTest, FlushCommitsOnceWhatWasWrittenBack) {
    int16_t table = open_table("t.dbf", OPEN_NOCOMMIT);
    tabdb::plat::fault_clear();
    append(table, 10);  // records 1-8 written back at the 9th append
    EXPECT_EQ(commits(), 0);
    ASSERT_EQ(dflush(table), 0);  // writes 9 and 10, commits once
    EXPECT_EQ(commits(), 1);
    ASSERT_EQ(dflush(table), 0);  // nothing left to write or commit
    EXPECT_EQ(commits(), 1);
    ASSERT_EQ(dclose(table), 0);  // the close writes the end marker and date
    EXPECT_EQ(commits(), 1);
    EXPECT_EQ(le32(file("t.dbf"), 4), 10u);
}

TEST_F(NoCommitTest, AFailedDeferredCommitIsReportedAndTheTableStaysOpen) {
    int16_t table = open_table("t.dbf", OPEN_NOCOMMIT);
    append(table, 9);
    trace_on();
    tabdb::plat::fault_arm(Call::Commit, 1, tabdb::plat::kErrInvalidHandle);
    EXPECT_EQ(dclose(table), DE_BADHANDLE);
    EXPECT_EQ(take_trace(), line("hflush", 134, DE_BADHANDLE) + line("dopen", 159, DE_BADHANDLE));
    dseterr(0);
    EXPECT_EQ(dclose(table), 0);
}

// A process killed in the middle of a load leaves what its write-backs
// wrote, with or without the bit: the commit only matters when the machine
// itself stops before the disk has stored the data.
TEST_F(NoCommitTest, AKilledLoadKeepsEveryWrittenBackRecordInBothModes) {
    for (uint16_t mode : {uint16_t(0), uint16_t(OPEN_NOCOMMIT)}) {
        SCOPED_TRACE(mode);
        std::string name = "k" + std::to_string(mode) + ".dbf";
        int16_t table = open_table(name, mode);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            append(table, 20);  // 16 written back, 4 waiting in the cache
            raise(SIGKILL);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));
        ASSERT_EQ(dclose(table), 0);  // the parent's copy had written nothing

        int16_t reopened = -1;
        ASSERT_EQ(dopen(&reopened, path(name).c_str(), 0), 0);
        RecordInfo info;
        ASSERT_EQ(drinfo(reopened, &info), 0);
        char text[kWidth + 1];
        for (int32_t n = 1; n <= 16; ++n) {
            ASSERT_EQ(drget(reopened, n), 0);
            ASSERT_EQ(dfgetsno(reopened, 0, text), 0);
            std::string stored(text);
            stored.erase(stored.find_last_not_of(' ') + 1);
            EXPECT_EQ(stored, "record " + std::to_string(n));
        }
        EXPECT_EQ(drget(reopened, 17), DE_POSITION);
        dseterr(0);
        ASSERT_EQ(dclose(reopened), 0);
    }
}

}  // namespace
}  // namespace tabletest
