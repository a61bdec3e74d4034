// The platform layer on its own: DOS error numbers from real refusals, the
// modelled handle table, the settings and the fault controls.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <sys/resource.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/fault.h"
#include "platform/platform.h"
#include "support/testutil.h"

namespace plat = tabdb::plat;
using plat::Call;

namespace {

// Each test runs in a fresh temporary directory holding a ten-byte file and an empty directory,
// and calls the platform functions on them by relative name. Settings, armed faults and call
// counters belong to the process, not to the fixture, so they are reset before and after each
// test. Handles left open are listed in opened_ and closed at the end; a test that closes a listed
// handle itself must take it off the list. Expected results are mostly plain DOS error numbers.
class Platform : public ::testing::Test {
protected:
    // The old working directory must be saved before the change, or TearDown could not go back to
    // it.
    void SetUp() override {
        home_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_.path());
        plat::fault_clear();
        plat::reset_settings();
        testutil::write_file("file", std::string("0123456789"));
        std::filesystem::create_directory("dir");
    }
    // The system's close is used so that a fault still armed can't get in the way. The working
    // directory is left here, before dir_ is destroyed along with the fixture.
    void TearDown() override {
        for (int16_t fh : opened_) ::close(fh);
        plat::fault_clear();
        plat::reset_settings();
        std::filesystem::current_path(home_);
    }
    // The sharing mode and the access code are combined into one mode byte. A failed open is
    // recorded as a test failure and its handle is not listed for closing.
    int16_t open_rw(const char *path, uint8_t share = plat::kShareDenyNone) {
        int16_t fh = -1;
        EXPECT_EQ(plat::open(path, uint8_t(share | plat::kAccessReadWrite), &fh), 0) << path;
        if (fh >= 0) opened_.push_back(fh);
        return fh;
    }
    // The count includes descriptors the test program already had, so it is useful only as a
    // difference between two moments.
    static int open_descriptors() {
        int n = 0;
        for (int16_t h = 0; h < 512; ++h) n += plat::handle_in_use(h);
        return n;
    }
    testutil::TempDir dir_;
    std::vector<int16_t> opened_;

private:
    std::filesystem::path home_;
};

struct RefusalCase {
    const char *what;
    // The call is stored rather than its result, so it runs inside the loop under its own trace.
    std::function<uint16_t()> call;
    uint16_t dos;
};

// A successful open is closed at once, so this serves as a probe of whether an open would be
// allowed, leaving nothing for TearDown.
uint16_t open_path(const std::string &path, uint8_t mode) {
    int16_t fh = -1;
    const uint16_t e = plat::open(path.c_str(), mode, &fh);
    if (e == 0) ::close(fh);
    return e;
}

uint16_t create_path(const std::string &path) {
    int16_t fh = -1;
    const uint16_t e = plat::create(path.c_str(), &fh);
    if (e == 0) ::close(fh);
    return e;
}

// Handle 500 stands for one that isn't open. The row with seek origin 3 uses handle 0 instead, so
// that its answer of 1 is about the origin and not the handle. The three mode rows each break one
// part of the mode byte: the access code, the sharing code and the reserved bit.
TEST_F(Platform, RealRefusalsBecomeDosErrorNumbers) {
    char c;
    uint16_t done;
    uint32_t pos;
    int16_t dup;
    const RefusalCase cases[] = {
        {"missing file", [] { return open_path("nothing", 0); }, 2},
        {"missing file in a directory", [] { return open_path("dir/nothing", 0); }, 2},
        {"missing directory", [] { return open_path("nodir/x", 0); }, 3},
        {"create in a missing directory", [] { return create_path("nodir/x"); }, 3},
        {"a file used as a directory", [] { return open_path("file/x", 0); }, 3},
        {"a name too long", [] { return open_path(std::string(NAME_MAX + 1, 'n'), 0); }, 3},
        {"a directory opened for writing", [] { return open_path("dir", 2); }, 5},
        {"a directory opened for reading", [] { return open_path("dir", 0x40); }, 5},
        {"create over a directory", [] { return create_path("dir"); }, 5},
        {"access code 3", [] { return open_path("file", 3); }, 12},
        {"sharing code 0x50", [] { return open_path("file", 0x50); }, 12},
        {"reserved bit 3", [] { return open_path("file", 0x08); }, 12},
        {"read of a bad handle", [&] { return plat::read(500, &c, 1, &done); }, 6},
        {"write of a bad handle", [&] { return plat::write(500, &c, 1, &done); }, 6},
        {"seek of a bad handle", [&] { return plat::seek(500, 0, plat::kSeekSet, &pos); }, 6},
        {"seek origin 3", [&] { return plat::seek(0, 0, 3, &pos); }, 1},
        {"commit of a bad handle", [] { return plat::commit(500); }, 6},
        {"duplicate of a bad handle", [&] { return plat::duplicate(500, &dup); }, 6},
        {"close of a bad handle", [] { return plat::close(500); }, 6},
        {"lock of a bad handle", [] { return plat::lock(500, 0, 0, 1); }, 6},
    };
    for (const RefusalCase &rc : cases) {
        SCOPED_TRACE(rc.what);
        EXPECT_EQ(rc.call(), rc.dos);
    }
}

TEST_F(Platform, SeekBeforeTheStartIsInvalidFunction) {
    int16_t fh = open_rw("file");
    uint32_t pos = 0;
    // A new handle stands at 0, so going back 20 would end before the start. Three back from the
    // end of ten bytes is 7.
    EXPECT_EQ(plat::seek(fh, -20, plat::kSeekCur, &pos), 1);
    EXPECT_EQ(plat::seek(fh, -3, plat::kSeekEnd, &pos), 0);
    EXPECT_EQ(pos, 7u);
}

// A table of 8 allows handles 0 to 7, so the last one granted is 7 and the next open gives 4. The
// system itself would still grant a descriptor there, which the layer has to close again; the
// unchanged count shows that it does.
TEST_F(Platform, HandlesAtOrAboveTheTableSizeAreRefusedAndClosed) {
    plat::set_default_handle_table(8);
    const int before = open_descriptors();
    std::vector<int16_t> got;
    uint16_t e = 0;
    for (int i = 0; i < 20 && e == 0; ++i) {
        int16_t fh = -1;
        e = plat::open("file", plat::kShareDenyNone, &fh);
        if (e == 0) {
            got.push_back(fh);
            opened_.push_back(fh);
        }
    }
    EXPECT_EQ(e, 4);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back(), 7);
    EXPECT_EQ(open_descriptors(), before + int(got.size())) << "the refused open left nothing";
    int16_t fh = -1;
    // Create and duplicate also yield new handles, so the same limit must hold for them.
    EXPECT_EQ(plat::create("other", &fh), 4);
    EXPECT_EQ(plat::duplicate(got.front(), &fh), 4);
    EXPECT_EQ(open_descriptors(), before + int(got.size()));
}

TEST_F(Platform, EnlargingTheTableRaisesTheDescriptorLimitAndResetRestoresIt) {
    rlimit lim{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &lim), 0);
    // The soft limit is put below the table size asked for, so that the rise to 40 can be seen and
    // there is a distinct value, 24, to restore.
    lim.rlim_cur = 24;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lim), 0);

    EXPECT_EQ(plat::set_handle_table_size(40), 0);
    EXPECT_EQ(plat::handle_table_size(), 40);
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &lim), 0);
    EXPECT_GE(lim.rlim_cur, 40u);
    int16_t last = -1;
    // Sixty tries are more than a table of 40 can hold, so the loop ends by refusal, and the
    // highest handle is one less than the size.
    for (int i = 0; i < 60; ++i) {
        int16_t fh = -1;
        if (plat::open("file", plat::kShareDenyNone, &fh) != 0) break;
        opened_.push_back(fh);
        last = fh;
    }
    EXPECT_EQ(last, 39);

    plat::reset_settings();
    EXPECT_EQ(plat::handle_table_size(), 20);
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &lim), 0);
    EXPECT_EQ(lim.rlim_cur, 24u);
}

TEST_F(Platform, TableBeyondTheHardLimitIsRefused) {
    rlimit lim{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &lim), 0);
    lim.rlim_cur = 50;
    // An ordinary process can't raise its hard limit again, so later tests in the same process run
    // under this one.
    lim.rlim_max = 50;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lim), 0);
    EXPECT_EQ(plat::set_handle_table_size(60), 4);
    EXPECT_EQ(plat::handle_table_size(), 20) << "unchanged";
    plat::reset_settings();
    EXPECT_EQ(plat::system_file_total(), 50) << "the default total follows a low hard limit";
}

TEST_F(Platform, DefaultsAreADosSevenWithSharingAndTwentyHandles) {
    EXPECT_EQ(plat::version(), 0x070A);
    EXPECT_TRUE(plat::sharing_installed());
    EXPECT_EQ(plat::handle_table_size(), 20);
    rlimit lim{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &lim), 0);
    // The expected total follows whatever hard limit is in force: 50 gives 50, while 4096 or no
    // limit gives 255.
    const int expected = lim.rlim_max != RLIM_INFINITY && lim.rlim_max < 255 ? int(lim.rlim_max) : 255;
    EXPECT_EQ(plat::system_file_total(), expected);

    plat::set_version(0x0314);
    plat::set_sharing_installed(false);
    plat::set_system_file_total(30);
    EXPECT_EQ(plat::version(), 0x0314);
    EXPECT_FALSE(plat::sharing_installed());
    EXPECT_EQ(plat::system_file_total(), 30);
    plat::reset_settings();
    EXPECT_EQ(plat::version(), 0x070A);
    EXPECT_TRUE(plat::sharing_installed());
}

TEST_F(Platform, TodayIsTheLocalDateUnlessFixed) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    int16_t y, m, d, w;
    plat::today(&y, &m, &d, &w);
    // The C library counts years from 1900 and months from 0, so December 1999 is held as 99 and
    // 11.
    EXPECT_EQ(y, local.tm_year + 1900);
    EXPECT_EQ(m, local.tm_mon + 1);
    EXPECT_EQ(w, local.tm_wday);
    plat::set_today(1999, 12, 31, 5);
    plat::today(&y, &m, &d, &w);
    EXPECT_EQ(y, 1999);
    EXPECT_EQ(m, 12);
    EXPECT_EQ(d, 31);
    EXPECT_EQ(w, 5);
}

TEST_F(Platform, LocalFilesAreNotRemote) {
    int16_t fh = open_rw("file");
    // Starting with all bits set means the clear top bit must have come from the call.
    uint16_t info = 0xFFFF;
    EXPECT_EQ(plat::device_info(fh, &info), 0);
    EXPECT_EQ(info & 0x8000, 0);
    EXPECT_EQ(plat::device_info(500, &info), 6);
    plat::fault_arm(Call::DeviceInfo, 1, 21);
    EXPECT_EQ(plat::device_info(fh, &info), 21) << "device facts go through the seam";
    // The refused handle and the injected failure count as uses too, and arming the fault did not
    // restart the counter.
    EXPECT_EQ(plat::call_count(Call::DeviceInfo), 3);
}

// A missing file is created, but a missing directory is not. The final count of 5 takes in the
// call with the bad path and the one made to fail.
TEST_F(Platform, AppendAddsToTheEndOfAFileByPathAndCanBeFailed) {
    const int before = open_descriptors();
    EXPECT_EQ(plat::append("file", "ab", 2), 0);
    EXPECT_EQ(plat::append("new", "cd\n", 3), 0);
    EXPECT_EQ(testutil::read_text("file"), "0123456789ab");
    EXPECT_EQ(testutil::read_text("new"), "cd\n");
    EXPECT_EQ(open_descriptors(), before) << "each append closes its file";
    EXPECT_EQ(plat::append("dir/none/x", "e", 1), plat::kErrPathNotFound);

    plat::fault_arm(Call::Append, 1, 39);
    EXPECT_EQ(plat::append("file", "zz", 2), 39);
    EXPECT_EQ(testutil::read_text("file"), "0123456789ab") << "a failed append writes nothing";
    EXPECT_EQ(plat::append("file", "z", 1), 0);
    EXPECT_EQ(testutil::read_text("file"), "0123456789abz");
    EXPECT_EQ(plat::call_count(Call::Append), 5);
}

TEST_F(Platform, TheNthUseFailsCountedFromTheArming) {
    int16_t fh = open_rw("file");
    char buf[4];
    uint16_t done;
    ASSERT_EQ(plat::read(fh, buf, 1, &done), 0);
    // The read made before this line doesn't count towards the fault, so the second read from here
    // fails, which is the third in all. The counter still runs from the last clear and reaches 4.
    plat::fault_arm(Call::Read, 2, 30);
    EXPECT_EQ(plat::read(fh, buf, 1, &done), 0);
    EXPECT_EQ(plat::read(fh, buf, 1, &done), 30);
    EXPECT_EQ(plat::read(fh, buf, 1, &done), 0) << "a one-shot fault is spent";
    EXPECT_EQ(plat::call_count(Call::Read), 4);
    EXPECT_EQ(buf[0], '2') << "the failed read did not move the position";
}

TEST_F(Platform, AStickyFaultFailsEveryUseUntilCleared) {
    // The -1 asks for no short transfer, and the last argument makes the fault stay on from the
    // second commit onwards.
    plat::fault_arm(Call::Commit, 2, 29, -1, true);
    int16_t fh = open_rw("file");
    EXPECT_EQ(plat::commit(fh), 0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(plat::commit(fh), 29);
    plat::fault_clear();
    // Clearing drops the counters as well as the faults.
    EXPECT_EQ(plat::call_count(Call::Commit), 0);
    EXPECT_EQ(plat::commit(fh), 0);
}

// Each kind of call keeps its own fault, so arming the second doesn't displace the first, and the
// order in which they are used doesn't matter.
TEST_F(Platform, FaultsOfOneCallLeaveTheOthersAlone) {
    plat::fault_arm(Call::Write, 1, 29);
    plat::fault_arm(Call::Lock, 1, 33);
    int16_t fh = open_rw("file");
    char c = 'x';
    uint16_t done;
    EXPECT_EQ(plat::read(fh, &c, 1, &done), 0);
    EXPECT_EQ(plat::lock(fh, 0, 0, 1), 33);
    EXPECT_EQ(plat::write(fh, &c, 1, &done), 29);
    EXPECT_EQ(plat::lock(fh, 0, 0, 1), 0);
}

// Error 0 with no transfer count is turned into 31, since handing back 0 would look like success.
TEST_F(Platform, AFaultWithoutAnErrorNumberStillFails) {
    plat::fault_arm(Call::Seek, 1, 0);
    int16_t fh = open_rw("file");
    uint32_t pos;
    EXPECT_EQ(plat::seek(fh, 0, plat::kSeekSet, &pos), 31);
}

// Given a transfer count, error 0 does mean success. The read takes three of eight bytes and
// leaves the position at 3, so the two bytes written next replace "34".
TEST_F(Platform, ShortTransfersMoveOnlyTheirCountAndReportSuccess) {
    int16_t fh = open_rw("file");
    char buf[8] = {};
    uint16_t done = 0;
    plat::fault_arm(Call::Read, 1, 0, 3);
    EXPECT_EQ(plat::read(fh, buf, 8, &done), 0);
    EXPECT_EQ(done, 3);
    EXPECT_EQ(std::string(buf, 3), "012");
    plat::fault_arm(Call::Write, 1, 0, 2);
    EXPECT_EQ(plat::write(fh, "abcdef", 6, &done), 0);
    EXPECT_EQ(done, 2);
    EXPECT_EQ(testutil::read_text("file"), "012ab56789") << "the short write really wrote";
}

TEST_F(Platform, ASeekFromTheEndCountsAsLength) {
    int16_t fh = open_rw("file");
    uint32_t pos;
    // Clearing after the open starts the counters at zero, whatever the open itself used.
    plat::fault_clear();
    EXPECT_EQ(plat::seek(fh, 0, plat::kSeekEnd, &pos), 0);
    EXPECT_EQ(pos, 10u);
    EXPECT_EQ(plat::seek(fh, 0, plat::kSeekCur, &pos), 0);
    EXPECT_EQ(plat::call_count(Call::Length), 1);
    EXPECT_EQ(plat::call_count(Call::Seek), 1);
    // A fault on Length passes over seeks from the start and waits for the next one from the end.
    plat::fault_arm(Call::Length, 1, 6);
    EXPECT_EQ(plat::seek(fh, 0, plat::kSeekSet, &pos), 0);
    EXPECT_EQ(plat::seek(fh, 0, plat::kSeekEnd, &pos), 6);
}

TEST_F(Platform, AnAllocationFaultGivesNoMemory) {
    plat::fault_arm(Call::Alloc, 2, 8);
    void *a = plat::mem_alloc(16);
    EXPECT_NE(a, nullptr);
    // The failed reallocation leaves the old block valid and still owned by the caller, so it can
    // be tried again. Once that succeeds, only the new pointer may be used or freed.
    EXPECT_EQ(plat::mem_realloc(a, 32), nullptr) << "reallocation counts as an allocation";
    void *b = plat::mem_realloc(a, 32);
    EXPECT_NE(b, nullptr);
    plat::mem_free(b);
    EXPECT_EQ(plat::call_count(Call::Alloc), 3);
}

// Creating normally empties an existing file, so the sharing check has to come before the
// truncation; the ten bytes must survive the refusal.
TEST_F(Platform, CreateRefusedByAnExclusiveOpenKeepsTheFile) {
    open_rw("file", plat::kShareDenyAll);
    int16_t fh = -1;
    EXPECT_EQ(plat::create("file", &fh), 32);
    EXPECT_EQ(testutil::read_text("file"), "0123456789");
}

TEST_F(Platform, DenyWriteAndDenyReadExcludeLikeDenyAll) {
    for (uint8_t share : {plat::kShareDenyWrite, plat::kShareDenyRead}) {
        SCOPED_TRACE(int(share));
        int16_t fh = open_rw("file", share);
        EXPECT_EQ(open_path("file", plat::kShareDenyNone), 32);
        EXPECT_EQ(open_path("file", plat::kShareCompat), 32);
        EXPECT_EQ(plat::close(fh), 0);
        // The handle is already closed, and its number may be given out again in the next round,
        // so it must not stay listed for TearDown.
        opened_.pop_back();
    }
}

TEST_F(Platform, CompatibilityOpensCoexist) {
    int16_t a = -1;
    int16_t b = -1;
    ASSERT_EQ(plat::open("file", plat::kAccessReadWrite, &a), 0);
    opened_.push_back(a);
    ASSERT_EQ(plat::open("file", plat::kAccessReadWrite, &b), 0);
    opened_.push_back(b);
    // An exclusive open succeeds although two compatibility handles are still open, so those keep
    // no hold on the file.
    EXPECT_EQ(open_path("file", plat::kShareDenyAll), 0) << "the probe took nothing for good";
}

// The exclusion belongs to the open file that both handles share, so it must last until the last
// of them is closed.
TEST_F(Platform, ADuplicateHoldsTheExclusiveOpenAfterTheFirstHandleCloses) {
    int16_t fh = open_rw("file", plat::kShareDenyAll);
    int16_t dup = -1;
    ASSERT_EQ(plat::duplicate(fh, &dup), 0);
    opened_.push_back(dup);
    EXPECT_EQ(plat::close(fh), 0);
    // The first handle was listed first, so this removes it and leaves the duplicate for TearDown.
    opened_.erase(opened_.begin());
    EXPECT_EQ(open_path("file", plat::kShareDenyNone), 32);
}

TEST_F(Platform, UnlockingARangeNeverLockedSucceeds) {
    int16_t fh = open_rw("file");
    // The 1 selects unlocking, where the tests above pass 0 to lock. The range of 10 bytes at 100
    // also lies beyond the end of the ten-byte file.
    EXPECT_EQ(plat::lock(fh, 1, 100, 10), 0);
}

}  // namespace
