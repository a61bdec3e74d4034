// Every failure of a run, each from a real cause: its message, its exit
// status and what it leaves on disk.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "alloc.h"
#include "app_helpers.h"
#include "platform/fault.h"
#include "platform/platform.h"
#include "support/testutil.h"

namespace {

using apptest::field;
using apptest::kBanner;
using apptest::run_in_process;
using apptest::run_tabload;
using apptest::show;
using apptest::table_bytes;
using apptest::without_date;
using tabdb::plat::Call;


// Each test puts a CSV, and where needed a table, in a temporary directory, runs tabload there and
// compares standard output, standard error, the exit status and the table's bytes. Causes that
// files alone can bring about go through run_tabload. A failed allocation or write goes through
// run_in_process, whose callback arms the fault. app_alloc_fail_at counts the converter's own
// allocations and fault_arm the table library's platform calls, so the two counts are independent.
class FailureTest : public ::testing::Test {
protected:
    // Writes to the one name that run() passes to -i, so a test calls this before run(). A second
    // call replaces the first text.
    void input(const std::string &text) { testutil::write_file(dir.file("in.csv"), text); }
    // The default -s leaves only the failure line on standard output. run({}) drops it, and then
    // the banner, the field listing and the "Record n" lines are expected too. Names are relative
    // to the temporary directory, which is why the messages hold bare file names.
    apptest::Run run(std::vector<std::string> options = {"-s"}, const std::string &output = "t.dbf") {
        options.insert(options.end(), {"-i", "in.csv", "-o", output});
        return run_tabload(options, dir.path());
    }
    // Reads t.dbf whatever output name run() was given, so it suits only tests that keep the
    // default.
    std::vector<uint8_t> table() { return testutil::read_file(dir.file("t.dbf")); }

    testutil::TempDir dir;
};

TEST_F(FailureTest, InputThatCannotBeOpenedIsStatus3) {
    const auto r = run_tabload({"-i", "absent.csv", "-o", "t.dbf"}, dir.path());
    // No "scanning input file" line follows the banner: the open fails before the scan is
    // announced. The next test, where the open succeeds, does expect that line.
    EXPECT_EQ(r.out, std::string(kBanner) + "can't read input file: absent.csv\n");
    EXPECT_EQ(r.err, "tabload: cannot read absent.csv: No such file or directory\n");
    EXPECT_EQ(r.status, 3);
    EXPECT_FALSE(testutil::file_exists(dir.file("t.dbf")));
}

TEST_F(FailureTest, ReadErrorDuringTheScanIsStatus3) {
    // A directory opens for reading, but reading it fails.
    const auto r = run_tabload({"-i", ".", "-o", "t.dbf"}, dir.path());
    // The run stops before "Maximum field count", since the count is known only once the input has
    // been read.
    EXPECT_EQ(r.out, std::string(kBanner) + "scanning input file\ncan't read input file: .\n");
    EXPECT_EQ(r.err, "tabload: cannot read .: Is a directory\n");
    EXPECT_EQ(r.status, 3);
    EXPECT_FALSE(testutil::file_exists(dir.file("t.dbf")));
}

TEST_F(FailureTest, ReadErrorDuringTheLoadIsStatus3) {
    apptest::make_table(dir.file("t.dbf"), {field("A", 'C', 5)});
    const auto before = table();
    const auto r = run_tabload({"-s", "-i", ".", "-o", "t.dbf"}, dir.path());
    EXPECT_EQ(r.out, "can't read input file: .\n");
    EXPECT_EQ(r.err, "tabload: cannot read line 1 of .: Is a directory\n");
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(table(), before);
}

TEST_F(FailureTest, LibraryThatCannotStartIsStatus4) {
    input("a\n");
    // The first platform allocation belongs to the library's start, so status 4 comes before the
    // input is looked at. Failing the second one instead gives status 7, as
    // TableOpenWithoutMemoryIsStatus7 shows.
    const auto r = run_in_process({"-i", "in.csv", "-o", "t.dbf"}, dir.path(),
                                  [] { tabdb::plat::fault_arm(Call::Alloc, 1, tabdb::plat::kErrNoMemory); });
    EXPECT_EQ(r.out, std::string(kBanner) + "Failed to initialize the database manager\n");
    EXPECT_EQ(r.err, "tabload: the table library did not start: error -3: a memory allocation failed\n");
    EXPECT_EQ(r.status, 4);
    EXPECT_FALSE(testutil::file_exists(dir.file("t.dbf")));
}

TEST_F(FailureTest, ScanWithoutMemoryIsStatus5) {
    input("a,b\n");
    // The scan's working state, then the field list (the first allocation
    // is the reader's buffer).
    for (int nth : {2, 3}) {
        SCOPED_TRACE(nth);
        // Without -s the reason for the failure is part of standard output. The field count of
        // "a,b" is printed even so, which fixes the order: both allocations are asked for after
        // the lines have been counted.
        auto r = run_in_process({"-i", "in.csv", "-o", "t.dbf"}, dir.path(),
                                [nth] { tabload::app_alloc_fail_at(nth); });
        EXPECT_EQ(r.out, std::string(kBanner) +
                             "scanning input file\nMaximum field count is 2\n"
                             "Error allocating memory for scan\nFailed while scanning input file\n");
        EXPECT_EQ(r.status, 5);
        // The same allocation fails again under -s. Standard output shrinks to its last line and
        // the cause moves to standard error, so a quiet run still tells why it stopped.
        r = run_in_process({"-s", "-i", "in.csv", "-o", "t.dbf"}, dir.path(),
                           [nth] { tabload::app_alloc_fail_at(nth); });
        EXPECT_EQ(r.out, "Failed while scanning input file\n");
        EXPECT_EQ(r.err, "tabload: cannot scan in.csv: Cannot allocate memory\n");
        EXPECT_EQ(r.status, 5);
        EXPECT_FALSE(testutil::file_exists(dir.file("t.dbf")));
    }
}

TEST_F(FailureTest, MemoFieldReachedIsStatus5AndKeepsTheRecordsBefore) {
    apptest::make_table(dir.file("t.dbf"), {field("NAME", 'C', 5), field("NOTE", 'M', 10)});
    // A memo field stops the run only when a line reaches it.
    input("one\ntwo\nthree,12\nfour\n");
    const auto r = run({});
    EXPECT_EQ(r.out, std::string(kBanner) + "Record 1\nRecord 2\nRecord 3\nMemo field discovered; fatal error!\n");
    EXPECT_EQ(r.err, "tabload: line 3, field NOTE (type M, width 10): memo fields are loaded only under -m\n");
    EXPECT_EQ(r.status, 5);
    EXPECT_EQ(show(without_date(table())),
              show(table_bytes({field("NAME", 'C', 5), field("NOTE", 'M', 10)},
                               {" one            ", " two            "}, 0x83)));
}

TEST_F(FailureTest, LoadWithoutMemoryIsStatus5) {
    // An existing table keeps the scan's allocations out of the count, so the second one is the
    // loader's.
    apptest::make_table(dir.file("t.dbf"), {field("A", 'C', 3)});
    const auto before = table();
    input("ab\n");
    // The table's field list, then the loader's plan of its puts.
    const auto r = run_in_process({"-i", "in.csv", "-o", "t.dbf"}, dir.path(), [] { tabload::app_alloc_fail_at(2); });
    EXPECT_EQ(r.out, std::string(kBanner) + "Error allocating memory for load\n");
    EXPECT_EQ(r.err, "tabload: cannot load in.csv: Cannot allocate memory\n");
    EXPECT_EQ(r.status, 5);
    // The plan is made before the first record is appended, so the table must match byte for byte.
    EXPECT_EQ(table(), before);
}

// Each allocation of the converter is failed in turn, until the run gets all
// it asks for: every failure says memory ran out (or, for the opened
// table's field list, that the table could not be opened), never that the
// input cannot be read.
TEST_F(FailureTest, EveryAllocationThatFailsEndsWithAMessageOfMemory) {
    const std::vector<FieldSpec> fields = {field("A", 'C', 10), field("B", 'N', 5, 1)};
    // Standard output under -s is a single line, so it serves as the key that tells which stage
    // failed, and the value is the exit status that must go with it.
    const std::map<std::string, int> kEnds = {
        {"Failed while scanning input file\n", 5},
        {"Error allocating memory for load\n", 5},
        {"Failed to open file t.dbf\n", 7},
    };
    const struct {
        const char *what;
        bool append;
        std::string input;
        // Creating meets all three ends, because the new table's field list is read as well.
        // Appending skips the scan and meets two. A sweep that meets fewer has lost a stage
        // without any single run looking wrong.
        size_t ends_seen;  // how many of kEnds the sweep meets
    } cases[] = {
        {"create, with doubled quotes for the scan to copy", false, "\"say \"\"hi\"\"\",1.5\nab,2\n", 3},
        {"append, with a line longer than the buffers first hold", true, "ab,1\n" + std::string(70000, 'x') + ",2\n", 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::set<std::string> seen;
        int status = -1;
        // The sweep needs no knowledge of how many allocations a run makes: once nth is past the
        // last one, nothing fails and status 0 ends the loop. The starting -1 only lets the first
        // pass in.
        for (int nth = 1; status != 0; ++nth) {
            // Bounds the sweep, which would otherwise run for ever if some other failure kept the
            // status from reaching 0.
            ASSERT_LT(nth, 100) << "the run never got all its memory";
            // A run that failed late may have left a table behind. Kept, it would turn the next
            // create into an append and skip the scan being tested.
            std::remove(dir.file("t.dbf").c_str());
            if (c.append) apptest::make_table(dir.file("t.dbf"), fields);
            input(c.input);
            const auto r = run_in_process({"-s", "-i", "in.csv", "-o", "t.dbf"}, dir.path(),
                                          [nth] { tabload::app_alloc_fail_at(nth); });
            status = r.status;
            if (status == 0) break;
            const auto end = kEnds.find(r.out);
            ASSERT_NE(end, kEnds.end()) << "allocation " << nth << " failed: " << r.out;
            EXPECT_EQ(r.status, end->second) << r.out;
            // One line on standard error says memory ran out.
            EXPECT_EQ(r.err.rfind("tabload: ", 0), 0u) << r.err;
            // The first newline must also be the last character, so there is exactly one line.
            EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
            EXPECT_NE(r.err.find(": Cannot allocate memory\n"), std::string::npos) << r.err;
            seen.insert(r.out);
        }
        EXPECT_EQ(seen.size(), c.ends_seen);
        // Reads the table of the run that succeeded. Both inputs have two lines, so two records
        // also show that nothing was left over from the failed runs.
        EXPECT_EQ(testutil::records_of(table()).size(), 2u);
    }
}

// Standard error says which limit of the dialect the scanned fields passed,
// or why the file cannot be made, with the library's code and text.
TEST_F(FailureTest, CreationRefusedIsStatus6) {
    // The ending that a refusal by the library adds to its reason. The empty-input case goes
    // without it, because there the converter itself has nothing to create.
    const auto code = [](int16_t c) { return "; error " + std::to_string(c) + ": " + dstrerror(c); };
    // Every value is followed by a comma, so the line ends in one more field, empty unless text is
    // appended. A field's width is its longest value plus one, and a record adds a deletion flag.
    // fields(17, 253) with 92 z's gives 17 * 254 + 93 + 1 = 4412. fields(5, 2000) gives 5 * 2001 +
    // 1 for the empty field + 1 = 10007.
    const auto fields = [](int count, size_t length) {
        std::string line;
        for (int i = 0; i < count; ++i) line += std::string(length, char('a' + i % 26)) + ",";
        return line;
    };
    const struct {
        const char *what;
        std::string input;
        std::string output;
        std::vector<std::string> options;
        std::string reason;  // after "tabload: cannot create <output>: "
    } cases[] = {
        {"missing directory", "a,b\n", "no/such/dir/t.dbf", {"-s"}, "No such file or directory" + code(DE_NOPATH)},
        {"a file where a directory should be", "a,b\n", "in.csv/t.dbf", {"-s"}, "Not a directory" + code(DE_NOPATH)},
        {"empty input", "", "t.dbf", {"-s"}, "the input has no lines to make fields of"},
        {"more than 128 fields", std::string(128, ',') + "\n", "t.dbf", {"-s"},
         "129 fields; a dialect-1 table holds at most 128" + code(DE_FIELDNO)},
        {"a value longer than a character field", "a,b,c," + std::string(384, 'x') + "\n", "t.dbf", {"-s"},
         "field FLD_3 needs width 385; a character field holds at most 254 in dialect 1" + code(DE_WIDTH)},
        {"a value longer than a character field of dialect 6", std::string(2049, 'x') + "\n", "t.dbf", {"-s", "-D6"},
         "field FLD_0 needs width 2050; a character field holds at most 2048 in dialect 6" + code(DE_WIDTH)},
        {"a record longer than 4000", fields(17, 253) + std::string(92, 'z') + "\n", "t.dbf", {"-s"},
         "a record of 4412 bytes; at most 4000" + code(DE_RECLEN)},
        {"a record longer than 8192 in dialect 6", fields(5, 2000) + "\n", "t.dbf", {"-s", "-D6"},
         "a record of 10007 bytes; at most 8192" + code(DE_RECLEN)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Written before the run in every case, and one case depends on it: in.csv/t.dbf fails
        // with "Not a directory" because in.csv is a regular file.
        input(c.input);
        const auto r = run(c.options, c.output);
        EXPECT_EQ(r.out, "Failed to create file " + c.output + "\n");
        EXPECT_EQ(r.err, "tabload: cannot create " + c.output + ": " + c.reason + "\n");
        EXPECT_EQ(r.status, 6);
        EXPECT_FALSE(testutil::file_exists(dir.file("t.dbf")));
    }
}

TEST_F(FailureTest, ListingIsPrintedBeforeCreationFails) {
    input("abc,12\n");
    const auto r = run({}, "no/dir/t.dbf");
    // The widths are one more than the longest value: "abc" gives 4 and "12" gives 3. The listing
    // comes out whole, since the fields are settled before the file is made.
    EXPECT_EQ(r.out, std::string(kBanner) +
                         "scanning input file\nMaximum field count is 2\n"
                         "Name FLD_0 type C length   4 decimal  0\n"
                         "Name FLD_1 type N length   3 decimal  0\n"
                         "Failed to create file no/dir/t.dbf\n");
    EXPECT_EQ(r.status, 6);
}

// A refused value ends the run at its line; standard error says which line,
// field and value, what the field wants and the library's code and text.
TEST_F(FailureTest, RefusedRecordIsStatus6WithTheAppendsStatus) {
    // QTY keeps one decimal, so its 4 bytes hold at most two digits before the point: 100 would
    // need "100.0", which is 5.
    const std::vector<FieldSpec> fields = {field("OK", 'L', 1), field("WHEN", 'D', 8), field("QTY", 'N', 4, 1)};
    const std::string logical = "field OK (type L, width 1)";
    const std::string date = "field WHEN (type D, width 8)";
    const std::string number = "field QTY (type N, width 4, decimals 1)";
    const std::string not_a_date = "not a date (MM/DD/YY, M/D/YYYY, YYYY-MM-DD or YYYYMMDD); error -15: " +
                                   std::string(dstrerror(DE_BADDATE));
    const std::string bad_value = "error -33: " + std::string(dstrerror(DE_VALUE));
    const struct {
        const char *what;
        std::string bad_line;
        // The library's code for the refused value. It ends the line on standard output, while the
        // reason on standard error carries the same code with its text.
        int16_t status;
        std::string reason;  // after "tabload: line 3, "
    } cases[] = {
        {"logical letter it does not know", "x,1/2/93,1", DE_VALUE,
         logical + ", value \"x\": not a logical value (T, F, Y or N, in either case); " + bad_value},
        {"date that does not exist", "T,13/01/94,1", DE_BADDATE, date + ", value \"13/01/94\": " + not_a_date},
        {"date of another form", "T,1994/01/13,1", DE_BADDATE, date + ", value \"1994/01/13\": " + not_a_date},
        {"year-month-day date that does not exist", "T,1994-02-29,1", DE_BADDATE,
         date + ", value \"1994-02-29\": " + not_a_date},
        {"number too large for the field", "T,1/2/93,100", DE_VALUE,
         number + ", value \"100\": too large for the field; " + bad_value},
        {"text in a number field", "T,1/2/93,N/A", DE_VALUE, number + ", value \"N/A\": not a number; " + bad_value},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::remove(dir.file("t.dbf").c_str());
        apptest::make_table(dir.file("t.dbf"), fields);
        input("T,12/25/93,2.5\nn,,\n" + c.bad_line + "\nY,1/1/95,3\n");
        const auto r = run({});
        EXPECT_EQ(r.out, std::string(kBanner) + "Record 1\nRecord 2\nRecord 3\nFailed insert char field " +
                             std::to_string(c.status) + "\n");
        EXPECT_EQ(r.err, "tabload: line 3, " + c.reason + "\n");
        EXPECT_EQ(r.status, 6);
        // The two records before the refused line are in the file, counted,
        // and followed by the end-of-file mark.
        EXPECT_EQ(show(without_date(table())), show(table_bytes(fields, {" T19931225 2.5", " F         0.0"})));
    }
}

TEST_F(FailureTest, RefusedRecordAfterManyAppendsKeepsThemAll) {
    // More records than one cache write-back holds.
    const std::vector<FieldSpec> fields = {field("N", 'N', 5)};
    apptest::make_table(dir.file("t.dbf"), fields);
    std::string text;
    std::vector<std::string> records;
    for (int i = 1; i <= 100; ++i) {
        text += std::to_string(i * 7) + "\n";
        std::string rec = std::to_string(i * 7);
        // Numbers are stored right-justified after the blank deletion flag: i = 2 gives 14, so the
        // record is the flag, three spaces and "14".
        records.push_back(" " + std::string(5 - rec.size(), ' ') + rec);
    }
    input(text + "123456\n1\n");
    const auto r = run();
    EXPECT_EQ(r.out, "Failed insert char field -33\n");
    EXPECT_EQ(r.err, "tabload: line 101, field N (type N, width 5, decimals 0), value \"123456\": too large for the "
                     "field; error -33: " + std::string(dstrerror(DE_VALUE)) + "\n");
    EXPECT_EQ(r.status, 6);
    EXPECT_EQ(show(without_date(table())), show(table_bytes(fields, records)));
}

TEST_F(FailureTest, FailedFinalCloseIsStatus6) {
    const std::vector<FieldSpec> fields = {field("A", 'C', 3)};
    apptest::make_table(dir.file("t.dbf"), fields);
    const auto before = table();
    input("ab\ncd\n");
    // Nothing is written before the close: the records wait in the cache.
    const auto r = run_in_process({"-s", "-i", "in.csv", "-o", "t.dbf"}, dir.path(), [] {
        tabdb::plat::fault_arm(Call::Write, 1, 0, 0, true);  // every write transfers nothing: disk full
    });
    EXPECT_EQ(r.out, "Failed to close file t.dbf\n");
    EXPECT_EQ(r.err, "tabload: cannot close t.dbf: error -1: " + std::string(dstrerror(DE_SHORTWRITE)) + "\n");
    EXPECT_EQ(r.status, 6);
    // The appends succeeded only in the cache, so a failed close must leave the old file whole,
    // its record count included.
    EXPECT_EQ(table(), before);
}

TEST_F(FailureTest, TableThatCannotBeOpenedIsStatus7) {
    const std::vector<FieldSpec> fields = {field("A", 'C', 3)};
    const struct {
        const char *what;
        // Changes the bytes of a sound table in one place, so that each case is refused for that
        // change alone. The bytes are written back before the run.
        void (*spoil)(std::vector<uint8_t> &);
        // May run over two lines: a version byte that -m would accept adds a hint after the error,
        // and the comparison below supplies the last newline. The last case stands for a warning,
        // which stops the run just as an error does; its stray byte goes in before the final byte,
        // making the file one longer than its header accounts for.
        std::string code;  // the open's code and its text, and the hint of a family table
    } cases[] = {
        {"refused header: version byte", [](std::vector<uint8_t> &b) { b[0] = 0x30; },
         "error -18: " + std::string(dstrerror(DE_NOTTABLE)) +
             "\ntabload: hint: t.dbf is a table of the dBASE family that -m appends to"},
        {"refused header: no version byte of the family", [](std::vector<uint8_t> &b) { b[0] = 0x07; },
         "error -18: " + std::string(dstrerror(DE_NOTTABLE))},
        {"refused header: header length", [](std::vector<uint8_t> &b) { b[8] = 0x48; },
         "error -19: " + std::string(dstrerror(DE_HDRLEN))},
        {"length warning: one stray byte", [](std::vector<uint8_t> &b) { b.insert(b.end() - 1, 'x'); },
         "warning 7: " + std::string(dstrerror(DW_FILELEN))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::remove(dir.file("t.dbf").c_str());
        apptest::make_table(dir.file("t.dbf"), fields);
        auto bytes = table();
        c.spoil(bytes);
        testutil::write_file(dir.file("t.dbf"), bytes);
        input("ab\n");
        const auto r = run({});
        EXPECT_EQ(r.out, std::string(kBanner) + "Failed to open file t.dbf\n");
        EXPECT_EQ(r.err, "tabload: cannot open t.dbf in dialect 1: " + c.code + "\n");
        EXPECT_EQ(r.status, 7);
        // A table that was refused must not be repaired or touched.
        EXPECT_EQ(table(), bytes);
    }
}

TEST_F(FailureTest, OutputThatIsADirectoryIsStatus7) {
    std::filesystem::create_directory(dir.file("out.dbf"));
    input("ab\n");
    // A path that exists is opened and not created, so a directory gives status 7 and not the 6 of
    // a failed create. The message has the system's text, with no dialect and no library code.
    const auto r = run({"-s"}, "out.dbf");
    EXPECT_EQ(r.out, "Failed to open file out.dbf\n");
    EXPECT_EQ(r.err, "tabload: cannot open out.dbf: Is a directory\n");
    EXPECT_EQ(r.status, 7);
}

TEST_F(FailureTest, FieldListWithoutMemoryIsStatus7) {
    apptest::make_table(dir.file("t.dbf"), {field("A", 'C', 3)});
    input("ab\n");
    // The first allocation of the converter in an append is the field list. The library has opened
    // the table by then, hence "cannot read the fields" where the next test expects "cannot open".
    const auto r = run_in_process({"-s", "-i", "in.csv", "-o", "t.dbf"}, dir.path(),
                                  [] { tabload::app_alloc_fail_at(1); });
    EXPECT_EQ(r.out, "Failed to open file t.dbf\n");
    EXPECT_EQ(r.err, "tabload: cannot read the fields of t.dbf in dialect 1: Cannot allocate memory\n");
    EXPECT_EQ(r.status, 7);
}

TEST_F(FailureTest, TableOpenWithoutMemoryIsStatus7) {
    apptest::make_table(dir.file("t.dbf"), {field("A", 'C', 3)});
    input("ab\n");
    // dinit's registry, then the open's control block.
    const auto r = run_in_process({"-s", "-i", "in.csv", "-o", "t.dbf"}, dir.path(), [] {
        tabdb::plat::fault_arm(Call::Alloc, 2, tabdb::plat::kErrNoMemory);
    });
    EXPECT_EQ(r.out, "Failed to open file t.dbf\n");
    EXPECT_EQ(r.err, "tabload: cannot open t.dbf in dialect 1: error -3: " + std::string(dstrerror(DE_NOMEM)) + "\n");
    EXPECT_EQ(r.status, 7);
}

}  // namespace
