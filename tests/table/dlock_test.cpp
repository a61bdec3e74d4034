/*
 * Checks the byte ranges that stand for file, count and record locks, and then that the table
 * functions really take, move and release them. The ranges are tested as plain arithmetic; for the
 * locks, t.dbf is opened as a shared table and probed from a forked process. Taking a lock goes in
 * three steps: release what is held, lock the new range, read the record count again. The fault
 * tests break each step in turn and compare the recorded lock state with the expected one. Calling
 * fault_clear also resets the call counters, which the tests that count calls depend on.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "table_fixture.h"

namespace tabletest {
namespace {

using tabdb::LockRange;
using tabdb::plat::Call;

constexpr uint32_t kAll = 0x7FFFFFFF;
// A file lock that starts here and is kAll long ends just below 0xBFFFFFFF. That is past the
// signed 32-bit range, so offsets have to stay unsigned.
constexpr uint32_t kHigh = 0x40000000;
constexpr uint32_t kBillion = 1000000000;

// ---- The ranges of the three schemes ----------------------------------------

struct RangeCase {
    uint8_t dialect;
    uint16_t hdrlen, reclen;
    uint8_t kind;
    int32_t n;
    LockRange want;
};

constexpr uint8_t kFile = tabdb::kLockFile, kCount = tabdb::kLockCount, kRec = tabdb::kLockRecord;

// Dialects 1, 7 and 9 lock the record's own bytes: record 3 is at (3 - 1) * 20 + 97 = 137, 20
// bytes long. Dialects 2, 3, 4 and 8 take the same position with kHigh set and lock one byte: 137
// is 0x89, which gives 0x40000089. Dialects 5 and 6 ignore the lengths and lock one byte at
// kBillion + n. There the count lock is kBillion itself, so it stays clear of the records, which
// are numbered from 1.
constexpr RangeCase kRanges[] = {
    {1, 97, 20, kRec, 1, {97, 20}},
    {1, 97, 20, kRec, 3, {137, 20}},
    {1, 97, 20, kCount, 0, {4, 4}},
    {1, 97, 20, kFile, 0, {0, kAll}},
    {7, 97, 20, kRec, 3, {137, 20}},
    {9, 97, 20, kRec, 3, {137, 20}},
    {0x81, 97, 20, kRec, 3, {137, 20}},  // the memo bit does not change the scheme
    {2, 97, 20, kRec, 3, {0x40000089, 1}},
    {3, 97, 20, kRec, 3, {0x40000089, 1}},
    {4, 97, 20, kCount, 0, {0x40000004, 4}},
    {8, 97, 20, kFile, 0, {kHigh, kAll}},
    {0x84, 97, 20, kRec, 3, {0x40000089, 1}},
    {5, 97, 20, kRec, 3, {1000000003, 1}},
    {6, 97, 20, kCount, 0, {kBillion, 1}},
    {5, 97, 20, kFile, 0, {kBillion, kBillion}},
    // Bit 30 is OR-ed into the position, not added.
    {2, 97, 20, kRec, 0x3000000, {uint32_t((0x3000000u - 1) * 20u + 97u) | kHigh, 1}},
    // The record number is not compared with anything; 32 bits wrap.
    {1, 97, 20, kRec, 0, {77, 20}},
    {1, 97, 20, kRec, 0x7FFFFFFF, {uint32_t(0x7FFFFFFEu * 20u + 97u), 20}},
    {5, 97, 20, kRec, -1, {kBillion - 1, 1}},
    // Header lengths are unsigned: 1023 fields.
    {1, 32769, 2047, kRec, 1, {32769, 2047}},
    {3, 32769, 2047, kRec, 2, {(32769u + 2047u) | kHigh, 1}},
};

TEST(LockRangeTest, EachSchemeGivesItsRanges) {
    for (const RangeCase &c : kRanges) {
        SCOPED_TRACE("dialect " + std::to_string(c.dialect) + " kind " + std::to_string(c.kind) +
                     " n " + std::to_string(c.n));
        LockRange r = tabdb::lock_range(c.dialect, c.hdrlen, c.reclen, c.kind, c.n);
        EXPECT_EQ(r.offset, c.want.offset);
        EXPECT_EQ(r.length, c.want.length);
    }
}

// ---- Locks seen from another process ------------------------------------------

// Forks a process that opens the file for itself (shared) and tries to lock
// the range; gives the status its hlock returned.
int16_t lock_from_child(const std::string &path, uint32_t offset, uint32_t length) {
    // The status travels through a pipe because an exit status keeps only eight bits of it.
    int fds[2];
    if (pipe(fds) != 0) return 1;
    // POSIX record locks belong to a process and never conflict with locks of the same process, so
    // a probe from this one would prove nothing. A forked child does not inherit them.
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        // The child starts as a copy of this process, with any pending code, which would otherwise
        // stop its calls.
        dseterr(0);
        int16_t fh = -1;
        uint8_t flags = 0;
        int16_t rc = hopen(&fh, path.c_str(), OPEN_SHARED, &flags);
        if (rc == 0) rc = hlock(fh, HLOCK_LOCK, offset, length);
        ssize_t n = ::write(fds[1], &rc, sizeof rc);
        // Leaving through _exit keeps the child from running the exit handlers and flushing the
        // output buffers it copied from the test program.
        _exit(n == sizeof rc ? 0 : 1);
    }
    // The parent's write end has to be closed first, or the read below would never see the end of
    // the pipe if the child died without writing. In that case the result is 2.
    close(fds[1]);
    int16_t rc = 1;
    if (::read(fds[0], &rc, sizeof rc) != sizeof rc) rc = 2;
    close(fds[0]);
    int status = 0;
    // Once the child is gone, so is any lock it got. Waiting here keeps one probe from disturbing
    // the next.
    waitpid(pid, &status, 0);
    return rc;
}

class DlockTest : public TableTest {
protected:
    // A shared table with header length 97 and record length 20, 4 records.
    int16_t open_shared(uint16_t dialect, uint16_t extra = 0) {
        // The header length is 32 + 2 * 32 + 1 = 97 and the record length 1 + 10 + 9 = 20. The
        // same bytes serve for every dialect; the dialect given to dopen selects the lock scheme.
        Crafted c;
        c.fields = {{"NAME", 'C', 10}, {"QTY", 'N', 9, 2}};
        c.reccount = 4;
        c.after = records(4, 20);
        c.after.push_back(0x1A);
        write("t.dbf", c);
        int16_t table = -1;
        // EXPECT is used because the ASSERT macros return without a value and do not compile in a
        // function that returns one.
        EXPECT_EQ(dopen(&table, path("t.dbf").c_str(), uint16_t(dialect | OPEN_SHARED | extra)), 0);
        EXPECT_TRUE(control(table)->is(tabdb::kOpenShared));
        return table;
    }

    // The child sees the first and last byte of the range locked and the
    // bytes on either side free.
    void expect_held(LockRange r) {
        std::string p = path("t.dbf");
        EXPECT_EQ(lock_from_child(p, r.offset, 1), DE_LOCKED);
        // Both ends are probed with single bytes, so a range that is too short or shifted is
        // caught. For a record lock at 137 with length 20, bytes 137 and 156 must be locked and
        // 136 and 157 free.
        EXPECT_EQ(lock_from_child(p, r.offset + r.length - 1, 1), DE_LOCKED);
        EXPECT_EQ(lock_from_child(p, r.offset + r.length, 1), 0);
        // A file lock at offset 0 has no byte before it, and the subtraction would wrap.
        if (r.offset > 0) {
            EXPECT_EQ(lock_from_child(p, r.offset - 1, 1), 0);
        }
    }
    // The whole range is asked for at once, so one byte still locked makes this fail.
    void expect_free(LockRange r) { EXPECT_EQ(lock_from_child(path("t.dbf"), r.offset, r.length), 0); }

    // Puts a record count into the file behind the library's back.
    void set_file_count(uint32_t n) {
        // With POSIX record locks, closing any descriptor of a file drops all locks the process
        // has on it. A test that calls this must take its lock again before it can use
        // expect_held.
        int fd = ::open(path("t.dbf").c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        // The count is stored low byte first at offset 4, the same four bytes the count lock of
        // dialect 1 covers.
        uint8_t b[4] = {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)};
        ASSERT_EQ(::pwrite(fd, b, 4, 4), 4);
        ::close(fd);
    }
};

struct HeldCase {
    uint16_t dialect;
    int (*lock)(int16_t);  // takes the lock on table 0
    LockRange range;
};

// Captureless lambdas convert to plain function pointers, which gives the three lock calls one
// signature. The ranges are those of kRanges, now seen in the file itself.
const HeldCase kHeld[] = {
    {1, [](int16_t t) { return int(dlockfile(t)); }, {0, kAll}},
    {1, [](int16_t t) { return int(dlockcount(t)); }, {4, 4}},
    {1, [](int16_t t) { return int(dlockrec(t, 3)); }, {137, 20}},
    {7, [](int16_t t) { return int(dlockrec(t, 3)); }, {137, 20}},
    {2, [](int16_t t) { return int(dlockfile(t)); }, {kHigh, kAll}},
    {3, [](int16_t t) { return int(dlockcount(t)); }, {kHigh + 4, 4}},
    {4, [](int16_t t) { return int(dlockrec(t, 3)); }, {0x40000089, 1}},
    {5, [](int16_t t) { return int(dlockfile(t)); }, {kBillion, kBillion}},
    {6, [](int16_t t) { return int(dlockcount(t)); }, {kBillion, 1}},
    {5, [](int16_t t) { return int(dlockrec(t, 3)); }, {kBillion + 3, 1}},
};

TEST_F(DlockTest, AnotherProcessFindsTheComputedRangeLocked) {
    for (const HeldCase &c : kHeld) {
        SCOPED_TRACE("dialect " + std::to_string(c.dialect) + " range " + std::to_string(c.range.offset));
        int16_t table = open_shared(c.dialect);
        ASSERT_EQ(c.lock(table), 0);
        expect_held(c.range);
        ASSERT_EQ(dunlock(table), 0);
        expect_free(c.range);
        ASSERT_EQ(dclose(table), 0);
    }
}

TEST_F(DlockTest, MovingToAnotherRecordReleasesTheFirst) {
    int16_t table = open_shared(1);
    ASSERT_EQ(dlockrec(table, 3), 0);
    // Only four records exist, but the number is not checked against the count. Record 5 gives (5
    // - 1) * 20 + 97 = 177, the offset of the 0x1A that ends the file.
    ASSERT_EQ(dlockrec(table, 5), 0);
    const tabdb::TableControl *t = control(table);
    EXPECT_EQ(t->lockstate, tabdb::kLockRecord);
    EXPECT_EQ(t->lockedrec, 5);
    EXPECT_EQ(t->lockoffset, 177u);
    EXPECT_EQ(t->locklength, 20u);
    expect_free({137, 20});
    expect_held({177, 20});
}

TEST_F(DlockTest, LockStateFollowsEachKind) {
    int16_t table = open_shared(2);
    const tabdb::TableControl *t = control(table);
    EXPECT_EQ(t->lockstate, tabdb::kLockNone);
    ASSERT_EQ(dlockrec(table, 2), 0);
    EXPECT_EQ(t->lockstate, tabdb::kLockRecord);
    EXPECT_EQ(t->lockedrec, 2);
    ASSERT_EQ(dlockfile(table), 0);
    EXPECT_EQ(t->lockstate, tabdb::kLockFile);
    EXPECT_EQ(t->lockedrec, 0);
    ASSERT_EQ(dlockcount(table), 0);
    EXPECT_EQ(t->lockstate, tabdb::kLockCount);
    EXPECT_EQ(t->lockoffset, kHigh + 4);
    ASSERT_EQ(dunlock(table), 0);
    // The state alone tells whether a lock is held. Offset and length keep their last values after
    // a release and must not be read as a sign of one.
    EXPECT_EQ(t->lockstate, tabdb::kLockNone);
    EXPECT_EQ(t->lockoffset, kHigh + 4) << "the range is kept after a release";
    EXPECT_EQ(t->locklength, 4u);
}

TEST_F(DlockTest, TableThatIsNotSharedMakesNoFileCall) {
    write("t.dbf", [] {
        Crafted c;
        c.fields = {{"A", 'C', 5}};
        return c;
    }());
    int16_t table = -1;
    ASSERT_EQ(dopen(&table, path("t.dbf").c_str(), 0), 0);
    // Opening made file calls of its own; the counters have to start from zero after it.
    tabdb::plat::fault_clear();
    trace_on();
    EXPECT_EQ(dlockfile(table), 0);
    EXPECT_EQ(dlockcount(table), 0);
    EXPECT_EQ(dlockrec(table, 1), 0);
    EXPECT_EQ(dunlock(table), 0);
    // The calls succeed, but no lock is recorded, so dunlock has nothing to release either.
    EXPECT_EQ(control(table)->lockstate, tabdb::kLockNone);
    EXPECT_EQ(tabdb::plat::call_count(Call::Lock), 0);
    EXPECT_EQ(tabdb::plat::call_count(Call::Seek), 0);
    EXPECT_EQ(tabdb::plat::call_count(Call::Read), 0);
    EXPECT_EQ(take_trace(), "");
}

TEST_F(DlockTest, UnlockWithoutALockMakesNoFileCall) {
    int16_t table = open_shared(1);
    tabdb::plat::fault_clear();
    EXPECT_EQ(dunlock(table), 0);
    EXPECT_EQ(tabdb::plat::call_count(Call::Lock), 0);
}

// Another process may have added records since the count was last read. Each of the three lock
// calls gets a different number in the file, so a skipped reading leaves the old one in place.
TEST_F(DlockTest, EveryLockReadsTheRecordCountAgain) {
    int16_t table = open_shared(1);
    const tabdb::TableControl *t = control(table);
    EXPECT_EQ(t->reccount(), 4);
    set_file_count(6);
    ASSERT_EQ(dlockfile(table), 0);
    EXPECT_EQ(t->reccount(), 6);
    EXPECT_EQ(t->filecount, 6);
    set_file_count(7);
    ASSERT_EQ(dlockcount(table), 0);
    EXPECT_EQ(t->reccount(), 7);
    set_file_count(9);
    ASSERT_EQ(dlockrec(table, 2), 0);
    EXPECT_EQ(t->reccount(), 9);
}

TEST_F(DlockTest, BadHandleLeavesOnlyTheLockLine) {
    trace_on();
    EXPECT_EQ(dlockfile(9), DE_BADHANDLE);
    dseterr(0);
    EXPECT_EQ(dlockcount(9), DE_BADHANDLE);
    dseterr(0);
    EXPECT_EQ(dlockrec(-1, 1), DE_BADHANDLE);
    dseterr(0);
    EXPECT_EQ(dunlock(9), DE_BADHANDLE);
    EXPECT_EQ(take_trace(), line("dlock", 69, DE_BADHANDLE) + line("dlock", 124, DE_BADHANDLE) +
                                line("dlock", 182, DE_BADHANDLE) + line("dlock", 234, DE_BADHANDLE));
    // A pending code is met in dslock and so leaves two lines, while the bad handles above leave
    // one each.
    dseterr(DE_NOFILE);
    EXPECT_EQ(dlockfile(0), DE_NOFILE);
    EXPECT_EQ(take_trace(), line("dslock", 65, DE_NOFILE) + line("dlock", 69, DE_NOFILE));
}

TEST_F(DlockTest, CountLockHeldElsewhereFailsAndLeavesNoLock) {
    int16_t table = open_shared(1);
    ASSERT_EQ(dlockrec(table, 3), 0);

    // A second process takes the record-count lock and keeps it until told.
    int ready[2], go[2], result[2];
    // Three pipes set the order: the child reports its lock on ready, waits on go until the parent
    // has made its attempt, then sends its own second result on result.
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(go), 0);
    ASSERT_EQ(pipe(result), 0);
    std::string p = path("t.dbf");
    pid_t pid = fork();
    if (pid == 0) {
        dseterr(0);
        int16_t fh = -1;
        uint8_t flags = 0;
        int16_t rc = hopen(&fh, p.c_str(), OPEN_SHARED, &flags);
        // This works although the parent holds record 3, because bytes 4 to 7 and 137 to 156 do
        // not overlap.
        if (rc == 0) rc = hlock(fh, HLOCK_LOCK, 4, 4);
        char c = rc == 0 ? 'r' : 'x';
        if (::write(ready[1], &c, 1) != 1) _exit(1);
        if (::read(go[0], &c, 1) != 1) _exit(1);
        // Record 3 was released by the parent's attempt.
        rc = hlock(fh, HLOCK_LOCK, 137, 20);
        if (::write(result[1], &rc, sizeof rc) != sizeof rc) _exit(1);
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'r');

    trace_on();
    // The lock call has to fail at once. If it waited for the range, both processes would hang,
    // since the child keeps its lock until it reads from go.
    EXPECT_EQ(dlockcount(table), DE_LOCKED);
    EXPECT_TRUE(take_trace().ends_with(line("dlock", 403, DE_LOCKED)));
    const tabdb::TableControl *t = control(table);
    // The lock on record 3 was released before the new range was tried and is not taken back. The
    // child proves it by locking those bytes next.
    EXPECT_EQ(t->lockstate, tabdb::kLockNone);
    dseterr(0);

    c = 'g';
    ASSERT_EQ(::write(go[1], &c, 1), 1);
    int16_t rc = 1;
    ASSERT_EQ(::read(result[0], &rc, sizeof rc), ssize_t(sizeof rc));
    EXPECT_EQ(rc, 0);
    int status = 0;
    waitpid(pid, &status, 0);
    for (int fd : {ready[0], ready[1], go[0], go[1], result[0], result[1]}) close(fd);
}

// ---- Failures at each step, and the lock state they leave -------------------------

struct StepCase {
    // The three sites are those expected in the trace when the release, the new lock or the
    // reading of the count fails.
    const char *what;
    int16_t (*lock)(int16_t);
    uint8_t kind;
    int release_site, lock_site, reread_site;
};

const StepCase kSteps[] = {
    {"file", [](int16_t t) { return dlockfile(t); }, tabdb::kLockFile, 283, 316, 321},
    {"count", [](int16_t t) { return dlockcount(t); }, tabdb::kLockCount, 368, 403, 409},
    {"record", [](int16_t t) { return dlockrec(t, 4); }, tabdb::kLockRecord, 451, 488, 493},
};

TEST_F(DlockTest, FailureAtEachStepLeavesTheStateOfThatStep) {
    constexpr int16_t kReadFault = int16_t(DE_PLATFORM + 30);
    for (const StepCase &s : kSteps) {
        SCOPED_TRACE(s.what);
        int16_t table = open_shared(1);
        const tabdb::TableControl *t = control(table);

        // Releasing the held lock fails: everything stays as it was.
        ASSERT_EQ(dlockrec(table, 2), 0);
        // The count starts at arming, so this hits the next lock call, which is the release of
        // record 2. The armed error 1 comes back as DE_BADFUNC.
        tabdb::plat::fault_arm(Call::Lock, 1, 1);
        trace_on();
        EXPECT_EQ(s.lock(table), DE_BADFUNC);
        EXPECT_TRUE(take_trace().ends_with(line("dlock", s.release_site, DE_BADFUNC)));
        EXPECT_EQ(t->lockstate, tabdb::kLockRecord);
        EXPECT_EQ(t->lockedrec, 2);
        EXPECT_EQ(t->lockoffset, 117u);
        // The fault and the pending code have to go before the probe: the child is a copy of this
        // process and would take an armed fault with it.
        tabdb::plat::fault_clear();
        dseterr(0);
        expect_held({117, 20});

        // Locking the new range fails: the table holds no lock at all.
        tabdb::plat::fault_arm(Call::Lock, 2, 1);
        EXPECT_EQ(s.lock(table), DE_BADFUNC);
        EXPECT_TRUE(take_trace().ends_with(line("dlock", s.lock_site, DE_BADFUNC)));
        EXPECT_EQ(t->lockstate, tabdb::kLockNone);
        tabdb::plat::fault_clear();
        dseterr(0);
        expect_free({117, 20});

        // Re-reading the count fails: the new lock stays held.
        tabdb::plat::fault_arm(Call::Read, 1, 30);
        EXPECT_EQ(s.lock(table), kReadFault);
        EXPECT_TRUE(take_trace().ends_with(line("dlock", s.reread_site, kReadFault)));
        EXPECT_EQ(t->lockstate, s.kind);
        tabdb::plat::fault_clear();
        dseterr(0);

        // A failed release keeps the lock; a second one works.
        tabdb::plat::fault_arm(Call::Lock, 1, 1);
        EXPECT_EQ(dunlock(table), DE_BADFUNC);
        EXPECT_TRUE(take_trace().ends_with(line("dlock", 531, DE_BADFUNC)));
        EXPECT_EQ(t->lockstate, s.kind);
        tabdb::plat::fault_clear();
        dseterr(0);
        EXPECT_EQ(dunlock(table), 0);
        EXPECT_EQ(t->lockstate, tabdb::kLockNone);
        dtrace(0, "");
        ASSERT_EQ(dclose(table), 0);
    }
}

// ---- dhget ---------------------------------------------------------------------------

TEST_F(DlockTest, DhgetReadsTheCountOfASharedTableOnly) {
    int16_t shared = open_shared(1);
    set_file_count(8);
    EXPECT_EQ(dhget(shared), 0);
    EXPECT_EQ(control(shared)->reccount(), 8);
    ASSERT_EQ(dclose(shared), 0);

    // The file holds four records, so the count is put back to 4 first; otherwise opening would
    // return a length warning instead of 0.
    set_file_count(4);
    int16_t table = -1;
    ASSERT_EQ(dopen(&table, path("t.dbf").c_str(), 0), 0);
    set_file_count(11);
    tabdb::plat::fault_clear();
    EXPECT_EQ(dhget(table), 0);
    EXPECT_EQ(control(table)->reccount(), 4);
    EXPECT_EQ(tabdb::plat::call_count(Call::Read), 0);
}

TEST_F(DlockTest, DhgetReportsAFailedReadAndKeepsTheCount) {
    int16_t table = open_shared(1);
    tabdb::plat::fault_arm(Call::Read, 1, 0, 2);  // two of the four bytes arrive
    // None of the four bytes is zero, so storing a partly read count would change the 4 that is
    // expected to stay.
    set_file_count(0x01010101);
    trace_on();
    EXPECT_EQ(dhget(table), DE_SHORTREAD);
    EXPECT_EQ(take_trace(), line("hread", 139, DE_SHORTREAD) + line("dhget", 116, DE_SHORTREAD));
    EXPECT_EQ(control(table)->reccount(), 4);
    dseterr(0);
    tabdb::plat::fault_arm(Call::Seek, 1, 30);
    // The seek comes before the read and has a site of its own, 110 against 116.
    EXPECT_EQ(dhget(table), int16_t(DE_PLATFORM + 30));
    EXPECT_TRUE(take_trace().ends_with(line("dhget", 110, DE_PLATFORM + 30)));
    dseterr(0);
    EXPECT_EQ(dhget(77), DE_BADHANDLE);
    EXPECT_EQ(take_trace(), line("dhget", 65, DE_BADHANDLE));
}

}  // namespace
}  // namespace tabletest
