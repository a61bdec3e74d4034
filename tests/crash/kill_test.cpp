// A converter run killed with SIGKILL, or meeting a failed write, part way
// through a large load.
//
// The kill points are swept two ways: in-process runs of the converter in a
// forked child that kills itself from the platform's call hook right before
// its (k+1)-th write, for every k across the whole run; and runs of the
// tabload program killed from outside after random delays.  Whatever the
// point, the table left behind opens (status 0, or warning 7 when records
// past the count were written), every counted record equals the record an
// uninterrupted run writes for the same input line, and the library then
// appends to the table correctly.  Kill points inside the creation of the
// table leave a file that is refused with a code or opens empty.  A write
// that fails (a full disk) at any point ends the run with status 6, never 0,
// and leaves the same kind of table.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "crash/crash_util.h"
#include "include/tabdb.h"
#include "platform/fault.h"
#include "support/testutil.h"
#include "tabload.h"

namespace {

using crash::ChildEnd;
using testutil::TableFile;
using tabdb::plat::Call;

constexpr int kLines = 2000;

long kill_at_write = -1;  // the write use that kills the process; -1: none
long writes_seen = 0;

void kill_hook(Call call, long use) {
    if (call != Call::Write) return;
    writes_seen = use;
    if (use == kill_at_write) ::kill(::getpid(), SIGKILL);
}

int run_converter(const std::string &input, const std::string &output) {
    std::string in = input, out = output;
    std::vector<std::string> args = {"tabload", "-s", "-i", in, "-o", out};
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return tabload_main(int(args.size()), argv.data());
}

class InterruptedLoad : public ::testing::Test {
protected:
    void SetUp() override {
        input = dir.file("in.csv");
        testutil::write_file(input, crash::make_input(kLines));
        // The uninterrupted run: its records are what every counted record
        // of a killed run must equal, and its writes are the points to sweep.
        reference_path = dir.file("reference.dbf");
        int pipefd[2];
        ASSERT_EQ(::pipe(pipefd), 0);
        pid_t pid = crash::spawn([&] {
            tabdb::plat::fault_clear();  // the use counts start from this run
            tabdb::plat::set_call_hook(kill_hook);
            int rc = run_converter(input, reference_path);
            long w = writes_seen;
            if (::write(pipefd[1], &w, sizeof w) != ssize_t(sizeof w)) return 100;
            return rc;
        });
        ::close(pipefd[1]);
        ASSERT_EQ(::read(pipefd[0], &total_writes, sizeof total_writes), ssize_t(sizeof total_writes));
        ::close(pipefd[0]);
        ChildEnd end = crash::wait_child(pid);
        ASSERT_TRUE(end.exited && end.status == 0) << "the uninterrupted run failed: " << end.status;
        reference = testutil::read_table(reference_path);
        ASSERT_TRUE(reference.readable);
        ASSERT_EQ(reference.count, uint32_t(kLines));
        ASSERT_GT(total_writes, 10);
        reference_fields = (reference.hdrlen - 33) / 32;
    }

    // What a killed run left: the status of the opening, or the refusal.
    struct Left {
        int16_t status = 0;
        uint32_t count = 0;
        bool file = false;
    };

    Left check_left(const std::string &path, const std::string &at) {
        Left left;
        left.file = testutil::file_exists(path);
        if (!left.file) return left;
        EXPECT_EQ(dinit(20, 0), 0);
        int16_t t = -1;
        left.status = dopen(&t, path.c_str(), 0);
        if (left.status < 0) {
            dseterr(0);
            dexit();
            return left;
        }
        EXPECT_TRUE(left.status == 0 || left.status == DW_FILELEN) << at << ": opened with " << left.status;
        TableFile got = testutil::read_table(path);
        left.count = got.count;
        EXPECT_LE(got.count, reference.count) << at;
        EXPECT_EQ(got.reclen, reference.reclen) << at;
        EXPECT_EQ(got.hdrlen, reference.hdrlen) << at;
        // The header and descriptors are the reference's, the date and the
        // count aside, as far as the file has them (a kill inside the
        // creation can leave it without its terminator).
        const size_t header_end = std::min(got.bytes.size(), size_t(got.hdrlen));
        EXPECT_TRUE(std::equal(got.bytes.begin() + 8, got.bytes.begin() + long(header_end), reference.bytes.begin() + 8))
            << at << ": header changed";
        for (uint32_t n = 1; n <= got.count; ++n) {
            std::string r = got.record(n);
            if (r != reference.record(n)) {
                ADD_FAILURE() << at << ": record " << n << " is not the input's line " << n;
                break;
            }
        }
        // The library appends the next line's record to what is left.
        RecordInfo info{};
        EXPECT_EQ(drinfo(t, &info), 0) << at;
        const uint32_t next = got.count + 1;
        std::string want = reference.record(next);
        if (!want.empty() && info.recbuf) {
            std::memcpy(info.recbuf, want.data(), want.size());
            int32_t recno = 0;
            EXPECT_EQ(drput(t, &recno, DRPUT_APPEND), 0) << at;
            EXPECT_EQ(recno, int32_t(next)) << at;
        }
        EXPECT_EQ(dclose(t), 0) << at;
        dseterr(0);
        EXPECT_EQ(dexit(), 0);
        TableFile after = testutil::read_table(path);
        if (!want.empty()) {
            EXPECT_EQ(after.count, next) << at;
            EXPECT_EQ(after.record(next), want) << at << ": the appended record";
        }
        return left;
    }

    testutil::TempDir dir{true};
    std::string input;
    std::string reference_path;
    TableFile reference;
    long total_writes = 0;
    int reference_fields = 0;
};

TEST_F(InterruptedLoad, EveryWritePointLeavesATableThatOpensWithTheInputsFirstLines) {
    std::map<std::string, int> seen;
    int killed = 0;
    for (long k = 0; k <= total_writes; ++k) {
        const std::string at = "killed after write " + std::to_string(k) + " of " + std::to_string(total_writes);
        const std::string out = dir.file("out.dbf");
        std::remove(out.c_str());
        pid_t pid = crash::spawn([&] {
            kill_at_write = k + 1;
            tabdb::plat::fault_clear();
            tabdb::plat::set_call_hook(kill_hook);
            return run_converter(input, out);
        });
        ChildEnd end = crash::wait_child(pid);
        if (k < total_writes) {
            EXPECT_EQ(end.signal, SIGKILL) << at;
            ++killed;
        } else {
            EXPECT_TRUE(end.exited && end.status == 0) << at << ": the run past the last write";
        }
        Left left = check_left(out, at);
        // Creation writes the header, then one descriptor per field: a kill
        // before the last descriptor is written leaves a file too short to
        // open.  Every later point opens.
        if (!left.file || left.status < 0) {
            EXPECT_LE(k, long(reference_fields)) << at << ": a kill after the creation left a table that does not open";
        }
        std::string key = !left.file ? "no file" : left.status < 0 ? "refused " + std::to_string(left.status)
                                                                    : "status " + std::to_string(left.status);
        if (left.file && left.status >= 0 && left.count == 0) key += " (empty)";
        seen[key]++;
        if (HasFailure()) break;
    }
    std::string summary = std::to_string(killed) + " kills after write k, k = 0.." + std::to_string(total_writes - 1) + ":";
    for (auto &[key, count] : seen) summary += " " + key + " x" + std::to_string(count) + ";";
    std::printf("%s\n", summary.c_str());
}

TEST_F(InterruptedLoad, RandomWallClockKillsOfTheProgramLeaveIntactTables) {
    const char *bin = std::getenv("TABLOAD_BIN");
    if (!bin || !testutil::file_exists(bin)) {
        if (const char *ci = std::getenv("CI"); ci && std::string(ci) == "true")
            FAIL() << "TABLOAD_BIN is not set: this check cannot be skipped in CI";
        GTEST_SKIP() << "TABLOAD_BIN is not set";
    }
    const std::string out = dir.file("out.dbf");
    auto start_program = [&] {
        std::fflush(nullptr);
        pid_t pid = ::fork();
        if (pid == 0) {
            int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::execl(bin, "tabload", "-s", "-i", input.c_str(), "-o", out.c_str(), static_cast<char *>(nullptr));
            _exit(127);
        }
        return pid;
    };
    // How long a whole run takes here.
    std::remove(out.c_str());
    auto t0 = std::chrono::steady_clock::now();
    ChildEnd full = crash::wait_child(start_program());
    auto whole = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0);
    ASSERT_TRUE(full.exited && full.status == 0);

    std::mt19937 rng(20240601);
    std::uniform_int_distribution<long> delay(0, std::max<long>(1, long(whole.count())));
    std::map<std::string, int> seen;
    int killed = 0;
    for (int i = 0; i < 30; ++i) {
        std::remove(out.c_str());
        long us = delay(rng);
        const std::string at = "killed after " + std::to_string(us) + " us";
        pid_t pid = start_program();
        std::this_thread::sleep_for(std::chrono::microseconds(us));
        ::kill(pid, SIGKILL);
        ChildEnd end = crash::wait_child(pid);
        if (end.signal == SIGKILL) ++killed;
        Left left = check_left(out, at);
        std::string key = !left.file ? "no file" : left.status < 0 ? "refused " + std::to_string(left.status)
                                                                    : "status " + std::to_string(left.status);
        seen[key]++;
        if (HasFailure()) break;
    }
    std::string summary = "random kills within " + std::to_string(whole.count()) + " us: " + std::to_string(killed) +
                          " killed before the end;";
    for (auto &[key, count] : seen) summary += " " + key + " x" + std::to_string(count) + ";";
    std::printf("%s\n", summary.c_str());
}

TEST_F(InterruptedLoad, EveryFailedWriteEndsWithStatusSixAndKeepsTheLinesBefore) {
    struct Failure {
        uint16_t error;
        int short_count;
        const char *label;
    };
    for (Failure f : {Failure{39, -1, "disk full"}, Failure{0, 0, "nothing written"}}) {
        std::map<std::string, int> seen;
        for (long k = 1; k <= total_writes + 1; ++k) {
            const std::string at = std::string(f.label) + " at write " + std::to_string(k) + " of " +
                                   std::to_string(total_writes);
            const std::string out = dir.file("out.dbf");
            std::remove(out.c_str());
            pid_t pid = crash::spawn([&] {
                tabdb::plat::fault_clear();
                tabdb::plat::fault_arm(Call::Write, int(k), f.error, f.short_count);
                return run_converter(input, out);
            });
            ChildEnd end = crash::wait_child(pid);
            ASSERT_TRUE(end.exited) << at;
            if (k <= total_writes) {
                EXPECT_EQ(end.status, 6) << at << ": a failed write must not end the run as done";
            } else {
                EXPECT_EQ(end.status, 0) << at << ": no write failed";
            }
            Left left = check_left(out, at);
            if (!left.file || left.status < 0) {
                EXPECT_LE(k, long(reference_fields) + 1) << at << ": a failure after the creation left no usable table";
            }
            std::string key = "exit " + std::to_string(end.status) + ", " +
                              (!left.file ? "no file" : left.status < 0 ? "refused " + std::to_string(left.status)
                                                                        : "status " + std::to_string(left.status));
            seen[key]++;
            if (HasFailure()) return;
        }
        std::string summary = std::string(f.label) + " at each of " + std::to_string(total_writes) + " writes:";
        for (auto &[key, count] : seen) summary += " " + key + " x" + std::to_string(count) + ";";
        std::printf("%s\n", summary.c_str());
    }
}

}  // namespace
