// Writes to a shared table: the locks a write needs, refusals without
// automatic locking, automatic locking that restores the caller's record
// lock, a lock held elsewhere, reads that see other processes' appends, and
// several processes appending to one table at once.
#include <sched.h>

#include <set>
#include <utility>

#include "field/record_fixture.h"

namespace fieldtest {
namespace {

constexpr uint16_t kShared = OPEN_SHARED;
constexpr uint16_t kSharedDirect = OPEN_SHARED | OPEN_DIRECT;
constexpr uint16_t kAutoLock = OPEN_AUTOLOCK;

// Two one-way pipes between the test and a child, for "go" and "done".
struct Handshake {
    int to_parent[2];
    int to_child[2];
    Handshake() {
        EXPECT_EQ(::pipe(to_parent), 0);
        EXPECT_EQ(::pipe(to_child), 0);
    }
    ~Handshake() {
        for (int fd : {to_parent[0], to_parent[1], to_child[0], to_child[1]}) ::close(fd);
    }
    void tell_parent(char c) { (void)!::write(to_parent[1], &c, 1); }
    char wait_parent_side() {
        char c = 0;
        return ::read(to_parent[0], &c, 1) == 1 ? c : 0;
    }
    void tell_child() { (void)!::write(to_child[1], "x", 1); }
    void wait_child_side() {
        char c;
        (void)!::read(to_child[0], &c, 1);
    }
};

// Runs `child` in a forked process while `parent` runs here; the child
// tells when it is ready, and waits until the parent is done.
template <typename Child, typename Parent>
int beside_child(Child child, Parent parent) {
    Handshake h;
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const char ready = child() ? 'y' : 'n';
        h.tell_parent(ready);
        h.wait_child_side();
        ::_exit(0);
    }
    const bool ready = h.wait_parent_side() == 'y';
    EXPECT_TRUE(ready) << "the child could not set up";
    if (ready) parent();
    h.tell_child();
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class SharedTest : public RecordTest {
protected:
    // A lock attempt from another process: its status.
    int16_t lock_from_child(bool count, int32_t recno = 0) {
        const std::string p = path("r.dbf");
        const int status = in_child([&] {
            dseterr(0);
            int16_t other = -1;
            if (dopen(&other, p.c_str(), kSharedDirect) != 0) return 100;
            return -(count ? dlockcount(other) : dlockrec(other, recno));
        });
        return int16_t(-status);
    }
};

TEST_F(SharedTest, WritesWithoutTheirLockAreRefusedWithoutAutomaticLocking) {
    for (uint16_t mode : {kShared, kSharedDirect}) {
        const int16_t table = make(mode);
        ASSERT_EQ(control(table)->openflags & tabdb::kOpenShared, tabdb::kOpenShared);
        const std::vector<uint8_t> empty = file("r.dbf");
        fill(table, 1);
        trace_on();
        int32_t recno = 0;
        EXPECT_EQ(drput(table, &recno, DRPUT_APPEND), DE_NOTLOCKED);
        EXPECT_EQ(take_trace(), line("drput", 180, DE_NOTLOCKED));
        EXPECT_EQ(control(table)->reccount(), 0);
        EXPECT_EQ(recno, 0);
        EXPECT_EQ(file("r.dbf"), empty);
        dseterr(0);

        // Under the whole-file lock the appends work.
        ASSERT_EQ(dlockfile(table), 0);
        append(table, 1);
        append(table, 2);
        ASSERT_EQ(dflush(table), mode == kSharedDirect ? DW_NOFLUSH : 0);
        ASSERT_EQ(dunlock(table), 0);
        const std::vector<uint8_t> two = file("r.dbf");

        trace_on();
        recno = 1;
        EXPECT_EQ(drput(table, &recno, DRPUT_UPDATE), DE_NOTLOCKED);
        dseterr(0);
        EXPECT_EQ(drdelete(table, 1), DE_NOTLOCKED);
        dseterr(0);
        // A record lock covers its own record only.
        ASSERT_EQ(dlockrec(table, 1), 0);
        recno = 2;
        EXPECT_EQ(drput(table, &recno, DRPUT_UPDATE), DE_NOTLOCKED);
        dseterr(0);
        EXPECT_EQ(drrecall(table, 2), DE_NOTLOCKED);
        dseterr(0);
        EXPECT_EQ(drput(table, &recno, DRPUT_APPEND), DE_NOTLOCKED);
        dseterr(0);
        EXPECT_EQ(take_trace(), line("drput", 202, DE_NOTLOCKED) + line("drput", 467, DE_NOTLOCKED) +
                                    line("drput", 202, DE_NOTLOCKED) +
                                    line("drput", 467, DE_NOTLOCKED) +
                                    line("drput", 180, DE_NOTLOCKED));
        EXPECT_EQ(control(table)->reccount(), 2);
        EXPECT_EQ(file("r.dbf"), two);

        recno = 1;
        EXPECT_EQ(drput(table, &recno, DRPUT_UPDATE), 0);
        EXPECT_EQ(drdelete(table, 1), 0);
        // The record-count lock covers every write.
        ASSERT_EQ(dlockcount(table), 0);
        EXPECT_EQ(drrecall(table, 2), 0);
        append(table, 3);
        EXPECT_EQ(control(table)->lockstate, tabdb::kLockCount);
        ASSERT_EQ(dclose(table), 0);
        EXPECT_EQ(count_in_file(), 3u);
    }
}

TEST_F(SharedTest, AutomaticAppendRestoresTheCallersRecordLock) {
    const int16_t table = make(kAutoLock);
    ASSERT_EQ(control(table)->openflags & tabdb::kOpenAutoLock, tabdb::kOpenAutoLock);
    for (int n = 1; n <= 6; ++n) EXPECT_EQ(append(table, n), n);
    EXPECT_EQ(control(table)->lockstate, tabdb::kLockNone) << "an append keeps no lock of its own";

    ASSERT_EQ(dlockrec(table, 5), 0);
    EXPECT_EQ(append(table, 7), 7);
    EXPECT_EQ(control(table)->lockstate, tabdb::kLockRecord);
    EXPECT_EQ(control(table)->lockedrec, 5);
    EXPECT_EQ(count_in_file(), 7u);
    // Seen from another process: record 5 is locked, the count is free.
    EXPECT_EQ(lock_from_child(false, 5), DE_LOCKED);
    EXPECT_EQ(lock_from_child(true), 0);
    ASSERT_EQ(dclose(table), 0);
}

TEST_F(SharedTest, AutomaticUpdateLocksOnlyARecordNotHeld) {
    const int16_t table = make(kAutoLock);
    for (int n = 1; n <= 8; ++n) append(table, n);
    ASSERT_EQ(dlockrec(table, 7), 0);

    const long locks = tabdb::plat::call_count(tabdb::plat::Call::Lock);
    ASSERT_EQ(drget(table, 7), 0);
    int32_t recno = 7;
    EXPECT_EQ(drput(table, &recno, DRPUT_UPDATE), 0);
    EXPECT_EQ(tabdb::plat::call_count(tabdb::plat::Call::Lock), locks) << "record 7 is covered";

    ASSERT_EQ(dfput(table, "NAME", "EIG"), 0);
    recno = 8;
    EXPECT_EQ(drput(table, &recno, DRPUT_UPDATE), 0);
    EXPECT_EQ(drdelete(table, 3), 0);
    EXPECT_EQ(control(table)->lockstate, tabdb::kLockRecord);
    EXPECT_EQ(control(table)->lockedrec, 7);
    EXPECT_EQ(lock_from_child(false, 7), DE_LOCKED);
    EXPECT_EQ(lock_from_child(false, 8), 0);
    EXPECT_EQ(lock_from_child(false, 3), 0);
    ASSERT_EQ(dclose(table), 0);
    const std::string records = records_in_file();
    EXPECT_EQ(records.substr(7 * kReclen, 5), " EIG ");
    EXPECT_EQ(records[2 * kReclen], '*');
}

// Another process holds the record count: the automatic lock fails at once,
// nothing is written, and the caller's record lock is gone (the attempt
// released it), as the lock layer leaves it.
TEST_F(SharedTest, AutomaticLockHeldElsewhereFailsAndWritesNothing) {
    const int16_t table = make(kAutoLock);
    append(table, 1);
    ASSERT_EQ(dlockrec(table, 1), 0);
    const std::vector<uint8_t> before = file("r.dbf");
    const std::string p = path("r.dbf");
    int16_t status = 0;
    const int child = beside_child(
        [&] {
            dseterr(0);
            int16_t other = -1;
            return dopen(&other, p.c_str(), kSharedDirect) == 0 && dlockcount(other) == 0;
        },
        [&] {
            fill(table, 2);
            trace_on();
            int32_t recno = 0;
            status = drput(table, &recno, DRPUT_APPEND);
            const std::string trace = take_trace();
            EXPECT_EQ(trace.substr(trace.find("dlock")), line("dlock", 403, DE_LOCKED)) << trace;
            EXPECT_EQ(recno, 0);
        });
    EXPECT_EQ(child, 0);
    EXPECT_EQ(status, DE_LOCKED);
    EXPECT_EQ(control(table)->reccount(), 1);
    EXPECT_EQ(control(table)->lockstate, tabdb::kLockNone);
    EXPECT_EQ(file("r.dbf"), before);
    dseterr(0);
    // Once the other process is gone the append goes through.
    int32_t recno = 0;
    EXPECT_EQ(drput(table, &recno, DRPUT_APPEND), 0);
    EXPECT_EQ(recno, 2);
    ASSERT_EQ(dclose(table), 0);
}

// A shared reader re-reads the count before each read, so the records that
// a writer appends meanwhile are readable at once.
TEST_F(SharedTest, SharedReadSeesRecordsAppendedByAnotherOpen) {
    const int16_t writer = make(kAutoLock);
    const int16_t reader = open("r.dbf", kSharedDirect | OPEN_READONLY);
    append(writer, 1);
    EXPECT_EQ(drget(reader, 1), 0);
    EXPECT_EQ(recbuf(reader), record(1));
    EXPECT_EQ(drget(reader, 2), DE_POSITION);
    dseterr(0);
    append(writer, 2);
    EXPECT_EQ(drget(reader, 2), 0);
    EXPECT_EQ(recbuf(reader), record(2));
    EXPECT_EQ(control(reader)->lockstate, tabdb::kLockNone) << "reads take no lock";
    ASSERT_EQ(dclose(reader), 0);
    ASSERT_EQ(dclose(writer), 0);
}

// Several processes append to one table at once with automatic locking.  A
// writer that finds the record count locked clears the error and tries
// again.  Every record must arrive exactly once, each at its own number.
TEST_F(SharedTest, ConcurrentAppendersEachGetTheirOwnRecords) {
    constexpr int kWriters = 4;
    constexpr int kRecords = 60;
    constexpr long kTriesMax = 200000;
    create("w.dbf", {field_spec("WRITER", 'N', 2), field_spec("SEQ", 'N', 4)});
    const std::string p = path("w.dbf");

    std::fflush(nullptr);
    std::vector<pid_t> pids;
    for (int w = 0; w < kWriters; ++w) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            dseterr(0);
            int16_t table = -1;
            // Another writer may be between its record and its count: the
            // length warning is no failure.
            const int16_t opened = dopen(&table, p.c_str(), kAutoLock);
            if (opened != 0 && opened != DW_FILELEN) ::_exit(2);
            const double writer = w;
            for (int seq = 0; seq < kRecords; ++seq) {
                const double s = seq;
                if (dfput(table, "WRITER", &writer) != 0 || dfput(table, "SEQ", &s) != 0) ::_exit(3);
                int32_t recno = 0;
                long tries = 0;
                int16_t rc;
                while ((rc = drput(table, &recno, DRPUT_APPEND)) == DE_LOCKED && ++tries < kTriesMax) {
                    dseterr(0);
                    sched_yield();
                }
                if (rc != 0) ::_exit(4);
            }
            long tries = 0;
            int16_t rc;
            while ((rc = dclose(table)) == DE_LOCKED && ++tries < kTriesMax) {
                dseterr(0);
                sched_yield();
            }
            ::_exit(rc == 0 ? 0 : 5);
        }
        ASSERT_GT(pid, 0);
        pids.push_back(pid);
    }
    for (pid_t pid : pids) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }

    const int total = kWriters * kRecords;
    const int16_t table = open("w.dbf", 0);
    ASSERT_EQ(control(table)->reccount(), total);
    std::set<std::pair<int, int>> seen;
    for (int n = 1; n <= total; ++n) {
        ASSERT_EQ(drget(table, n), 0);
        double writer = -1, seq = -1;
        ASSERT_EQ(dfget(table, "WRITER", &writer), 0);
        ASSERT_EQ(dfget(table, "SEQ", &seq), 0);
        EXPECT_TRUE(seen.insert({int(writer), int(seq)}).second) << writer << " " << seq;
    }
    ASSERT_EQ(dclose(table), 0);
    EXPECT_EQ(seen.size(), size_t(total));
    EXPECT_EQ(*seen.begin(), std::make_pair(0, 0));
    EXPECT_EQ(*seen.rbegin(), std::make_pair(kWriters - 1, kRecords - 1));
    const std::vector<uint8_t> b = file("w.dbf");
    EXPECT_EQ(le32(b, 4), uint32_t(total));
    EXPECT_EQ(b.size(), size_t(32 * 2 + 33) + size_t(total) * 7 + 1);
}

}  // namespace
}  // namespace fieldtest
