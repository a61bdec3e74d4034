// Whole conversions: the table file a create run and an append run write,
// compared byte for byte (the date of last update aside), in the dialect -D
// names.
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "app_helpers.h"
#include "support/testutil.h"

namespace {

using apptest::kBanner;
using apptest::field;
using testutil::records_of;
using apptest::run_tabload;
using apptest::show;
using apptest::table_bytes;
using apptest::without_date;


// The schema the scan infers from kFirst, as creation completes it.
const std::vector<FieldSpec> kFields = {
    field("FLD_0", 'C', 13), field("FLD_1", 'N', 4), field("FLD_2", 'N', 5, 2),
    field("FLD_3", 'D', 8), field("FLD_4", 'L', 1),
};

const std::string kFirst =
    "bolt 6 mm,120,0.15,07/05/94,T\n"
    "\"hinge, brass\",-18,4.5,12/31/95,n\n"
    "\"say \"\"hi\"\"\",10,,,y\n"
    "short\n";

const std::vector<std::string> kFirstRecords = {
    " bolt 6 mm     120 0.1519940705T",
    " hinge, brass  -18 4.5019951231F",
    " say \"hi\"       10 0.00        T",
    " short                          ",  // fields the line does not reach are blank
};

class ConvertTest : public ::testing::Test {
protected:
    apptest::Run load(const std::string &input, std::vector<std::string> options = {"-s"}) {
        testutil::write_file(dir.file("in.csv"), input);
        options.insert(options.end(), {"-i", "in.csv", "-o", "t.dbf"});
        return run_tabload(options, dir.path());
    }
    std::vector<uint8_t> table() { return testutil::read_file(dir.file("t.dbf")); }

    testutil::TempDir dir;
};

TEST_F(ConvertTest, CreateRunWritesTheScannedSchemaAndEveryLine) {
    const auto run = load(kFirst, {});
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, std::string(kBanner) +
                           "scanning input file\n"
                           "Maximum field count is 5\n"
                           "Name FLD_0 type C length  13 decimal  0\n"
                           "Name FLD_1 type N length   4 decimal  0\n"
                           "Name FLD_2 type N length   5 decimal  2\n"
                           "Name FLD_3 type D length   8 decimal  0\n"
                           "Name FLD_4 type L length   2 decimal  0\n"
                           "Record 1\nRecord 2\nRecord 3\nRecord 4\n");
    const auto expected = table_bytes(kFields, kFirstRecords);
    EXPECT_EQ(show(without_date(table())), show(expected));
}

TEST_F(ConvertTest, TableCarriesTodaysDate) {
    const std::time_t before = std::time(nullptr);
    ASSERT_EQ(load("ab\n").status, 0);
    const std::time_t after = std::time(nullptr);
    const auto bytes = table();
    ASSERT_GE(bytes.size(), 4u);
    bool matched = false;
    for (std::time_t t : {before, after}) {
        std::tm local{};
        localtime_r(&t, &local);
        matched |= bytes[1] == uint8_t(local.tm_year) && bytes[2] == local.tm_mon + 1 && bytes[3] == local.tm_mday;
    }
    EXPECT_TRUE(matched) << int(bytes[1]) << "-" << int(bytes[2]) << "-" << int(bytes[3]);
}

TEST_F(ConvertTest, AppendRunAddsRecordsUnderTheTablesFields) {
    ASSERT_EQ(load(kFirst).status, 0);
    const auto run = load(
        "nut,7,1D1,1/2/93,F,values past the last field,are ignored\n"
        "washer\n"
        ",,,,\n"
        "\n",
        {});
    EXPECT_EQ(run.status, 0) << run.out;
    // No scan and no listing when the table exists.
    EXPECT_EQ(run.out, std::string(kBanner) + "Record 1\nRecord 2\nRecord 3\nRecord 4\n");
    std::vector<std::string> records = kFirstRecords;
    records.insert(records.end(), {
        " nut             710.0019930102F",
        " washer                         ",
        "                 0 0.00        F",  // empty values: 0, blank date, F
        "                                ",  // an empty line: one empty value
    });
    EXPECT_EQ(show(without_date(table())), show(table_bytes(kFields, records)));
}

TEST_F(ConvertTest, SecondRunWithTheSameInputAppendsTheSameRecords) {
    ASSERT_EQ(load(kFirst).status, 0);
    ASSERT_EQ(load(kFirst).status, 0);
    std::vector<std::string> records = kFirstRecords;
    records.insert(records.end(), kFirstRecords.begin(), kFirstRecords.end());
    EXPECT_EQ(show(without_date(table())), show(table_bytes(kFields, records)));
}

TEST_F(ConvertTest, AppendGoesToATableMadeElsewhere) {
    apptest::make_table(dir.file("t.dbf"), {field("Name", 'C', 6), field("qty", 'N', 6, 1),
                                            field("when", 'D', 8), field("ok", 'L', 1)});
    const auto run = load("widget,12.26,12/25/93,yes\n\"a,b\",-3,,no\n");
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(show(without_date(table())),
              show(table_bytes({field("NAME", 'C', 6), field("QTY", 'N', 6, 1), field("WHEN", 'D', 8),
                                field("OK", 'L', 1)},
                               {" widget  12.319931225T", " a,b     -3.0        F"})));
}

TEST_F(ConvertTest, ExampleFileConverts) {
    const std::string example = apptest::source_dir() + "/examples/parts.csv";
    ASSERT_TRUE(testutil::file_exists(example));
    const auto run = run_tabload({"-i", example, "-o", "parts.dbf"}, dir.path());
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("Record 12\n"), std::string::npos);
    const auto records = testutil::records_of(testutil::read_file(dir.file("parts.dbf")));
    ASSERT_EQ(records.size(), 12u);
    EXPECT_NE(records[1].find("Hinge, brass, 3 inch"), std::string::npos);
    EXPECT_NE(records[2].find("Cable tie 8\" black"), std::string::npos);
}

// A table made elsewhere may repeat a field name: value i of a line goes to
// field i whatever its name, in the form field i's type calls for.
TEST_F(ConvertTest, ValuesGoToTheirFieldsByPositionWhenTheTableRepeatsNames) {
    const struct {
        const char *what;
        std::vector<FieldSpec> fields;
        const char *input;
        std::vector<std::string> records;
    } cases[] = {
        {"names repeated across several types",
         {field("A", 'C', 5), field("A", 'N', 6, 2), field("B", 'L', 1), field("B", 'C', 4), field("A", 'D', 8),
          field("B", 'N', 5)},
         "xy,3.5,T,n,12/25/93,7\nab,-1,F,text,,12\n",
         {" xy     3.50Tn   19931225    7", " ab    -1.00Ftext           12"}},
        {"a number and a logical under one name", {field("N", 'N', 5, 1), field("N", 'L', 1)}, "2.5,T\n",
         {"   2.5T"}},
        {"a short line blanks the later fields of the name", {field("A", 'C', 3), field("A", 'C', 3)},
         "ab,cd\nef\n", {" ab cd ", " ef    "}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> empty = table_bytes(c.fields, {});
        empty[1] = 96;  // a date of last update that opening accepts
        empty[2] = empty[3] = 1;
        testutil::write_file(dir.file("t.dbf"), empty);
        const auto run = load(c.input);
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_EQ(show(without_date(table())), show(table_bytes(c.fields, c.records)));
    }
}

// -D: the dialect of the table tabload creates or opens; without it, dialect
// 1 as always.
TEST_F(ConvertTest, OnlyTheDigitsOneToNineNameADialect) {
    for (const char *value : {"0", "10", "x", "", "1x", "-1", " 1"}) {
        SCOPED_TRACE(value);
        const auto r = load("ab\n", {"-s", "-D", value});
        EXPECT_EQ(r.status, 8);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, std::string("tabload: -D must name a dialect from 1 to 9, not \"") + value + "\"\n");
        EXPECT_FALSE(testutil::file_exists(dir.file("t.dbf")));
    }
}

// A value longer than a dialect-1 character field can hold, and a table
// whose header ends in a 32-byte terminator block.
TEST_F(ConvertTest, CreationFollowsTheDialect) {
    const std::string wide(384, 'w');
    auto r = load(wide + "\nab\n", {"-s"});
    EXPECT_EQ(r.status, 6);
    EXPECT_EQ(r.out, "Failed to create file t.dbf\n");
    EXPECT_FALSE(testutil::file_exists(dir.file("t.dbf")));

    r = load(wide + "\nab\n", {"-s", "-D6"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    auto bytes = table();
    ASSERT_GT(bytes.size(), 64u);
    EXPECT_EQ(bytes[0], 0x03);
    EXPECT_EQ(bytes[32 + 16] | bytes[32 + 17] << 8, 385);  // the width's low byte, then its high byte
    EXPECT_EQ(records_of(bytes), (std::vector<std::string>{" " + wide + " ", " ab" + std::string(383, ' ')}));

    std::remove(dir.file("t.dbf").c_str());
    r = load("ab,1\n", {"-s", "-D", "9"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    bytes = table();
    ASSERT_GE(bytes.size(), 32u * 3 + 32 + 1);
    EXPECT_EQ(bytes[8] | bytes[9] << 8, 32 * 2 + 64);  // header, two descriptors, the block
    EXPECT_EQ(bytes[96], 0x0D);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 97, bytes.begin() + 128), std::vector<uint8_t>(31, 0));
    EXPECT_EQ(records_of(bytes), (std::vector<std::string>{" ab 1 "}));  // one character makes a C field
}

// A dBASE IV table with a memo field (version byte 0x8B) opens in dialect 2
// only; lines that do not reach the memo field load.
TEST_F(ConvertTest, AppendOpensInTheDialect) {
    std::vector<uint8_t> bytes =
        apptest::table_bytes({field("NAME", 'C', 5), field("NOTE", 'M', 10)}, {}, 0x8B);
    bytes[1] = 96;
    bytes[2] = bytes[3] = 1;
    testutil::write_file(dir.file("t.dbf"), bytes);

    auto r = load("one\ntwo\n", {"-s"});
    EXPECT_EQ(r.status, 7);
    EXPECT_EQ(r.out, "Failed to open file t.dbf\n");
    EXPECT_EQ(r.err, "tabload: cannot open t.dbf in dialect 1: error -18: " + std::string(dstrerror(DE_NOTTABLE)) +
                         "\ntabload: hint: t.dbf is a table of the dBASE family that -m appends to, and so does -D 2\n");

    r = load("one\ntwo\n", {"-s", "-D2"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(records_of(table()), (std::vector<std::string>{" one            ", " two            "}));
}

// A UTF-8 byte-order mark at the start of the input is not data: not for
// the scan's types and widths, not in the first record, in either mode.
TEST_F(ConvertTest, AByteOrderMarkStartsNoValue) {
    const std::string bom = "\xEF\xBB\xBF";
    const struct {
        const char *what;
        std::string input;
        std::string listing;  // the scan's lines for the fields
        std::vector<std::string> records;
    } cases[] = {
        {"before a header line", bom + "name,qty\nab,12\n",
         "Name FLD_0 type C length   5 decimal  0\nName FLD_1 type C length   4 decimal  0\n",
         {" name qty ", " ab   12  "}},
        {"before a number", bom + "12,ab\n345,cd\n",
         "Name FLD_0 type N length   4 decimal  0\nName FLD_1 type C length   3 decimal  0\n", {"   12ab ", "  345cd "}},
        {"before a quoted value", bom + "\"a,b\",c\n",
         "Name FLD_0 type C length   4 decimal  0\nName FLD_1 type C length   2 decimal  0\n", {" a,b c "}},
        {"then an empty line", bom + "\n", "Name FLD_0 type N length   1 decimal  0\n", {" 0"}},
        {"not at the start", "ab\n" + bom + "cd\n", "Name FLD_0 type C length   6 decimal  0\n",
         {" ab    ", " " + bom + "cd "}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::remove(dir.file("t.dbf").c_str());
        const auto run = load(c.input, {});
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        const size_t fields = c.listing.size() / std::string("Name FLD_0 type C length   5 decimal  0\n").size();
        EXPECT_EQ(run.out, std::string(kBanner) + "scanning input file\nMaximum field count is " +
                               std::to_string(fields) + "\n" + c.listing + "Record 1\n" +
                               (c.records.size() > 1 ? "Record 2\n" : ""));
        EXPECT_EQ(records_of(table()), c.records);
        // Appended, the same lines give the same records again.
        EXPECT_EQ(load(c.input).status, 0);
        std::vector<std::string> twice = c.records;
        twice.insert(twice.end(), c.records.begin(), c.records.end());
        EXPECT_EQ(records_of(table()), twice);
    }

    // A mark alone is an input with no lines.
    std::remove(dir.file("t.dbf").c_str());
    const auto run = load(bom);
    EXPECT_EQ(run.status, 6);
    EXPECT_EQ(run.err, "tabload: cannot create t.dbf: the input has no lines to make fields of\n");
}

}  // namespace
