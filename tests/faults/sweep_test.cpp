// Fault sweeps: for one operation and one kind of platform failure, fail the
// Nth use of that call for N = 1, 2, ... until the operation runs through
// without meeting the fault.  At each N:
//   - the operation reports the code the handle layer gives for that failure;
//   - the trace chain starts at the handle-layer site of that call (or, for
//     the untraced short write, above it), carries the same code on every
//     line and ends with the public operation that failed;
//   - after fault_clear and dseterr(0) the table closes and opens again with
//     the status stated for that operation, and every record the caller was
//     told was written is in the file, intact;
//   - for runs of appends, the same holds when the process dies right after
//     the failure without closing anything (a forked child), with status 0
//     or 7, and no record that an earlier write-back made durable is lost.
// The sanitizer build runs the same sweeps for leaks and memory errors.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "faults/sweep.h"
#include "platform/platform.h"
#include "support/testutil.h"

namespace {

using namespace sweep;
using tabdb::plat::call_count;
using tabdb::plat::fault_arm;
using tabdb::plat::fault_clear;

constexpr int kMaxPoints = 5000;  // a sweep that never ends is a failure

// ---- Operations ------------------------------------------------------------------

struct Ctx {
    std::string path;
    int16_t table = -1;
    int existing = 0;             // records in the table before the operation
    int appended = 0;             // appends that reported success
    std::vector<Row> rows;        // what the file must hold once recovered, by record
    std::map<int, Row> maybe;     // records that may hold either version
    std::vector<uint8_t> before;  // the file before the operation
};

struct Result {
    int16_t rc = 0;
    const char *module = "";      // trace module of the public operation that failed
    const char *alt_module = "";  // another module the chain may end with
};

struct Operation {
    const char *name;
    std::function<void(Ctx &)> setup;
    std::function<Result(Ctx &)> run;
    // Statuses that the reopening after recovery may give.
    std::vector<int16_t> reopen_statuses;
    bool crash_variant;  // also sweep with the process dying after the failure
    // Whether a failed append may still have put its record in the file and
    // the count: with direct writes, a failure after the record's own writes
    // (the release of an automatic lock) is reported although the record is
    // stored.
    bool failed_append_may_land = false;
    // The language driver (header byte 29) the file holds once recovered.
    uint8_t langdriver = 0;
};

Result failed(int16_t rc, const char *module) { return Result{rc, module, ""}; }

void open_table(Ctx &c, uint16_t mode) {
    c.table = -1;
    ASSERT_GE(dopen(&c.table, c.path.c_str(), mode), 0);
}

void with_rows(Ctx &c, int count) {
    make_table(c.path, count);
    c.existing = count;
    c.rows.clear();
    for (int i = 1; i <= count; ++i) c.rows.push_back(sample_row(i));
    c.before = testutil::read_file(c.path);
}

// The close that ends an operation; its failure is reported by module dopen.
Result close_table(Ctx &c) {
    int16_t rc = dclose(c.table);
    if (rc < 0) return failed(rc, "dopen");
    c.table = -1;
    return {};
}

Result append_run(Ctx &c, int count, bool close) {
    for (int i = 0; i < count; ++i) {
        const int n = c.existing + c.appended + 1;
        Row row = sample_row(n);
        int16_t rc = put_row(c.table, row);
        if (rc < 0) return failed(rc, "dfput");
        int32_t recno = 0;
        c.maybe[n] = row;  // in flight
        rc = drput(c.table, &recno, DRPUT_APPEND);
        if (rc < 0) return failed(rc, "drput");
        c.maybe.erase(n);
        EXPECT_EQ(recno, n);
        ++c.appended;
        c.rows.push_back(row);
    }
    return close ? close_table(c) : Result{};
}

const std::vector<Operation> &operations() {
    static const std::vector<Operation> ops = {
        {"Create",
         [](Ctx &) {},
         [](Ctx &c) {
             std::vector<FieldSpec> fields = sample_fields();
             int16_t rc = dcreate(c.path.c_str(), kFields, fields.data(), 1);
             // The file's close ends the creation and its status is the
             // result, so a failed close ends the chain at its own line.
             return rc < 0 ? Result{rc, "dcreate", "init"} : Result{};
         },
         {0}, false},
        {"Open",
         [](Ctx &c) { with_rows(c, 20); },
         [](Ctx &c) {
             int16_t rc = dopen(&c.table, c.path.c_str(), 0);
             return rc < 0 ? failed(rc, "dopen") : Result{rc, "", ""};
         },
         {0}, false},
        {"BufferedAppends",
         [](Ctx &c) {
             with_rows(c, 3);
             open_table(c, 0);
         },
         [](Ctx &c) { return append_run(c, 30, true); },
         {0}, true},
        {"DirectAppends",
         [](Ctx &c) {
             with_rows(c, 3);
             open_table(c, OPEN_DIRECT);
         },
         [](Ctx &c) { return append_run(c, 6, true); },
         {0, DW_FILELEN}, true},
        {"AutolockAppends",
         [](Ctx &c) {
             with_rows(c, 3);
             open_table(c, OPEN_AUTOLOCK);
         },
         [](Ctx &c) { return append_run(c, 4, true); },
         {0, DW_FILELEN}, false, true},
        {"Updates",
         [](Ctx &c) {
             with_rows(c, 20);
             open_table(c, 0);
         },
         [](Ctx &c) {
             for (int n : {5, 15, 6, 20}) {
                 int16_t rc = drget(c.table, n);
                 if (rc < 0) return failed(rc, "drget");
                 Row row = updated_row(n);
                 c.maybe[n] = row;  // in flight: either version
                 if ((rc = put_row(c.table, row)) < 0) return failed(rc, "dfput");
                 int32_t recno = n;
                 if ((rc = drput(c.table, &recno, DRPUT_UPDATE)) < 0) return failed(rc, "drput");
                 c.maybe.erase(n);
                 c.rows[size_t(n - 1)] = row;
             }
             return close_table(c);
         },
         {0}, false},
        {"DeleteAndRecall",
         [](Ctx &c) {
             with_rows(c, 20);
             open_table(c, 0);
         },
         [](Ctx &c) {
             struct Mark {
                 int n;
                 bool del;
             };
             for (Mark m : {Mark{3, true}, Mark{12, true}, Mark{3, false}, Mark{19, true}}) {
                 Row row = c.rows[size_t(m.n - 1)];
                 row.deleted = m.del;
                 c.maybe[m.n] = row;
                 int16_t rc = m.del ? drdelete(c.table, m.n) : drrecall(c.table, m.n);
                 if (rc < 0) return failed(rc, "drput");
                 c.maybe.erase(m.n);
                 c.rows[size_t(m.n - 1)] = row;
             }
             return close_table(c);
         },
         {0}, false},
        {"CloseWithLanguageDriver",
         [](Ctx &c) {
             with_rows(c, 3);
             open_table(c, 0);
             ASSERT_EQ(dsetlang(c.table, 0x03), 0);
             ASSERT_GE(append_run(c, 10, false).rc, 0);
         },
         close_table,
         {0}, false, false, 0x03},
        {"CloseWithPendingAppends",
         [](Ctx &c) {
             with_rows(c, 3);
             open_table(c, 0);
             ASSERT_GE(append_run(c, 10, false).rc, 0);
         },
         close_table,
         {0}, false},
    };
    return ops;
}

// ---- Faults ------------------------------------------------------------------------

struct FaultCase {
    Fault fault;
    uint16_t version = 0;  // a system version to set (0: the default)
    // The failing call is the close of the duplicate that a flush on an old
    // system makes: the duplicate stays open (a refused close keeps its
    // handle) and nothing refers to it any more, so it keeps the exclusive
    // share of the file and this process cannot open the table again.
    bool loses_handle = false;
};

const std::vector<FaultCase> &fault_cases() {
    static const std::vector<FaultCase> faults = {
        {{Call::Write, 39, -1, "WriteDiskFull"}},
        {{Call::Write, 5, -1, "WriteAccessDenied"}},
        {{Call::Write, 0, 0, "WriteNothing"}},
        {{Call::Write, 0, 10, "WriteShort"}},
        {{Call::Read, 31, -1, "ReadIoError"}},
        {{Call::Read, 0, 0, "ReadNothing"}},
        {{Call::Seek, 6, -1, "SeekBadHandle"}},
        {{Call::Length, 1, -1, "LengthBadFunction"}},
        {{Call::Commit, 31, -1, "CommitIoError"}},
        {{Call::Open, 32, -1, "OpenSharingViolation"}},
        {{Call::Open, 5, -1, "OpenAccessDenied"}},
        {{Call::Create, 39, -1, "CreateDiskFull"}},
        {{Call::Create, 5, -1, "CreateAccessDenied"}},
        {{Call::Close, 6, -1, "CloseBadHandle"}},
        {{Call::Close, 31, -1, "CloseIoError"}},
        {{Call::Lock, 33, -1, "LockViolation"}},
        {{Call::Lock, 36, -1, "LockTableFull"}},
        {{Call::Duplicate, 4, -1, "DuplicateNoHandle"}, 0x0314},
        {{Call::Close, 31, -1, "CloseOfDuplicate"}, 0x0314, true},
        {{Call::Alloc, 0, -1, "Alloc"}},
    };
    return faults;
}

// ---- Checks -----------------------------------------------------------------------------

std::string where(const Operation &op, const FaultCase &fc, int n) {
    return std::string(op.name) + " with " + fc.fault.label + " at use " + std::to_string(n);
}

// The code and the chain of one failure.
void check_failure(const Result &r, const std::vector<TraceLine> &lines, const Fault &fault, const std::string &at) {
    ASSERT_LT(r.rc, 0) << at << ": the fault was met but the operation reported " << r.rc;
    std::vector<Expected> want = expected_for(fault);
    ASSERT_FALSE(want.empty());
    for (const TraceLine &t : lines)
        EXPECT_EQ(t.code, r.rc) << at << ": every line carries the code; " << describe(lines);
    ASSERT_FALSE(lines.empty()) << at << ": no trace lines for status " << r.rc;
    if (want[0].site == 0) {
        // The untraced short write: the chain starts at the caller.
        EXPECT_EQ(r.rc, want[0].code) << at;
        EXPECT_NE(lines.front().module, want[0].module) << at << ": " << describe(lines);
    } else {
        bool matched = false;
        for (const Expected &e : want)
            if (lines.front().module == e.module && lines.front().site == e.site && e.code == r.rc) matched = true;
        std::string names;
        for (const Expected &e : want) names += std::string(e.module) + " " + std::to_string(e.site) + " " + std::to_string(e.code) + "; ";
        EXPECT_TRUE(matched) << at << ": innermost line should be one of " << names << "got " << describe(lines);
    }
    // A record write adds no line of its own when the lock it takes fails:
    // the lock module's line is then the last.
    const std::string last = lines.back().module;
    const bool ends_right = last == r.module || last == r.alt_module ||
                            (std::string(r.module) == "drput" && last == "dlock");
    EXPECT_TRUE(ends_right) << at << ": the chain should end at the public operation " << r.module << "; "
                            << describe(lines);
}

// The records in the file against what the caller was told.
void check_records(const Ctx &c, const testutil::TableFile &s, uint32_t count, const std::string &at) {
    for (uint32_t n = 1; n <= count; ++n) {
        std::string got = s.record(n);
        auto maybe = c.maybe.find(int(n));
        std::string want = n <= c.rows.size() ? record_bytes(c.rows[n - 1]) : std::string("(not appended)");
        if (maybe != c.maybe.end() && got == record_bytes(maybe->second)) continue;
        EXPECT_EQ(got, want) << at << ": record " << n;
        if (got != want) return;
    }
}

// After clearing: close what is still open, reopen, check status and records.
int16_t recover_and_check(Ctx &c, const Operation &op, const FaultCase &fc, const std::string &at,
                          bool create_op) {
    dseterr(0);
    if (c.table >= 0) {
        EXPECT_EQ(dclose(c.table), 0) << at << ": closing after the fault was cleared";
        dseterr(0);
        c.table = -1;
    }
    int16_t t = -1;
    int16_t rc = dopen(&t, c.path.c_str(), 0);
    if (create_op) {
        // A creation cut short leaves a file that opens empty or is refused
        // with a code; creating again then works.
        if (rc >= 0) {
            EXPECT_EQ(testutil::read_table(c.path).count, 0u) << at;
            EXPECT_EQ(dclose(t), 0) << at;
        }
        dseterr(0);
        std::vector<FieldSpec> fields = sample_fields();
        EXPECT_EQ(dcreate(c.path.c_str(), kFields, fields.data(), 1), 0) << at << ": creating again";
        EXPECT_EQ(dopen(&t, c.path.c_str(), 0), 0) << at;
        EXPECT_EQ(dclose(t), 0) << at;
        dseterr(0);
        return rc;
    }
    if (fc.loses_handle && rc == int16_t(-16384 + tabdb::plat::kErrSharingViolation)) {
        // The lost duplicate keeps the file shut to this process; the
        // records are checked in the file itself.
        dseterr(0);
        testutil::TableFile s = testutil::read_table(c.path);
        EXPECT_EQ(s.count, uint32_t(c.rows.size())) << at;
        check_records(c, s, s.count, at);
        return rc;
    }
    bool allowed = false;
    for (int16_t s : op.reopen_statuses) allowed = allowed || rc == s;
    EXPECT_TRUE(allowed) << at << ": reopening gave " << rc;
    if (rc < 0) {
        dseterr(0);
        return rc;
    }
    EXPECT_EQ(dclose(t), 0) << at;
    dseterr(0);
    testutil::TableFile s = testutil::read_table(c.path);
    const uint32_t told = uint32_t(c.rows.size());
    if (op.failed_append_may_land && s.count == told + 1 && c.maybe.count(int(s.count))) {
        check_records(c, s, s.count, at);
        return rc;
    }
    EXPECT_EQ(s.count, told) << at << ": header count after recovery";
    EXPECT_EQ(s.bytes[29], op.langdriver) << at << ": language driver after recovery";
    check_records(c, s, s.count, at);
    return rc;
}

// ---- The crash variant: the process ends right after the failure --------------------

struct CrashReport {
    int appended;        // appends that reported success
    uint32_t durable;    // the count on disk before the failing call began
    int16_t rc;
};

uint32_t disk_count(const std::string &path) {
    int fd = ::open(path.c_str(), O_RDONLY);
    uint8_t b[4] = {0, 0, 0, 0};
    if (fd >= 0) {
        if (::pread(fd, b, 4, 4) != 4) std::memset(b, 0, 4);
        ::close(fd);
    }
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

void crash_child(const Operation &op, const FaultCase &fc, int n, const std::string &path, int out) {
    Ctx c;
    c.path = path;
    op.setup(c);
    fault_clear();
    fault_arm(fc.fault.call, n, fc.fault.error, fc.fault.short_count);
    CrashReport rep{0, 0, 0};
    for (int i = 0; i < 40; ++i) {
        rep.durable = disk_count(path);
        Row row = sample_row(c.existing + rep.appended + 1);
        int32_t recno = 0;
        int16_t rc = put_row(c.table, row);
        if (rc >= 0) rc = drput(c.table, &recno, DRPUT_APPEND);
        if (rc < 0) {
            rep.rc = rc;
            break;
        }
        ++rep.appended;
    }
    rep.durable = std::min(rep.durable, disk_count(path));
    if (::write(out, &rep, sizeof rep) != ssize_t(sizeof rep)) _exit(3);
    _exit(0);  // no close, no flush: as if the process died here
}

// Returns whether the fault was met.
bool crash_point(const Operation &op, const FaultCase &fc, int n, const std::string &path,
                 std::map<int16_t, int> &statuses) {
    const std::string at = where(op, fc, n) + " (process ended after the failure)";
    std::remove(path.c_str());
    int fds[2];
    if (::pipe(fds) != 0) {
        ADD_FAILURE() << "pipe";
        return false;
    }
    std::fflush(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        crash_child(op, fc, n, path, fds[1]);
    }
    ::close(fds[1]);
    CrashReport rep{};
    bool got = ::read(fds[0], &rep, sizeof rep) == ssize_t(sizeof rep);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(got && WIFEXITED(status) && WEXITSTATUS(status) == 0) << at << ": child failed";
    if (!got) return false;

    int16_t t = -1;
    int16_t rc = dopen(&t, path.c_str(), 0);
    statuses[rc]++;
    EXPECT_TRUE(rc == 0 || rc == DW_FILELEN) << at << ": reopening gave " << rc;
    if (rc < 0) {
        dseterr(0);
        return rep.rc < 0;
    }
    testutil::TableFile s = testutil::read_table(path);
    const int existing = 3;
    EXPECT_LE(s.count, uint32_t(existing + rep.appended)) << at << ": counted records that were never appended";
    EXPECT_GE(s.count, rep.durable) << at << ": records made durable by a write-back were lost";
    Ctx c;
    for (uint32_t i = 1; i <= s.count; ++i) c.rows.push_back(sample_row(int(i)));
    check_records(c, s, s.count, at);
    // The library appends to what is left.
    Row next = sample_row(int(s.count) + 1);
    int32_t recno = 0;
    EXPECT_GE(put_row(t, next), 0) << at;
    EXPECT_EQ(drput(t, &recno, DRPUT_APPEND), 0) << at;
    EXPECT_EQ(recno, int32_t(s.count) + 1) << at;
    EXPECT_EQ(dclose(t), 0) << at;
    dseterr(0);
    // A crash after a write-back whose count was not written leaves records
    // past the count: the file keeps warning 7 until appends cover them.
    int16_t again = dopen(&t, path.c_str(), 0);
    EXPECT_TRUE(again == 0 || (rc == DW_FILELEN && again == DW_FILELEN)) << at << ": after the append, " << again;
    EXPECT_EQ(dclose(t), 0) << at;
    testutil::TableFile after = testutil::read_table(path);
    EXPECT_EQ(after.count, s.count + 1) << at;
    EXPECT_EQ(after.record(after.count), record_bytes(next)) << at;
    dseterr(0);
    return rep.rc < 0;
}

// ---- The sweep -------------------------------------------------------------------------

class FaultSweep : public ::testing::TestWithParam<std::tuple<size_t, size_t>> {
protected:
    void SetUp() override {
        tabdb::plat::reset_settings();
        const FaultCase &fc = fault_cases()[std::get<1>(GetParam())];
        if (fc.version) tabdb::plat::set_version(fc.version);
        ASSERT_EQ(dinit(20, 0), 0);
    }
    void TearDown() override {
        fault_clear();
        dseterr(0);
        dexit();
        tabdb::plat::reset_settings();
    }
    testutil::TempDir dir;
    TraceFile trace;
};

TEST_P(FaultSweep, EveryFailurePointReportsItsCodeAndLosesNothing) {
    const Operation &op = operations()[std::get<0>(GetParam())];
    const FaultCase &fc = fault_cases()[std::get<1>(GetParam())];
    const bool create_op = std::string(op.name) == "Create";
    int points = 0;
    std::map<int16_t, int> reopened;
    int n = 1;
    for (; n <= kMaxPoints; ++n) {
        const std::string at = where(op, fc, n);
        Ctx c;
        c.path = dir.file("t.dbf");
        std::remove(c.path.c_str());
        op.setup(c);
        if (::testing::Test::HasFatalFailure()) return;
        fault_clear();
        fault_arm(fc.fault.call, n, fc.fault.error, fc.fault.short_count);
        trace.start();
        Result r = op.run(c);
        std::vector<TraceLine> lines = trace.stop();
        const bool met = call_count(fc.fault.call) >= n;
        fault_clear();
        if (!met) {
            EXPECT_GE(r.rc, 0) << at << ": no fault was met, yet the operation failed: " << describe(lines);
            recover_and_check(c, op, fc, at + " (no fault)", create_op);
            break;
        }
        if (fc.fault.short_count > 0 && r.rc >= 0) {
            // The armed write asked for no more than the short count: it
            // went through whole, so this use was no failure.
            recover_and_check(c, op, fc, at + " (write not shortened)", create_op);
            continue;
        }
        ++points;
        check_failure(r, lines, fc.fault, at);
        reopened[recover_and_check(c, op, fc, at, create_op)]++;
        if (std::string(op.name) == "Open") {
            // Opening never writes: the file is as it was.
            EXPECT_EQ(testutil::read_file(c.path), c.before) << at;
        }
        if (::testing::Test::HasFailure()) break;  // one broken point is enough to see
    }
    EXPECT_LE(n, kMaxPoints) << "the sweep never ended";

    int crash_points = 0;
    std::map<int16_t, int> after_crash;
    if (op.crash_variant && !::testing::Test::HasFailure()) {
        for (int k = 1; k <= kMaxPoints; ++k) {
            ++crash_points;
            if (!crash_point(op, fc, k, dir.file("c.dbf"), after_crash)) break;
            if (::testing::Test::HasFailure()) break;
        }
    }

    std::string summary = std::string(op.name) + "/" + fc.fault.label + ": " + std::to_string(points) +
                          " failure points; reopened after recovery with";
    for (auto [status, count] : reopened) summary += " status " + std::to_string(status) + " x" + std::to_string(count);
    if (crash_points) {
        summary += "; " + std::to_string(crash_points) + " crash points reopened with";
        for (auto [status, count] : after_crash)
            summary += " status " + std::to_string(status) + " x" + std::to_string(count);
    }
    std::printf("%s\n", summary.c_str());
    RecordProperty("points", points);
}

std::string case_name(const ::testing::TestParamInfo<std::tuple<size_t, size_t>> &info) {
    return std::string(operations()[std::get<0>(info.param)].name) + "_" +
           fault_cases()[std::get<1>(info.param)].fault.label;
}

INSTANTIATE_TEST_SUITE_P(Sweeps, FaultSweep,
                         ::testing::Combine(::testing::Range<size_t>(0, operations().size()),
                                            ::testing::Range<size_t>(0, fault_cases().size())),
                         case_name);

}  // namespace
