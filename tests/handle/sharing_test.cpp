// Sharing modes and byte-range locks, seen from a second open in the same
// process and from a forked child.
#include <unistd.h>

#include <cstdint>

#include "handle_fixture.h"
#include "handle/handle.h"

using tabdb::plat::Call;

namespace {

// DOS error 32, a sharing violation, counted up from -16384: -16384 + 32 = -16352.
constexpr int16_t kSharingViolation = -16352;
constexpr uint32_t kHighBase = 0x40000000u;
// A length, not an offset: 0x7FFFFFFF bytes from kHighBase cover 0x40000000 to 0xBFFFFFFE.
constexpr uint32_t kAll = 0x7FFFFFFFu;

// Each test starts with a file of 100 known bytes that no handle holds open, so any refusal comes
// from an open the test made itself.
class Sharing : public HandleTest {
protected:
    void SetUp() override {
        HandleTest::SetUp();
        make_file(kName, 100);
    }
    // The status of one more open of the file, closed again at once.
    static int16_t try_open(uint16_t mode) {
        int16_t fh = -1;
        uint8_t flags = 0;
        const int16_t rc = hopen(&fh, kName, mode, &flags);
        // A negative status means there is no handle to close. A success is closed at once, so
        // that the attempt does not itself keep out the next open.
        if (rc >= 0) hclose(fh);
        // Clears the code a refused open leaves pending, so that it does not come back from a
        // later call of the test.
        dseterr(0);
        return rc;
    }
    // The same for a create. One that succeeds cuts the file to nothing, so the size tells whether
    // a refused create touched it.
    static int16_t try_create() {
        int16_t fh = -1;
        const int16_t rc = hcreate(&fh, kName);
        if (rc >= 0) hclose(fh);
        dseterr(0);
        return rc;
    }
    static constexpr const char *kName = "t.dbf";
};

TEST_F(Sharing, ExclusiveOpenKeepsOutASecondOpenOfThisProcess) {
    int16_t fh = open_file(kName);
    // Neither a handle nor -1, so the check below shows that a refused hopen stores -1 itself.
    int16_t second = 42;
    uint8_t flags = 0;
    EXPECT_EQ(hopen(&second, kName, 0, &flags), kSharingViolation);
    EXPECT_EQ(second, -1);
    EXPECT_EQ(take_trace(), "init\t1147\t-16352\n");
    dseterr(0);
    EXPECT_EQ(try_open(OPEN_SHARED), kSharingViolation);
    EXPECT_EQ(try_open(OPEN_READONLY), kSharingViolation);
    EXPECT_EQ(hclose(fh), 0);
    EXPECT_EQ(try_open(0), 0) << "the close ends the exclusion";
}

// The child inherits the parent's descriptor but makes an open of its own, and that open must be
// refused. Its result comes back as 0 for the expected status and 1 for any other.
TEST_F(Sharing, ExclusiveOpenKeepsOutAnotherProcess) {
    int16_t fh = open_file(kName);
    EXPECT_EQ(in_child([] { return try_open(0) == kSharingViolation ? 0 : 1; }), 0);
    EXPECT_EQ(in_child([] { return try_open(OPEN_SHARED) == kSharingViolation ? 0 : 1; }), 0);
    EXPECT_EQ(hclose(fh), 0);
    EXPECT_EQ(in_child([] { return try_open(0) == 0 ? 0 : 1; }), 0);
}

// The sharing check has to come before the file is cut, or the refused create would already have
// lost the 100 bytes.
TEST_F(Sharing, CreateOverAnExclusivelyOpenFileIsRefusedAndKeepsItsContents) {
    int16_t fh = open_file(kName);
    EXPECT_EQ(try_create(), -16352);
    EXPECT_EQ(testutil::read_file(kName).size(), 100u);
    EXPECT_EQ(hclose(fh), 0);
    EXPECT_EQ(try_create(), 0);
    EXPECT_EQ(testutil::read_file(kName).size(), 0u);
}

// A closed open of the file that something outside the library still holds
// for a moment, as a process reading /proc/<pid>/fd does; it lets go when the
// next open first waits.
int lingering = -1;
// Runs at the platform calls and acts on the first ShareWait only: setting lingering back to -1
// keeps later waits from closing a number that may by then belong to another file.
void let_go_at_the_first_wait(Call call, long) {
    if (call != Call::ShareWait || lingering < 0) return;
    ::close(lingering);
    lingering = -1;
}

// After hclose the duplicate still holds the lock, so the first try fails. The hook drops the
// duplicate during the first wait and the second try succeeds: one wait counted, and no trace line
// for the try that failed.
TEST_F(Sharing, AClosedOpenThatLingersForAMomentDoesNotKeepTheNextOpenOut) {
    int16_t fh = open_file(kName);
    lingering = ::dup(fh);  // the same open file, and so the same lock
    ASSERT_GE(lingering, 0);
    ASSERT_EQ(hclose(fh), 0);
    tabdb::plat::fault_clear();
    tabdb::plat::set_call_hook(let_go_at_the_first_wait);
    EXPECT_EQ(try_open(0), 0);
    // The hook is taken out again so that later calls no longer reach it.
    tabdb::plat::set_call_hook(nullptr);
    EXPECT_EQ(lingering, -1);
    EXPECT_EQ(tabdb::plat::call_count(Call::ShareWait), 1);
    EXPECT_EQ(take_trace(), "");
}

// The holder never lets go, so the open gives up after 5 waits with the sharing violation. In the
// second part the first wait is made to fail, which ends the tries after one wait; the counts are
// cleared between the two.
TEST_F(Sharing, AnOpenThatStaysKeepsTheNextOpenOutAfterAFewShortWaits) {
    int16_t fh = open_file(kName);
    tabdb::plat::fault_clear();
    EXPECT_EQ(try_open(0), kSharingViolation);
    EXPECT_EQ(tabdb::plat::call_count(Call::ShareWait), 5);
    tabdb::plat::fault_clear();
    tabdb::plat::fault_arm(Call::ShareWait, 1, 32);
    EXPECT_EQ(try_create(), kSharingViolation) << "a wait that fails ends the tries";
    EXPECT_EQ(tabdb::plat::call_count(Call::ShareWait), 1);
    EXPECT_EQ(hclose(fh), 0);
}

// Read-only and read-write opens share alike. An exclusive open needs the file to itself, so it is
// refused here and in the child while a and b are open.
TEST_F(Sharing, SharedOpensCoexistAndKeepOutAnExclusiveOne) {
    int16_t a = open_file(kName, OPEN_SHARED);
    int16_t b = open_file(kName, OPEN_SHARED | OPEN_READONLY);
    EXPECT_EQ(in_child([] { return try_open(OPEN_SHARED) == 0 ? 0 : 1; }), 0);
    EXPECT_EQ(try_open(0), kSharingViolation);
    EXPECT_EQ(in_child([] { return try_open(0) == kSharingViolation ? 0 : 1; }), 0);
    EXPECT_EQ(hclose(a), 0);
    EXPECT_EQ(hclose(b), 0);
}

// The flags byte goes in as before and must come out as after. The two values differ only in bit
// 0x01 (read-only) and bit 0x04 (shared).
struct FlagsCase {
    uint16_t mode;
    bool sharing_installed;
    uint8_t before;
    uint8_t after;
    long opens;  // platform opens: the probe, when there is one, and the open
};

// Both bits are set or cleared and the others kept: 0xFF loses 0x05 and becomes 0xFA, 0xF0 gains
// 0x05 and becomes 0xF5. Without sharing installed a shared request costs a second platform open
// and still ends not shared, so 0x0A gains only 0x01 and becomes 0x0B.
const FlagsCase kFlagsCases[] = {
    {0, true, 0xFF, 0xFA, 1},
    {OPEN_READONLY, true, 0x00, 0x01, 1},
    {OPEN_SHARED, true, 0x00, 0x04, 1},
    {OPEN_SHARED | OPEN_READONLY, true, 0xF0, 0xF5, 1},
    {OPEN_SHARED, false, 0x04, 0x00, 2},
    {OPEN_SHARED | OPEN_READONLY, false, 0x0A, 0x0B, 2},
};

TEST_F(Sharing, OpenSetsTheReadOnlyAndSharedBitsOfTheFlagsByteOnly) {
    for (const FlagsCase &c : kFlagsCases) {
        SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " sharing " << c.sharing_installed);
        tabdb::plat::set_sharing_installed(c.sharing_installed);
        tabdb::plat::fault_clear();
        int16_t fh = -1;
        uint8_t flags = c.before;
        ASSERT_EQ(hopen(&fh, kName, c.mode, &flags), 0);
        EXPECT_EQ(flags, c.after);
        // Read before try_open below, which makes platform opens of its own.
        EXPECT_EQ(tabdb::plat::call_count(Call::Open), c.opens);
        // Shared means a second shared open gets in; otherwise it does not.
        EXPECT_EQ(try_open(OPEN_SHARED) == 0, (c.after & 0x04) != 0);
        EXPECT_EQ(hclose(fh), 0);
    }
}

// The device query is made to fail with DOS error 21. The real open must still succeed, but
// exclusively: the shared bit set beforehand is cleared, and a second shared open is refused.
TEST_F(Sharing, AProbeWhoseDeviceFactsFailLeavesTheFileNotShared) {
    tabdb::plat::set_sharing_installed(false);
    tabdb::plat::fault_arm(Call::DeviceInfo, 1, 21);
    int16_t fh = -1;
    uint8_t flags = 0x04;
    EXPECT_EQ(hopen(&fh, kName, OPEN_SHARED, &flags), 0);
    EXPECT_EQ(flags, 0x00);
    EXPECT_EQ(tabdb::plat::call_count(Call::DeviceInfo), 1);
    EXPECT_EQ(tabdb::plat::call_count(Call::Close), 1) << "the probe's handle was closed";
    EXPECT_EQ(take_trace(), "") << "the probe's failure is not reported";
    EXPECT_EQ(try_open(OPEN_SHARED), kSharingViolation);
    EXPECT_EQ(hclose(fh), 0);
}

TEST_F(Sharing, WithoutSharingSupportALocalFileIsOpenedExclusively) {
    tabdb::plat::set_sharing_installed(false);
    int16_t fh = open_file(kName, OPEN_SHARED);
    EXPECT_EQ(try_open(OPEN_SHARED), kSharingViolation);
    EXPECT_EQ(hclose(fh), 0);
}

// Both opens use the default mode, which is exclusive from version 3 on. With both mode bytes 0 it
// excludes nobody, so the second open gets in.
TEST_F(Sharing, BelowVersionThreeEveryOpenIsInCompatibilityMode) {
    tabdb::plat::set_version(0x0210);
    ASSERT_EQ(dinit(20, 0), 0);
    EXPECT_EQ(tabdb::mode_exclusive, 0);
    EXPECT_EQ(tabdb::mode_shared, 0);
    int16_t a = open_file(kName);
    int16_t b = open_file(kName);
    EXPECT_EQ(hclose(a), 0);
    EXPECT_EQ(hclose(b), 0);
    EXPECT_EQ(dexit(), 0);
}

// 0x10 and 0x40 are the DOS sharing modes deny all and deny none, which an open adds to its access
// mode.
TEST_F(Sharing, FromVersionThreeTheSharingBytesStay) {
    tabdb::plat::set_version(0x0300);
    ASSERT_EQ(dinit(20, 0), 0);
    EXPECT_EQ(tabdb::mode_exclusive, 0x10);
    EXPECT_EQ(tabdb::mode_shared, 0x40);
    EXPECT_EQ(dexit(), 0);
}

// Two shared opens of one file in one process, so that locks of one can be tried against the
// other. Tests may close and reopen b_ but must leave a number in it for TearDown.
class Locks : public Sharing {
protected:
    void SetUp() override {
        Sharing::SetUp();
        a_ = open_file(kName, OPEN_SHARED);
        b_ = open_file(kName, OPEN_SHARED);
    }
    void TearDown() override {
        hclose(a_);
        hclose(b_);
        Sharing::TearDown();
    }
    // Returns the lock's status, or 99 if the open failed, which is neither 0 nor DE_LOCKED and so
    // fails either expectation. The handle stays open; the lock ends with the child.
    static int16_t lock_from_child(uint32_t offset, uint32_t length) {
        int16_t fh = -1;
        uint8_t flags = 0;
        if (hopen(&fh, kName, OPEN_SHARED, &flags) != 0) return 99;
        return hlock(fh, HLOCK_LOCK, offset, length);
    }
    int16_t a_ = -1;
    int16_t b_ = -1;
};

// The first lock covers bytes 10 to 29. A lock from 29 overlaps it by one byte and is refused, one
// from 30 only touches it and succeeds.
TEST_F(Locks, AnOverlappingLockOfASecondOpenFailsAtOnce) {
    ASSERT_EQ(hlock(a_, HLOCK_LOCK, 10, 20), 0);
    EXPECT_EQ(hlock(b_, HLOCK_LOCK, 29, 5), DE_LOCKED);
    EXPECT_EQ(take_trace(), "hlock\t146\t-37\n");
    EXPECT_EQ(tabdb::plat::call_count(Call::Lock), 2) << "one attempt, no retry";
    dseterr(0);
    EXPECT_EQ(hlock(b_, HLOCK_LOCK, 30, 5), 0) << "the next byte is free";
    EXPECT_EQ(hlock(a_, HLOCK_UNLOCK, 10, 20), 0);
    EXPECT_EQ(hlock(b_, HLOCK_LOCK, 10, 20), 0) << "free after the unlock";
}

// Classic POSIX record locks are dropped when the process closes any descriptor of the file. The
// lock must belong to a_'s open instead, so closing b_ leaves it in force.
TEST_F(Locks, ClosingAnotherHandleOfTheFileKeepsTheLock) {
    ASSERT_EQ(hlock(a_, HLOCK_LOCK, 0, 4), 0);
    EXPECT_EQ(hclose(b_), 0);
    b_ = open_file(kName, OPEN_SHARED);
    EXPECT_EQ(hlock(b_, HLOCK_LOCK, 0, 4), DE_LOCKED);
    dseterr(0);
}

// The byte just below the range is free to the child and one inside it is not, so the refusal
// comes from the range and not from the file being open.
TEST_F(Locks, AnotherProcessMeetsTheLockAndNoWait) {
    ASSERT_EQ(hlock(a_, HLOCK_LOCK, kHighBase, kAll), 0);
    EXPECT_EQ(in_child([] { return lock_from_child(kHighBase + 1000, 1) == DE_LOCKED ? 0 : 1; }), 0);
    EXPECT_EQ(in_child([] { return lock_from_child(kHighBase - 1, 1) == 0 ? 0 : 1; }), 0);
    EXPECT_EQ(hlock(a_, HLOCK_UNLOCK, kHighBase, kAll), 0);
    EXPECT_EQ(in_child([] { return lock_from_child(kHighBase + 1000, 1) == 0 ? 0 : 1; }), 0);
}

TEST_F(Locks, RangesReachTheTopOfTheHighLockArea) {
    // The range ends at 0x40000000 + 0x7FFFFFFF - 1: only 64-bit positions
    // tell its last byte from the one after it.
    ASSERT_EQ(hlock(a_, HLOCK_LOCK, kHighBase, kAll), 0);
    EXPECT_EQ(hlock(b_, HLOCK_LOCK, kHighBase + kAll - 1, 1), DE_LOCKED);
    dseterr(0);
    // Starts at 0xBFFFFFFF, the first byte after the range, and runs past 0xFFFFFFFF. An end cut
    // to 32 bits would wrap round to below its start.
    EXPECT_EQ(hlock(b_, HLOCK_LOCK, kHighBase + kAll, kAll), 0);
    EXPECT_EQ(in_child([] { return lock_from_child(kHighBase + kAll - 1, 1) == DE_LOCKED ? 0 : 1; }),
              0);
}

// The lock covers bytes 0 to 7, so byte 4 is refused even to a handle that can write. No unlock is
// made: closing r has to release it.
TEST_F(Locks, AReadOnlyOpenLocksAgainstWriters) {
    int16_t r = open_file(kName, OPEN_SHARED | OPEN_READONLY);
    ASSERT_EQ(hlock(r, HLOCK_LOCK, 0, 8), 0);
    EXPECT_EQ(hlock(a_, HLOCK_LOCK, 4, 1), DE_LOCKED);
    dseterr(0);
    EXPECT_EQ(hclose(r), 0);
    EXPECT_EQ(hlock(a_, HLOCK_LOCK, 4, 1), 0) << "the close released it";
}

struct RefusedLock {
    const char *what;
    uint8_t mode;
    uint32_t length;
    bool sharing_installed;
};

// Each row has one thing wrong and the rest valid, so the refusal can be put down to that alone.
const RefusedLock kRefused[] = {
    {"mode 2", 2, 4, true},
    {"zero length", HLOCK_LOCK, 0, true},
    {"no sharing support", HLOCK_LOCK, 4, false},
};

TEST_F(Locks, UnsupportedLocksAreBadFunction) {
    for (const RefusedLock &c : kRefused) {
        SCOPED_TRACE(c.what);
        tabdb::plat::set_sharing_installed(c.sharing_installed);
        EXPECT_EQ(hlock(a_, c.mode, 0, c.length), DE_BADFUNC);
        EXPECT_EQ(take_trace(), "hlock\t142\t-12\n");
        dseterr(0);
        // Must come before b_'s lock, which would be refused too without sharing support. That
        // lock covers bytes 0 to 0xFFF and would meet anything a_ had locked from 0 on; it is
        // undone so the next row starts free.
        tabdb::plat::set_sharing_installed(true);
        EXPECT_EQ(hlock(b_, HLOCK_LOCK, 0, 0x1000), 0) << "nothing was locked";
        EXPECT_EQ(hlock(b_, HLOCK_UNLOCK, 0, 0x1000), 0);
    }
}

}  // namespace
