// Power-cut sweeps of a memo table: each operation runs once under the
// recorder, and is then cut at every write and commit of the table and of
// its memo file, each file with the cuts of sweep_cuts, every pair of them.
// The promise: a counted record that holds bytes written for it names a
// memo that reads back, through OPEN_MEMO, as the text written with those
// bytes (the memo reached the disk before any record naming it was
// counted); and after dclose returned 0, every record and its memo are
// there.  The table's own promises are the other sweeps'.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "include/tabdb.h"
#include "platform/fault.h"
#include "powercut/disk.h"
#include "powercut/sweep_fixture.h"
#include "support/testutil.h"

namespace {

using powercut::Cut;
using powercut::FileState;
using powercut::Recorder;

// One version of a record: its bytes and the memo text they name.
struct Version {
    // A copy of the whole record buffer as it stood once drput had returned, so it includes the
    // memo field as well as the name.
    std::string bytes;
    std::string text;
};

// What the operations wrote, shared by the setup writer and the recorded one. The replay starts
// only after the operation has finished, so every version is known at every cut, and a record may
// match any version ever written for it.
struct MemoTruth {
    std::vector<std::vector<Version>> versions;  // by record number - 1
    // Stays -1 until close_promised sets it; check_cut reads it only once the mark has been
    // replayed.
    int promised = -1;                           // records a returned dclose made durable
    std::vector<size_t> promised_latest;         // their versions then
};

// The memo text of line i in its edition: lengths from none to several
// blocks, so that memos end inside blocks and on their edges.
std::string text_of(int i, int edition) {
    const size_t length = size_t((i * 97 + edition * 389) % 1300);
    if (i % 7 == 0 && edition == 0) return "";
    std::string text = "line " + std::to_string(i) + " edition " + std::to_string(edition) + ":";
    while (text.size() < length) text.push_back(char('a' + (text.size() * 7 + size_t(i)) % 26));
    return text;
}

// Makes the library calls and notes in the truth what each one wrote. The order is create, open,
// then appends and updates, then a close. A failed ASSERT leaves only the helper it stands in and
// the caller runs on, so the test has to look at HasFatalFailure afterwards.
class MemoWriter {
public:
    MemoWriter(MemoTruth &truth, uint16_t dialect) : truth_(truth), dialect_(dialect) {}

    void create(const std::string &path) {
        FieldSpec fields[2] = {};
        std::snprintf(fields[0].name, sizeof fields[0].name, "NAME");
        fields[0].type = 'C';
        fields[0].width = 10;
        std::snprintf(fields[1].name, sizeof fields[1].name, "NOTES");
        fields[1].type = 'M';
        fields[1].width = 10;
        ASSERT_EQ(dcreate(path.c_str(), 2, fields, uint16_t(dialect_ | CREATE_MEMO)), 0);
    }
    void open(const std::string &path, uint16_t mode) {
        ASSERT_EQ(dopen(&table_, path.c_str(), uint16_t(dialect_ | OPEN_MEMO | mode)), 0);
        RecordInfo info{};
        ASSERT_EQ(drinfo(table_, &info), 0);
        // wrote() copies from this pointer after each drput, so it has to be fetched again with
        // every open.
        recbuf_ = info.recbuf;
        reclen_ = size_t(info.reclen);
    }
    void append(int i) {
        put(i, 0);
        int32_t recno = 0;
        ASSERT_EQ(drput(table_, &recno, DRPUT_APPEND), 0);
        wrote(recno, text_of(i, 0));
    }
    // Record n must have been appended as line n, because the number serves both as record number
    // and as the line that text_of builds from.
    void update(int32_t n, int edition) {
        ASSERT_GE(drget(table_, n), 0);
        put(n, edition);
        int32_t recno = n;
        ASSERT_EQ(drput(table_, &recno, DRPUT_UPDATE), 0);
        // text_of depends on nothing but its arguments, so this second call yields the very text
        // that put() stored.
        wrote(n, text_of(n, edition));
    }
    void close() {
        ASSERT_EQ(dclose(table_), 0);
        table_ = -1;
    }
    // The order matters: the close must have returned before the latest versions are noted, and
    // the mark comes last, so that the replay demands the promise only from that point on. Taking
    // size() - 1 needs at least one version of every record, which appending in sequence from 1
    // provides.
    void close_promised(Recorder &recorder) {
        close();
        truth_.promised = int(truth_.versions.size());
        truth_.promised_latest.clear();
        for (const auto &v : truth_.versions) truth_.promised_latest.push_back(v.size() - 1);
        recorder.mark(0);
    }

private:
    // Fills the record buffer and stores the memo; nothing is noted in the truth until the
    // caller's drput has succeeded.
    void put(int i, int edition) {
        ASSERT_EQ(dfputsno(table_, 0, ("R" + std::to_string(i)).c_str()), 0);
        const std::string text = text_of(i, edition);
        ASSERT_EQ(dmput(table_, 1, text.data(), uint32_t(text.size())), 0);
    }
    void wrote(int32_t n, const std::string &text) {
        // Grows the list only when n is new; an update adds a further version to the existing
        // entry, so the newest is at the back.
        if (truth_.versions.size() < size_t(n)) truth_.versions.resize(size_t(n));
        truth_.versions[size_t(n - 1)].push_back({std::string(recbuf_, recbuf_ + reclen_), text});
    }

    MemoTruth &truth_;
    uint16_t dialect_;
    int16_t table_ = -1;
    unsigned char *recbuf_ = nullptr;
    size_t reclen_ = 0;
};

struct MemoOperation {
    const char *name;
    uint16_t dialect;
    int existing;  // records made before the recording; -1: the operation creates the table
    std::function<void(MemoWriter &, Recorder &, const std::string &)> run;
};

const std::vector<MemoOperation> &memo_operations() {
    // A local static is built on first use, so the suite's instantiation can ask for the size
    // whatever the order of static initialization.
    static const std::vector<MemoOperation> ops = {
        {"Dbase3Load", 1, -1,
         [](MemoWriter &w, Recorder &r, const std::string &path) {
             w.create(path);
             w.open(path, 0);
             for (int i = 1; i <= 60; ++i) w.append(i);
             w.close_promised(r);
         }},
        {"FoxProLoad", 4, -1,
         [](MemoWriter &w, Recorder &r, const std::string &path) {
             w.create(path);
             w.open(path, 0);
             for (int i = 1; i <= 60; ++i) w.append(i);
             w.close_promised(r);
         }},
        {"Dbase4UpdatesWithNewMemos", 2, 30,
         [](MemoWriter &w, Recorder &r, const std::string &path) {
             w.open(path, 0);
             // 7 and 30 share no factor, so the 20 updates hit 20 different records: 1, 8, 15, 22,
             // 29, 6 and so on. The editions run from 1 to 20, so each new memo has text; the ten
             // other records keep edition 0 as their last version.
             for (int k = 0; k < 20; ++k) w.update(1 + (k * 7) % 30, k + 1);
             w.close_promised(r);
         }},
        {"Dbase3DirectAppends", 1, 10,
         [](MemoWriter &w, Recorder &r, const std::string &path) {
             w.open(path, OPEN_DIRECT);
             for (int i = 11; i <= 30; ++i) w.append(i);
             w.close_promised(r);
         }},
    };
    return ops;
}

struct MemoFigures {
    long points = 0, cuts = 0, checked_records = 0, violations = 0;
    std::vector<std::string> first;
    // Counts every violation but keeps the text of the first five only.
    void broken(const std::string &what) {
        ++violations;
        if (first.size() < 5) first.push_back(what);
    }
};

// Checks one pair of images written to the scratch table and memo file.
void check_cut(const std::string &table, uint16_t dialect, const MemoTruth &truth, bool promised,
               MemoFigures &f, const std::string &at) {
    int16_t t = -1;
    // Opened without OPEN_MEMO, so that the records can be read whatever state the cut left the
    // memo file in.
    if (dopen(&t, table.c_str(), dialect) < 0) {  // the table's own sweeps judge it
        dseterr(0);
        if (promised) f.broken(at + ": the table does not open after dclose returned");
        return;
    }
    RecordInfo info{};
    drinfo(t, &info);
    std::vector<std::string> stored;
    // Reads up to the first record number that fails, which is taken as the end of the counted
    // records. Each drget refills the same buffer, hence the copy; the error that ends the loop is
    // cleared below.
    for (int32_t n = 1; drget(t, n) >= 0; ++n)
        stored.emplace_back(reinterpret_cast<const char *>(info.recbuf), size_t(info.reclen));
    dseterr(0);
    dclose(t);
    dseterr(0);

    // The version of each counted record whose bytes were written for it.
    std::vector<const Version *> written(stored.size(), nullptr);
    bool any = false;
    for (size_t n = 0; n < stored.size() && n < truth.versions.size(); ++n)
        for (const Version &v : truth.versions[n])
            if (v.bytes == stored[n]) {
                // There is no break, so of versions with equal bytes the last one wins; the
                // promise check below compares pointers and relies on that. A record that matches
                // no version stays null and its memo is not read.
                written[n] = &v;
                any = any || !v.text.empty();
            }
    if (promised) {
        if (stored.size() < size_t(truth.promised)) f.broken(at + ": records promised are not counted");
        for (int n = 0; n < truth.promised && size_t(n) < stored.size(); ++n)
            if (written[size_t(n)] != &truth.versions[size_t(n)][truth.promised_latest[size_t(n)]])
                f.broken(at + ": promised record " + std::to_string(n + 1) + " is not its last version");
    }
    // With only empty memos, or no known record at all, the memo file may be absent or unreadable
    // without breaking the promise.
    if (!any) return;

    if (dopen(&t, table.c_str(), uint16_t(dialect | OPEN_MEMO)) < 0) {
        f.broken(at + ": counted records name memos, the memo file does not open (" +
                 std::to_string(dgeterr()) + ")");
        dseterr(0);
        return;
    }
    for (size_t n = 0; n < stored.size(); ++n) {
        if (!written[n]) continue;
        ++f.checked_records;
        // One byte more than expected, so that a memo read back too long shows as a difference:
        // for a 97-byte text, 98 bytes returned fail the comparison. It also keeps the buffer from
        // being empty for an empty memo.
        std::string text(written[n]->text.size() + 1, '\0');
        uint32_t got = 0;
        if (drget(t, int32_t(n + 1)) < 0 || dmget(t, 1, 0, text.data(), uint32_t(text.size()), &got) < 0) {
            f.broken(at + ": the memo of counted record " + std::to_string(n + 1) + " does not read (" +
                     std::to_string(dgeterr()) + ")");
            dseterr(0);
            // The first bad memo ends the check, so one pair of cuts adds at most one violation
            // from this loop.
            break;
        }
        text.resize(got);
        if (text != written[n]->text) {
            f.broken(at + ": the memo of counted record " + std::to_string(n + 1) + " is not its text");
            break;
        }
    }
    dclose(t);
    dseterr(0);
}

class MemoPowerCut : public powercut::SweepTest {};

TEST_P(MemoPowerCut, ACountedRecordsMemoIsAlwaysOnTheDisk) {
    const MemoOperation &op = memo_operations()[GetParam()];
    const std::string memo_ext = op.dialect == 4 ? ".fpt" : ".dbt";
    const std::string path = dir.file("t.dbf"), memo = dir.file("t" + memo_ext);
    MemoTruth truth;
    {
        // Shares the truth with the recorded writer, so records made here count as version 0 and
        // updates add to them. It ends with close(), not close_promised(), as nothing is being
        // recorded yet.
        MemoWriter setup(truth, op.dialect);
        if (op.existing >= 0) {
            setup.create(path);
            setup.open(path, 0);
            for (int i = 1; i <= op.existing; ++i) setup.append(i);
            setup.close();
        }
    }
    ASSERT_FALSE(HasFatalFailure());
    // A memo file made before the recording is on the disk as it stands
    // until the recording meets it.
    const std::optional<std::vector<uint8_t>> memo_before =
        op.existing >= 0 ? std::optional(testutil::read_file(memo)) : std::nullopt;

    Recorder recorder;
    MemoWriter writer(truth, op.dialect);
    op.run(writer, recorder, path);
    recorder.stop();
    ASSERT_FALSE(HasFatalFailure());

    const int table_file = recorder.file_of(path), memo_file = recorder.file_of(memo);
    ASSERT_GE(table_file, 0);
    ASSERT_GE(memo_file, 0);
    std::filesystem::create_directory(dir.file("cut"));
    // The pair keeps the base name t and its extensions in a directory of its own, so that the
    // scratch table has its memo file beside it.
    const std::string scratch = dir.file("cut/t.dbf"), scratch_memo = dir.file("cut/t" + memo_ext);

    MemoFigures figures;
    // A fixed seed for each operation, 4242 for the first and 4243 for the second, so that a
    // failure comes back with the same random cuts.
    std::mt19937 rng(uint32_t(4242 + GetParam()));
    powercut::Replay replay(recorder);
    bool promised = false;
    while (replay.step()) {
        const powercut::Event &e = replay.event();
        if (e.kind == powercut::Event::Kind::Mark) promised = true;
        // Events of other files change neither image, so a cut there would repeat the one before.
        // A mark changes none either, but is cut again because the promise now holds.
        if (e.kind != powercut::Event::Kind::Mark && e.file != table_file && e.file != memo_file) continue;
        const FileState &tf = replay.file(table_file);
        const FileState &mf = replay.file(memo_file);
        if (!tf.exists) continue;
        ++figures.points;
        const std::vector<Cut> table_cuts = powercut::sweep_cuts(tf, rng, 1);
        // A memo file the recording has not met yet gets a single placeholder cut, so that the
        // inner loop runs once, with memo_before as the image or with no memo file.
        const std::vector<Cut> memo_cuts =
            mf.exists ? powercut::sweep_cuts(mf, rng, 1) : std::vector<Cut>{Cut{Cut::Kind::Vanished, {}, {}}};
        for (const Cut &tc : table_cuts) {
            const auto table_image = powercut::image_after(tf, tc);
            if (!table_image) continue;
            testutil::write_file(scratch, *table_image);
            for (const Cut &mc : memo_cuts) {
                ++figures.cuts;
                const auto memo_image = mf.exists ? powercut::image_after(mf, mc) : memo_before;
                // Without this, a cut that leaves no memo file would be checked against the one
                // written for the previous pair.
                std::remove(scratch_memo.c_str());
                if (memo_image) testutil::write_file(scratch_memo, *memo_image);
                check_cut(scratch, op.dialect, truth, promised, figures,
                          "event " + std::to_string(replay.position()) + ", table cut " + kind_name(tc.kind) +
                              ", memo cut " + kind_name(mc.kind));
            }
        }
    }
    std::printf("%s: %ld points, %ld cut pairs, %ld counted records' memos read, %ld violations\n", op.name,
                figures.points, figures.cuts, figures.checked_records, figures.violations);
    for (const std::string &v : figures.first) std::printf("  %s\n", v.c_str());
    // Guards against a sweep that passes because it compared nothing; the next check does the same
    // for the mark.
    EXPECT_GT(figures.checked_records, 0);
    EXPECT_TRUE(promised);
    EXPECT_EQ(figures.violations, 0);
}

// The name becomes part of the test's name, so operation names must be unique and hold only
// letters, digits and underscores.
std::string memo_op_name(const ::testing::TestParamInfo<size_t> &info) {
    return memo_operations()[info.param].name;
}

INSTANTIATE_TEST_SUITE_P(MemoSweeps, MemoPowerCut, ::testing::Range<size_t>(0, memo_operations().size()),
                         memo_op_name);

}  // namespace
