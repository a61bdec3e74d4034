// -H and -m in whole runs: tables made from headered files like real ones,
// what each type stores for an empty value, the append that maps columns to
// fields by name, the -m value forms in append mode, and the refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "alloc.h"
#include "app_helpers.h"
#include "support/testutil.h"

namespace {

using apptest::field;
using apptest::kBanner;
using testutil::records_of;
using apptest::run_tabload;
using apptest::show;
using apptest::table_bytes;
using apptest::without_date;
using Records = std::vector<std::string>;

std::string fixture(const std::string &name) { return apptest::source_dir() + "/tests/app/fixtures/" + name; }

std::string code_text(int16_t code) { return "error " + std::to_string(code) + ": " + dstrerror(code); }

// The field names of a table file, from its descriptors.
std::vector<std::string> names_in(const std::vector<uint8_t> &table) {
    std::vector<std::string> names;
    for (size_t at = 32; at + 32 <= table.size() && table[at] != 0x0D; at += 32) {
        const char *name = reinterpret_cast<const char *>(&table[at]);
        names.emplace_back(name, strnlen(name, 11));
    }
    return names;
}

class HeaderTest : public ::testing::Test {
protected:
    apptest::Run load(const std::string &input, std::vector<std::string> options) {
        testutil::write_file(dir.file("in.csv"), input);
        options.insert(options.end(), {"-i", "in.csv", "-o", "t.dbf"});
        return run_tabload(options, dir.path());
    }
    // An empty table of these fields, as another program writes one.
    void empty_table(const std::vector<FieldSpec> &fields) {
        std::vector<uint8_t> empty = table_bytes(fields, {});
        empty[1] = 96;  // a date of last update that opening accepts
        empty[2] = empty[3] = 1;
        testutil::write_file(dir.file("t.dbf"), empty);
    }
    std::vector<uint8_t> table() { return testutil::read_file(dir.file("t.dbf")); }

    testutil::TempDir dir;
};

// A headered file as real ones are: CRLF line ends, UTF-8 names and values,
// integers (single digits among them), decimals with a trailing blank, ISO
// dates, logical words, ZIP codes with leading zeros, state codes, blanks.
TEST_F(HeaderTest, AHeaderedFileBecomesATableOfNamedTypedFields) {
    const auto run = run_tabload({"-H", "-m", "-i", fixture("stations.csv"), "-o", "t.dbf"}, dir.path());
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, std::string(kBanner) +
                           "scanning input file\n"
                           "Maximum field count is 9\n"
                           "Name STATION_ID type N length   1 decimal  0\n"
                           "Name NAME type C length  15 decimal  0\n"
                           "Name ELEVATION_ type N length   6 decimal  2\n"
                           "Name OPENED type D length   8 decimal  0\n"
                           "Name ACTIVE type L length   1 decimal  0\n"
                           "Name ZIP type C length   5 decimal  0\n"
                           "Name STATE type C length   2 decimal  0\n"
                           "Name SENSORS type N length   1 decimal  0\n"
                           "Name H_HE__BER_ type N length   5 decimal  2\n"
                           "Record 1\nRecord 2\nRecord 3\nRecord 4\n");
    const std::vector<FieldSpec> fields = {
        field("STATION_ID", 'N', 1), field("NAME", 'C', 15), field("ELEVATION_", 'N', 6, 2),
        field("OPENED", 'D', 8),     field("ACTIVE", 'L', 1), field("ZIP", 'C', 5),
        field("STATE", 'C', 2),      field("SENSORS", 'N', 1), field("H_HE__BER_", 'N', 5, 2),
    };
    EXPECT_EQ(show(without_date(table())),
              show(table_bytes(fields, {
                  // ID, NAME, ELEVATION_, OPENED, ACTIVE, ZIP, STATE, SENSORS, H_HE__BER_
                  " " "1" "\xC3\x85lesund       " "298.25" "19930816" "T" "02134" "N " "7" "12.50",
                  " " "2" "Bergen, west   " " 12.00" "20010203" "F" "10001" "TX" "0" "-3.00",
                  " " "3" "Oslo           " "      " "20240229" "T" "     " "FL" "3" "     ",
                  " " "4" "Troms\xC3\xB8 \"north\"" "  4.50" "        " "F" "60601" "NY" " " " 0.25",
              })));
}

// Without -m the header still names the fields and is no record; the types
// follow the default rules.  Without -H it is the first record, as always.
TEST_F(HeaderTest, WithoutMTheDefaultRulesTypeTheColumns) {
    auto run = run_tabload({"-s", "-H", "-i", fixture("stations.csv"), "-o", "t.dbf"}, dir.path());
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(names_in(table()), (std::vector<std::string>{"STATION_ID", "NAME", "ELEVATION_", "OPENED", "ACTIVE",
                                                           "ZIP", "STATE", "SENSORS", "H_HE__BER_"}));
    auto records = records_of(table());
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].substr(0, 2), " 1");

    std::remove(dir.file("t.dbf").c_str());
    run = run_tabload({"-s", "-i", fixture("stations.csv"), "-o", "t.dbf"}, dir.path());
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(names_in(table())[0], "FLD_0");
    records = records_of(table());
    ASSERT_EQ(records.size(), 5u);
    EXPECT_EQ(records[0].substr(0, 11), " Station ID");
}

// A semicolon file with dates in the other -m forms: year/month/day,
// month/day/two-digit year (2005 by the POSIX rule), month/day/year.
TEST_F(HeaderTest, ASemicolonFileWithTheOtherDateForms) {
    const auto run = run_tabload({"-s", "-H", "-m", "-d;", "-i", fixture("prices.csv"), "-o", "t.dbf"}, dir.path());
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(show(without_date(table())),
              show(table_bytes({field("SKU", 'C', 5), field("PRICE", 'N', 5, 2), field("UPDATED", 'D', 8),
                                field("ON_SALE", 'L', 1), field("QTY", 'N', 2)},
                               {" A-10019.9920240131T 3", " B-200 5.0020050102F12", " C-300 0.5019991231   "})));
}

// Under -m an empty value, or one of white space only, is no value: a blank
// field of every type.  By default a number field stores 0 and a logical
// field F.
TEST_F(HeaderTest, AnEmptyValueIsStoredBlankInEveryType) {
    const std::string input = "name,qty,when,ok\nbolt,12,2024-01-31,T\n,,,\n  ,\t, ,  \n";
    auto run = load(input, {"-s", "-H", "-m"});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(records_of(table()), (Records{" bolt1220240131T", "                ", "                "}));

    // The same values appended to a table of every type.
    const std::vector<FieldSpec> fields = {field("NAME", 'C', 4), field("QTY", 'N', 5, 1), field("WHEN", 'D', 8),
                                           field("OK", 'L', 1)};
    empty_table(fields);
    run = load(input, {"-s", "-H", "-m"});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(records_of(table()),
              (Records{" bolt 12.020240131T", "                   ", "                   "}));

    empty_table(fields);
    run = load(",,,\n", {"-s"});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(records_of(table()), (Records{"       0.0        F"}));
}

// Appending: each column goes to the field of its name, a column that names
// none is ignored with one line on standard error, fields that no column
// names are blank; the lines of the reasons are the input's lines.
TEST_F(HeaderTest, AppendingMapsEachColumnToTheFieldOfItsName) {
    const std::vector<FieldSpec> fields = {field("NAME", 'C', 6), field("QTY", 'N', 5, 1), field("WHEN", 'D', 8),
                                           field("OK", 'L', 1)};
    const struct {
        const char *what;
        std::vector<std::string> options;
        std::string input;
        Records records;
        std::string err;
    } cases[] = {
        {"columns in another order, one unknown, one field unnamed",
         {"-s", "-H"},
         "Qty,\"Comment\",name,ok\n5,first,bolt,yes\n2.5,second,nut\n",
         {" bolt    5.0        T", " nut     2.5         "},
         "tabload: line 1, column 2, value \"Comment\": no field of t.dbf is named COMMENT; the column is ignored\n"},
        {"with -m", {"-s", "-H", "-m"}, "ok,when\nyes,1/2/05\nno,\n",
         {" " + std::string(11, ' ') + "20050102T", " " + std::string(19, ' ') + "F"}, ""},
        {"names folded as a created table's", {"-s", "-H"}, " name ,Qty,o k,\"x\"\"y\"\nab,1,x,y\n",
         {" ab      1.0         "},
         "tabload: line 1, column 3, value \"o k\": no field of t.dbf is named O_K; the column is ignored\n"
         "tabload: line 1, column 4, value \"x\\\"y\": no field of t.dbf is named X_Y; the column is ignored\n"},
        {"values past the header are ignored", {"-s", "-H"}, "name\nab,1,2,3\n", {" ab                  "}, ""},
        {"a column named twice: the second is ignored", {"-s", "-H"}, "name,name\nab,cd\n",
         {" ab                  "},
         "tabload: line 1, column 2, value \"name\": no field of t.dbf is named NAME_2; the column is ignored\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        empty_table(fields);
        const auto run = load(c.input, c.options);
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(records_of(table()), c.records);
    }
}

// A table that repeats a name takes the columns of that name in order; a
// table made from a header that repeats one takes the same file again.
TEST_F(HeaderTest, RepeatedNamesTakeTheirColumnsInOrder) {
    const std::vector<FieldSpec> fields = {field("A", 'C', 2), field("B", 'C', 2), field("A", 'C', 2)};
    empty_table(fields);
    auto run = load("a,b,a\n1,2,3\n", {"-s", "-H"});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(records_of(table()), (Records{" 1 2 3 "}));

    std::remove(dir.file("t.dbf").c_str());
    const std::string input = "x,x,,x\nab,cd,ef,gh,ij\n";
    ASSERT_EQ(load(input, {"-s", "-H", "-m"}).status, 0);
    EXPECT_EQ(names_in(table()), (std::vector<std::string>{"X", "X_2", "FLD_2", "X_3", "FLD_4"}));
    run = load(input, {"-s", "-H", "-m"});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(records_of(table()), (Records{" abcdefghij", " abcdefghij"}));
}

// A table written elsewhere may hold names with other characters: they are
// folded as the header's are.
TEST_F(HeaderTest, TheTablesNamesAreFoldedAsTheHeadersAre) {
    empty_table({field("E-MAIL", 'C', 8), field("1ST", 'N', 3), field("Zip Code", 'C', 5)});
    const auto run = load("e mail,1st,ZIP-CODE\na@b.c,7,02134\n", {"-s", "-H", "-m"});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(records_of(table()), (Records{" a@b.c     702134"}));
}

// No column naming a field refuses the run before anything is written.
TEST_F(HeaderTest, AHeaderThatNamesNoFieldIsRefused) {
    empty_table({field("NAME", 'C', 6), field("QTY", 'N', 5, 1)});
    const auto before = table();
    const auto run = load("id,price\n1,2.5\n", {"-H"});
    EXPECT_EQ(run.status, 6);
    EXPECT_EQ(run.out, std::string(kBanner) + "No column of the header names a field of t.dbf\n");
    EXPECT_EQ(run.err, "tabload: line 1: no column of the header names a field of t.dbf, whose fields are NAME, QTY\n");
    EXPECT_EQ(table(), before);
}

// An input without lines appends nothing, with -H as without; a header
// alone appends nothing either, and a created table from it has no records.
TEST_F(HeaderTest, AnEmptyInputOrAHeaderAloneAppendsNothing) {
    const std::vector<FieldSpec> fields = {field("NAME", 'C', 6)};
    for (const std::string &input : {std::string(), std::string("name\n"), std::string("name")}) {
        SCOPED_TRACE(input);
        empty_table(fields);
        const auto run = load(input, {"-H", "-m"});
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_EQ(run.out, kBanner);
        EXPECT_EQ(records_of(table()), Records{});
    }
    std::remove(dir.file("t.dbf").c_str());
    const auto run = load("name,qty\n", {"-s", "-H", "-m"});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(names_in(table()), (std::vector<std::string>{"NAME", "QTY"}));
    EXPECT_EQ(records_of(table()), Records{});
}

// A UTF-8 byte-order mark before the header is no part of the first name:
// the first field is ID, where the mark folded into the name would make it
// F_ID; and when appending, the first column finds its field.
TEST_F(HeaderTest, AByteOrderMarkIsNoPartOfTheFirstName) {
    const std::string mark = "\xEF\xBB\xBF";
    const struct {
        std::vector<std::string> options;
        Records records;  // of the table made, then appended to
    } cases[] = {
        {{"-s", "-H"}, {" 1 a ", " 2 b "}},  // the default rules: a single digit is C
        {{"-s", "-H", "-m"}, {" 1a", " 2b"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.options.back());
        std::remove(dir.file("t.dbf").c_str());
        auto run = load(mark + "id,name\r\n1,a\r\n", c.options);
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_EQ(names_in(table()), (std::vector<std::string>{"ID", "NAME"}));
        run = load(mark + "id,name\n2,b\n", c.options);
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(records_of(table()), c.records);
    }
    empty_table({field("NAME", 'C', 2), field("ID", 'N', 2)});
    const auto run = load(mark + "id,name\n7,ab\n", {"-s", "-H"});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(records_of(table()), (Records{" ab 7"}));
}

// -H -m -e UTF-8 together: names folded from UTF-8 headers (a character
// as one _), the .cpg, and a text cut where a character starts when the
// columns go to their fields by name; a blank value stays blank.
TEST_F(HeaderTest, UTF8HeadersAndCutsUnderHAndM) {
    const std::vector<std::string> options = {"-s", "-H", "-m", "-e", "UTF-8"};
    auto run = load("H\xC3\xB6he,Caf\xC3\xA9,Note\n1.5,cr\xC3\xA8me,\n", options);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(testutil::read_text(dir.file("t.cpg")), "UTF-8");
    EXPECT_EQ(show(without_date(table())),
              show(table_bytes({field("H_HE", 'N', 3, 1), field("CAF_", 'C', 6), field("NOTE", 'C', 1)},
                               {" 1.5cr\xC3\xA8me "})));
    // "br\xC3\xBBl\xC3\xA9e" is 8 bytes; the 6th and 7th are one character.
    run = load("Caf\xC3\xA9,H\xC3\xB6he\nbr\xC3\xBBl\xC3\xA9" "e,2\n,\n", options);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.err, "tabload: 1 value was cut to its field's width (line 2, field CAF_)\n");
    EXPECT_EQ(records_of(table()),
              (Records{" 1.5cr\xC3\xA8me ", " 2.0br\xC3\xBBl  ", "           "}));
}

// -m with a tab file named by -d '\t': the same table as from the comma
// file.
TEST_F(HeaderTest, ATabFileUnderM) {
    ASSERT_EQ(load("qty,when,ok\n1,2024-01-31,yes\n22,,no\n", {"-s", "-H", "-m"}).status, 0);
    const auto from_commas = without_date(table());
    std::remove(dir.file("t.dbf").c_str());
    const auto run = load("qty\twhen\tok\n1\t2024-01-31\tyes\n22\t\tno\n", {"-s", "-H", "-m", "-d", "\\t"});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(show(without_date(table())), show(from_commas));
    EXPECT_EQ(records_of(table()), (Records{"  120240131T", " 22        F"}));
}

// "Record n" counts records, the header not; a refusal names the input's
// line, the header being line 1.
TEST_F(HeaderTest, RefusalsNameTheInputsLine) {
    empty_table({field("QTY", 'N', 3)});
    const auto run = load("qty\n1\nabc\n", {"-H"});
    EXPECT_EQ(run.status, 6);
    EXPECT_EQ(run.out, std::string(kBanner) + "Record 1\nRecord 2\nFailed insert char field -33\n");
    EXPECT_EQ(run.err,
              "tabload: line 3, field QTY (type N, width 3, decimals 0), value \"abc\": not a number; " +
                  code_text(DE_VALUE) + "\n");
    EXPECT_EQ(records_of(table()), (Records{"   1"}));
}

// Under -m a table's own fields take the -m value forms: a date in any of
// them (two-digit years by the POSIX rule) or YYYYMMDD, a logical word, a
// number as by default; white space around a value aside.
TEST_F(HeaderTest, UnderMAnAppendedTableTakesTheModernValueForms) {
    const std::vector<FieldSpec> fields = {field("D", 'D', 8), field("L", 'L', 1), field("N", 'N', 8, 2)};
    const struct {
        const char *line;
        const char *stored;  // nullptr: refused
        std::string err = "";
    } cases[] = {
        {"1/2/05,T,1", "20050102T    1.00"},
        {"12/31/69,true,1e3", "19691231T 1000.00"},
        {"2024/01/31,YES,007", "20240131T    7.00"},
        {"1/2/2005,no,-2.5", "20050102F   -2.50"},
        {"20240131,N,", "20240131F        "},
        {" 2024-01-31 , f ,  3 ", "20240131F    3.00"},
        {",,", "                 "},
        {"2024-02-30,T,1", nullptr,
         "tabload: line 1, field D (type D, width 8), value \"2024-02-30\": not a date (YYYY-MM-DD, YYYY/MM/DD, "
         "M/D/YYYY, M/D/YY or YYYYMMDD); " + code_text(DE_BADDATE) + "\n"},
        {"1/2/93,tomato,1", nullptr,
         "tabload: line 1, field L (type L, width 1), value \"tomato\": not a logical value (T, F, Y, N, TRUE, "
         "FALSE, YES or NO, in any case); " + code_text(DE_VALUE) + "\n"},
        {"1/2/93,T,N/A", nullptr,
         "tabload: line 1, field N (type N, width 8, decimals 2), value \"N/A\": not a number; " + code_text(DE_VALUE) +
             "\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        empty_table(fields);
        const auto run = load(std::string(c.line) + "\n", {"-s", "-m"});
        if (!c.stored) {
            EXPECT_EQ(run.status, 6);
            EXPECT_EQ(run.err, c.err);
            EXPECT_EQ(records_of(table()), Records{});
            continue;
        }
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(records_of(table()), (Records{std::string(" ") + c.stored}));
    }
}

// Under -m a table the dialect cannot hold (too many fields, a record too
// long) refuses the run before the table is created, naming the limit, and
// -D 6 where that dialect holds the table.
TEST_F(HeaderTest, UnderMATableTheDialectCannotHoldNamesTheLimitAndTheDialectThatHoldsIt) {
    const auto fields = [](int count, size_t length) {
        std::string line;
        for (int i = 0; i < count; ++i) line += (i ? "," : "") + std::string(length, char('a' + i % 26));
        return line + "\n";
    };
    const struct {
        const char *what;
        std::string input;
        std::vector<std::string> options;
        std::string reason;  // after "tabload: cannot create t.dbf: "
    } cases[] = {
        {"129 fields", fields(129, 1), {"-s", "-m"},
         "129 fields; a dialect-1 table holds at most 128; try -D 6; " + code_text(DE_FIELDNO)},
        {"a record of 4001 bytes", fields(16, 250), {"-s", "-m"},
         "a record of 4001 bytes; at most 4000; try -D 6; " + code_text(DE_RECLEN)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const auto run = load(c.input, c.options);
        EXPECT_EQ(run.status, 6);
        EXPECT_EQ(run.out, "Failed to create file t.dbf\n");
        EXPECT_EQ(run.err, "tabload: cannot create t.dbf: " + c.reason + "\n");
        EXPECT_FALSE(testutil::file_exists(dir.file("t.dbf")));
    }
}

// Under -m a column whose values do not fit the dialect's character fields
// becomes a memo field: the listing says M, the values go to the memo file
// of the dialect's kind, and each record names its memo.
TEST_F(HeaderTest, UnderMATooWideColumnBecomesAMemoFieldOfTheDialectsMemoFile) {
    const std::string wide(384, 'x');
    const struct {
        const char *what;
        std::string input;
        std::vector<std::string> options;
        const char *memo;                     // the memo file made beside t.dbf
        std::vector<std::string> texts;       // the memo text of each record
    } cases[] = {
        {"a 384-character text", "note,n\nshort,1\n" + wide + ",2\n", {"-H", "-m"}, "t.dbt", {"short", wide}},
        {"without -H", "ab\n" + std::string(300, 'y') + "\n", {"-m"}, "t.dbt", {"ab", std::string(300, 'y')}},
        {"dBASE IV", "note\n" + wide + "\n", {"-H", "-m", "-D2"}, "t.dbt", {wide}},
        {"FoxPro", "note\n" + wide + "\n", {"-H", "-m", "-D4"}, "t.fpt", {wide}},
        {"past dialect 6's width", std::string(2049, 'x') + "\n", {"-m", "-D6"}, "t.dbt",
         {std::string(2049, 'x')}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::remove(dir.file("t.dbf").c_str());
        const auto run = load(c.input, c.options);
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_NE(run.out.find(" type M length  10 decimal  0\n"), std::string::npos) << run.out;
        EXPECT_TRUE(testutil::file_exists(dir.file(c.memo)));
        ASSERT_EQ(dinit(20, 0), 0);
        int16_t t = -1;
        uint16_t dialect = 1;
        for (const auto &o : c.options)
            if (o.rfind("-D", 0) == 0) dialect = uint16_t(o[2] - '0');
        ASSERT_EQ(dopen(&t, dir.file("t.dbf").c_str(), uint16_t(dialect | OPEN_MEMO)), 0);
        for (size_t r = 0; r < c.texts.size(); ++r) {
            ASSERT_EQ(drget(t, int32_t(r + 1)), 0);
            uint32_t length = 0;
            ASSERT_EQ(dmlen(t, 0, &length), 0);
            std::string text(length, '\0');
            uint32_t got = 0;
            ASSERT_EQ(dmget(t, 0, 0, text.data(), length, &got), 0);
            EXPECT_EQ(text, c.texts[r]);
        }
        EXPECT_EQ(dclose(t), 0);
        EXPECT_EQ(dexit(), 0);
        std::remove(dir.file(c.memo).c_str());
    }
}

// Appending under -m to a table with a memo field stores each value as
// memo text; without -m the first line that reaches the field stops the
// run as ever.
TEST_F(HeaderTest, AppendingUnderMStoresMemoText) {
    ASSERT_EQ(load("name,note\nann," + std::string(300, 'a') + "\n", {"-s", "-H", "-m"}).status, 0);
    const auto run = load("name,note\nbob,second text\ncy,\n", {"-s", "-H", "-m"});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    ASSERT_EQ(dinit(20, 0), 0);
    int16_t t = -1;
    ASSERT_EQ(dopen(&t, dir.file("t.dbf").c_str(), OPEN_MEMO), 0);
    const std::string want[] = {std::string(300, 'a'), "second text", ""};
    for (int r = 0; r < 3; ++r) {
        ASSERT_EQ(drget(t, r + 1), 0);
        char text[301] = {};
        uint32_t got = 0;
        ASSERT_EQ(dmget(t, 1, 0, text, 300, &got), 0);
        EXPECT_EQ(std::string(text, got), want[r]);
    }
    EXPECT_EQ(dclose(t), 0);
    EXPECT_EQ(dexit(), 0);
    // Without its memo file the table is not opened, and the reason says so.
    const std::string memo_file = dir.file("t.dbt");
    ASSERT_EQ(std::rename(memo_file.c_str(), dir.file("kept.dbt").c_str()), 0);
    const auto without = load("name,note\ndee,x\n", {"-s", "-H", "-m"});
    EXPECT_EQ(without.status, 7);
    EXPECT_EQ(without.err, "tabload: cannot open the memo file of t.dbf in dialect 1: " + code_text(DE_NOFILE) + "\n");
    ASSERT_EQ(std::rename(dir.file("kept.dbt").c_str(), memo_file.c_str()), 0);
    const auto stopped = load("name,note\ndee,x\n", {"-s", "-H"});
    EXPECT_EQ(stopped.status, 5);
    EXPECT_EQ(stopped.err, "tabload: line 2, field NOTE (type M, width 10): memo fields are loaded only under -m\n");
}

// Each allocation of a -H -m run is failed in turn, creating and
// appending: every failure says memory ran out.
TEST_F(HeaderTest, EveryAllocationThatFailsEndsWithAMessageOfMemory) {
    const std::string input = "\"na\"\"me\",qty,qty\nab,1,2\n";
    for (const bool append : {false, true}) {
        SCOPED_TRACE(append ? "append" : "create");
        int failures = 0;
        for (int nth = 1;; ++nth) {
            ASSERT_LT(nth, 100) << "the run never got all its memory";
            std::remove(dir.file("t.dbf").c_str());
            if (append) empty_table({field("NA_ME", 'C', 3), field("QTY", 'N', 2), field("QTY", 'N', 2)});
            testutil::write_file(dir.file("in.csv"), input);
            const auto run = apptest::run_in_process({"-s", "-H", "-m", "-i", "in.csv", "-o", "t.dbf"}, dir.path(),
                                                     [nth] { tabload::app_alloc_fail_at(nth); });
            if (run.status == 0) break;
            ++failures;
            EXPECT_TRUE(run.status == 5 || run.status == 7) << run.out;
            EXPECT_NE(run.err.find(": Cannot allocate memory\n"), std::string::npos) << run.err;
        }
        // The header's names, their index and the columns' plan among them.
        EXPECT_GE(failures, append ? 14 : 10);
        EXPECT_EQ(records_of(table()), (Records{append ? " ab  1 2" : " ab12"}));
    }
}

}  // namespace
