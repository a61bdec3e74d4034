// Fault sweeps of memo work: the Nth read, write, seek, length, commit, open
// or close of a memo table's run fails, for N from 1 until the run meets no
// fault.  At every point the run reports a failure (a status below 0 that
// the last-error code holds too), and once the caller clears it and closes
// the table, every counted record's memo reads back as the text put with
// it: a failure loses no memo that a record names, in all three formats.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "include/tabdb.h"
#include "platform/dos_errors.h"
#include "platform/fault.h"
#include "support/library_test.h"

namespace {

using tabdb::plat::Call;

constexpr int kMaxPoints = 400;
constexpr int kExisting = 3;
constexpr int kAppended = 12;

std::string text_of(int i) {
    std::string text = "memo of record " + std::to_string(i) + ":";
    text.append(size_t(i * 173 % 700), char('a' + i % 26));
    return text;
}

struct Format {
    const char *name;
    uint16_t dialect;
};
const Format kFormats[] = {{"Dbase3", 1}, {"Dbase4", 2}, {"FoxPro", 4}};

struct Fault {
    const char *label;
    Call call;
    uint16_t error;
    int short_count;
};
const Fault kFaults[] = {
    {"Read", Call::Read, tabdb::plat::kErrGeneralFailure, -1},
    {"ShortRead", Call::Read, 0, 3},
    {"Write", Call::Write, tabdb::plat::kErrGeneralFailure, -1},
    {"DiskFull", Call::Write, 0, 2},
    {"Seek", Call::Seek, tabdb::plat::kErrGeneralFailure, -1},
    {"Length", Call::Length, tabdb::plat::kErrGeneralFailure, -1},
    {"Commit", Call::Commit, tabdb::plat::kErrGeneralFailure, -1},
    {"Open", Call::Open, tabdb::plat::kErrAccessDenied, -1},
    {"Close", Call::Close, tabdb::plat::kErrInvalidHandle, -1},
};

// The run: open the memo table, read every memo, append records with memos
// (direct or cached), close.  The number of records appended goes to
// *appended; the first failing status is the result.
int16_t run(const std::string &path, uint16_t mode, int *appended) {
    int16_t t = -1;
    const auto step = [](int16_t rc) {
        if (rc < 0 && rc != dgeterr()) ADD_FAILURE() << "status " << rc << " but dgeterr " << dgeterr();
        return rc;
    };
    if (int16_t rc = step(dopen(&t, path.c_str(), mode)); rc < 0) return rc;
    for (int32_t n = 1; n <= kExisting; ++n) {
        if (int16_t rc = step(drget(t, n)); rc < 0) return rc;
        char text[1024];
        uint32_t got = 0;
        if (int16_t rc = step(dmget(t, 1, 0, text, sizeof text, &got)); rc < 0) return rc;
        if (std::string(text, got) != text_of(n)) ADD_FAILURE() << "record " << n << " read back wrong";
    }
    for (int i = kExisting + 1; i <= kExisting + kAppended; ++i) {
        const std::string text = text_of(i);
        if (int16_t rc = step(dfputsno(t, 0, std::to_string(i).c_str())); rc < 0) return rc;
        if (int16_t rc = step(dmput(t, 1, text.data(), uint32_t(text.size()))); rc < 0) return rc;
        int32_t recno = 0;
        if (int16_t rc = step(drput(t, &recno, DRPUT_APPEND)); rc < 0) return rc;
        ++*appended;
    }
    return step(dclose(t));
}

class MemoFaultSweep : public ::testing::TestWithParam<std::tuple<Format, Fault, bool>> {
protected:
    void SetUp() override {
        tabdb::plat::reset_settings();
        ASSERT_EQ(dinit(20, 0), 0);
    }
    void TearDown() override {
        tabdb::plat::fault_clear();
        dseterr(0);
        dexit();
        tabdb::plat::reset_settings();
    }
    // A memo table of kExisting records, each with its memo.
    void make(const std::string &path, uint16_t dialect) {
        FieldSpec fields[2] = {testutil::field_spec("NAME", 'C', 6), testutil::field_spec("NOTES", 'M', 10)};
        ASSERT_EQ(dcreate(path.c_str(), 2, fields, uint16_t(dialect | CREATE_MEMO)), 0);
        int appended = 0;
        int16_t t = -1;
        ASSERT_EQ(dopen(&t, path.c_str(), uint16_t(dialect | OPEN_MEMO)), 0);
        for (int i = 1; i <= kExisting; ++i) {
            const std::string text = text_of(i);
            ASSERT_EQ(dfputsno(t, 0, std::to_string(i).c_str()), 0);
            ASSERT_EQ(dmput(t, 1, text.data(), uint32_t(text.size())), 0);
            int32_t recno = 0;
            ASSERT_EQ(drput(t, &recno, DRPUT_APPEND), 0);
            ++appended;
        }
        ASSERT_EQ(dclose(t), 0);
        ASSERT_EQ(appended, kExisting);
    }
    testutil::TempDir dir;
};

TEST_P(MemoFaultSweep, EveryFailureIsReportedAndNoCountedRecordLosesItsMemo) {
    const auto &[format, fault, direct] = GetParam();
    const uint16_t mode = uint16_t(format.dialect | OPEN_MEMO | (direct ? OPEN_DIRECT : 0));
    const std::string path = dir.file("t.dbf");
    int points = 0;
    int n = 1;
    for (; n <= kMaxPoints; ++n) {
        const std::string at = std::string(fault.label) + " " + std::to_string(n);
        make(path, format.dialect);
        if (HasFatalFailure()) return;
        tabdb::plat::fault_clear();
        tabdb::plat::fault_arm(fault.call, n, fault.error, fault.short_count);
        int appended = 0;
        const int16_t rc = run(path, mode, &appended);
        const bool met = tabdb::plat::call_count(fault.call) >= n;
        tabdb::plat::fault_clear();
        if (!met) {
            EXPECT_EQ(rc, 0) << at << ": no fault met, yet the run failed";
            break;
        }
        // A short transfer that asked for no more went through whole; every
        // other fault met is reported.
        if (fault.short_count < 0) {
            EXPECT_LT(rc, 0) << at << ": the fault met was not reported";
        }
        if (rc < 0) ++points;
        // The caller clears the failure and closes what is open.
        dseterr(0);
        dexit();
        ASSERT_EQ(dinit(20, 0), 0);

        int16_t t = -1;
        const int16_t opened = dopen(&t, path.c_str(), uint16_t(format.dialect | OPEN_MEMO));
        ASSERT_GE(opened, 0) << at << ": the memo table no longer opens";
        for (int32_t r = 1; drget(t, r) >= 0; ++r) {
            char name[7];
            ASSERT_EQ(dfgetsno(t, 0, name), 0) << at;
            const int i = std::atoi(name);
            EXPECT_EQ(i, r) << at;
            std::string text(1024, '\0');
            uint32_t got = 0;
            ASSERT_EQ(dmget(t, 1, 0, text.data(), uint32_t(text.size()), &got), 0)
                << at << ": the memo of counted record " << r << " does not read";
            text.resize(got);
            EXPECT_EQ(text, text_of(i)) << at << ": counted record " << r;
            // The append under way may be counted: a count cut short can
            // hold the new count already (its high bytes unchanged).
            EXPECT_LE(r, kExisting + appended + 1) << at << ": a record counted that was never appended";
        }
        dseterr(0);
        EXPECT_EQ(dclose(t), 0) << at;
        if (HasFailure()) break;
    }
    EXPECT_LE(n, kMaxPoints) << "the sweep never ended";
    EXPECT_GT(points, 0);
}

std::string sweep_name(const ::testing::TestParamInfo<std::tuple<Format, Fault, bool>> &info) {
    return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).label +
           (std::get<2>(info.param) ? "_Direct" : "_Cached");
}

INSTANTIATE_TEST_SUITE_P(Memo, MemoFaultSweep,
                         ::testing::Combine(::testing::ValuesIn(kFormats), ::testing::ValuesIn(kFaults),
                                            ::testing::Bool()),
                         sweep_name);

}  // namespace
