// Power-cut sweeps: each operation runs once under the power-cut model's
// recorder, and is then cut at every write and every commit of its table
// (and after every dflush or dclose that returned 0), each point with the
// cuts of sweep_cuts: none of the pending writes, all of them, each alone,
// each torn, a few random ones, and the new table's name lost.  Every
// outcome is opened with the library and checked against the promises of
// promises.h; the figures go to standard output.
//
// The operations use the calls the converter makes: dcreate, dopen, field
// puts by number (dfputno for numbers and logicals, dfputsno for texts and
// dates), drput appends and dclose; and beside them updates in place,
// deletion marks and dflush.
#include <array>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "include/tabdb.h"
#include "platform/fault.h"
#include "powercut/disk.h"
#include "powercut/sweep_fixture.h"
#include "powercut/promises.h"
#include "support/testutil.h"

namespace {

using powercut::Figures;
using powercut::Recorder;
using powercut::Truth;

// A table like the one the converter infers from a five-column input:
// FLD_0 N 6, FLD_1 C 24, FLD_2 N 10.2, FLD_3 D, FLD_4 L.  Records of 50
// bytes: the record cache holds 10, a write-back writes 500 bytes, which
// mostly straddle a sector boundary.
constexpr int16_t kFields = 5;

std::vector<FieldSpec> converter_fields() {
    struct Field {
        const char *name;
        char type;
        int16_t width, decimals;
    };
    const Field columns[kFields] = {{"FLD_0", 'N', 6, 0}, {"FLD_1", 'C', 24, 0}, {"FLD_2", 'N', 10, 2},
                                    {"FLD_3", 'D', 8, 0}, {"FLD_4", 'L', 1, 0}};
    std::vector<FieldSpec> fields(kFields);
    for (int i = 0; i < kFields; ++i) {
        std::snprintf(fields[size_t(i)].name, sizeof fields[size_t(i)].name, "%s", columns[i].name);
        fields[size_t(i)].type = uint16_t(columns[i].type);
        fields[size_t(i)].width = columns[i].width;
        fields[size_t(i)].decimals = columns[i].decimals;
    }
    return fields;
}

// Writes the operation's calls and tells the truth what each wrote.
class Writer {
public:
    Writer(Truth &truth, Recorder *recorder) : truth_(truth), recorder_(recorder) {}

    void create(const std::string &path) {
        std::vector<FieldSpec> fields = converter_fields();
        ASSERT_EQ(dcreate(path.c_str(), kFields, fields.data(), 1), 0);
    }
    void open(const std::string &path, uint16_t mode) {
        ASSERT_EQ(dopen(&table_, path.c_str(), mode), 0);
        RecordInfo info{};
        ASSERT_EQ(drinfo(table_, &info), 0);
        recbuf_ = info.recbuf;
        truth_.reclen = uint16_t(info.reclen);
        truth_.hdrlen = uint16_t(32 + 32 * info.fieldcount + 1);
    }
    // Line i of the input, in its `edition` (0: as loaded, then updates).
    void put_line(int i, int edition) {
        const double number = i, amount = i * 1.25 - edition * 3;
        const char logical = (i + edition) % 2 ? 'T' : 'F';
        char text[32], date[16];
        std::snprintf(text, sizeof text, "line %d, edition %d", i, edition);
        std::snprintf(date, sizeof date, "%02d/%02d/%02d", 1 + (i + edition) % 12, 1 + i % 28, 50 + i % 50);
        ASSERT_GE(dfputno(table_, 0, &number), 0);
        ASSERT_GE(dfputsno(table_, 1, text), 0);
        ASSERT_GE(dfputno(table_, 2, &amount), 0);
        ASSERT_GE(dfputsno(table_, 3, date), 0);
        ASSERT_GE(dfputno(table_, 4, &logical), 0);
    }
    void append(int line) {
        put_line(line, 0);
        const size_t since = now();
        int32_t recno = 0;
        ASSERT_EQ(drput(table_, &recno, DRPUT_APPEND), 0);
        wrote(recno, since);
    }
    void update(int32_t n, int edition) {
        ASSERT_GE(drget(table_, n), 0);
        put_line(n, edition);
        const size_t since = now();
        int32_t recno = n;
        ASSERT_EQ(drput(table_, &recno, DRPUT_UPDATE), 0);
        wrote(n, since);
    }
    void mark(int32_t n, bool deleted) {
        const size_t since = now();
        ASSERT_EQ(deleted ? drdelete(table_, n) : drrecall(table_, n), 0);
        wrote(n, since);
    }
    void flush() {
        ASSERT_EQ(dflush(table_), 0);
        promise();
    }
    void close() {
        ASSERT_EQ(dclose(table_), 0);
        table_ = -1;
        promise();
    }

private:
    // Events recorded so far: a version that a call writes may reach the
    // file from the call's first event on.
    size_t now() const { return recorder_ ? recorder_->events().size() : 0; }
    // After the call: recbuf holds the record it wrote.
    void wrote(int32_t n, size_t since) { truth_.wrote(n, std::string(recbuf_, recbuf_ + truth_.reclen), since); }
    void promise() {
        const int index = truth_.promise();
        if (recorder_) recorder_->mark(index);
    }

    Truth &truth_;
    Recorder *recorder_;
    int16_t table_ = -1;
    unsigned char *recbuf_ = nullptr;
};

constexpr int kLoadLines = 3000;

struct Operation {
    const char *name;
    int existing;  // records of a table made before the recording; -1: the operation creates it
    bool makes_promises_1_2;
    std::function<void(Writer &, const std::string &path)> run;
};

const std::vector<Operation> &operations() {
    static const std::vector<Operation> ops = {
        {"Load", -1, true,
         [](Writer &w, const std::string &path) {
             w.create(path);
             w.open(path, 0);
             for (int i = 1; i <= kLoadLines; ++i) w.append(i);
             w.close();
         }},
        {"AppendWithFlush", 500, true,
         [](Writer &w, const std::string &path) {
             w.open(path, 0);
             for (int i = 501; i <= 700; ++i) w.append(i);
             w.flush();
             for (int i = 701; i <= 900; ++i) w.append(i);
             w.close();
         }},
        {"UpdateInPlace", 500, true,
         [](Writer &w, const std::string &path) {
             w.open(path, 0);
             for (int k = 0; k < 60; ++k) w.update(1 + (k * 37) % 500, k + 1);
             w.close();
         }},
        {"DeleteAndRecall", 500, true,
         [](Writer &w, const std::string &path) {
             w.open(path, 0);
             for (int k = 0; k < 30; ++k) w.mark(1 + (k * 53) % 500, true);
             for (int k = 0; k < 30; k += 3) w.mark(1 + (k * 53) % 500, false);
             w.mark(1 + 53, true);  // already deleted: nothing to write
             w.close();
         }},
        {"CloseWithPendingAppends", 50, true,
         [](Writer &w, const std::string &path) {
             w.open(path, 0);
             for (int i = 51; i <= 57; ++i) w.append(i);
             w.close();
         }},
        {"LoadCommittedAtTheEnd", -1, false,
         [](Writer &w, const std::string &path) {
             w.create(path);
             w.open(path, OPEN_NOCOMMIT);
             for (int i = 1; i <= 300; ++i) w.append(i);
             w.close();
         }},
        {"DirectAppends", 50, false,
         [](Writer &w, const std::string &path) {
             w.open(path, OPEN_DIRECT);
             for (int i = 51; i <= 75; ++i) w.append(i);
             w.close();
         }},
    };
    return ops;
}

class PowerCut : public powercut::SweepTest {};

TEST_P(PowerCut, EveryCutKeepsThePromisesOfTheMode) {
    const Operation &op = operations()[GetParam()];
    const std::string path = dir.file("t.dbf");
    Truth truth;
    if (op.existing >= 0) {
        Writer setup(truth, nullptr);
        setup.create(path);
        setup.open(path, 0);
        for (int i = 1; i <= op.existing; ++i) setup.append(i);
        setup.close();
        truth.existing = op.existing;
        truth.promised.clear();
    }
    ASSERT_FALSE(HasFatalFailure());

    Recorder recorder;
    Writer writer(truth, &recorder);
    op.run(writer, path);
    recorder.stop();
    ASSERT_FALSE(HasFatalFailure());

    // The model saw every write: with all of them landed it is the file.
    powercut::Replay replay(recorder);
    while (replay.step()) {
    }
    const int table = recorder.file_of(path);
    ASSERT_GE(table, 0);
    const powercut::FileState &end = replay.file(table);
    EXPECT_EQ(*powercut::image_after(end, powercut::everything(end)), testutil::read_file(path));

    powercut::SweepPlan plan;
    plan.table = path;
    plan.scratch = dir.file("cut.dbf");
    plan.makes_promises_1_2 = op.makes_promises_1_2;
    plan.seed = uint32_t(20240601 + GetParam());
    const Figures figures = powercut::sweep(recorder, truth, plan);
    std::printf("%s\n", figures.describe(op.name).c_str());
    for (const std::string &v : figures.first) std::printf("  %s\n", v.c_str());

    EXPECT_EQ(figures.foreign_writes, 0);
    EXPECT_GT(figures.points, 0);
    EXPECT_EQ(figures.violations, (std::array<long, 3>{0, 0, 0}));
}

std::string op_name(const ::testing::TestParamInfo<size_t> &info) { return operations()[info.param].name; }

INSTANTIATE_TEST_SUITE_P(Sweeps, PowerCut, ::testing::Range<size_t>(0, operations().size()), op_name);

}  // namespace
