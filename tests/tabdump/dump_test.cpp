// tabdump over tables made through the library: the value forms, the
// options, and the refusal of broken tables.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "helpers.h"
#include "support/testutil.h"
#include "tabdb.h"
#include "tabdump.h"

namespace {

using tabdump_test::dump;
using tabdump_test::field;
using tabdump_test::make_table;

// Checks what tabdump writes for tables whose contents are known in advance. A test makes a table
// at path(), runs dump() with some options and compares the exit status, standard output and
// standard error. Since path() gives the same name on each call, a loop over cases makes its table
// anew and dumps it before the next turn. Tests of damaged tables change the bytes of the finished
// file between the two steps, and those that need memo values or deleted records call the library
// directly, between dinit and dexit.
class TabdumpTable : public ::testing::Test {
protected:
    std::string path() const { return dir.file("t.dbf"); }
    // Declared after path() but used by it. googletest builds a new fixture object for each test,
    // so no table is carried over from one test to the next.
    testutil::TempDir dir;
};

// Each case is a table of one column and one row, so the whole output is one cell and a newline,
// and nothing else can hide a wrong cell.
TEST_F(TabdumpTable, WritesEachTypeInItsDocumentedForm) {
    struct Case {
        FieldSpec column;
        std::string stored;   // as make_table puts it
        std::string written;  // as tabdump writes it
    };
    // The rows show three rules. A number is written with the column's declared decimals: 3.5 in
    // an N column of 8,2 comes out as 3.50, and 0 as 0.00. Padding after a text goes, but blanks
    // before it stay, as with "  lead". A leading "=" makes make_table store the rest as raw text,
    // which is how values that are no date or logical at all, such as NODATE or x, get into the
    // column; they come back unchanged.
    const Case cases[] = {
        {field("NAME", 'C', 10), "abc", "abc"},
        {field("NAME", 'C', 10), "  lead", "  lead"},
        {field("NAME", 'C', 10), "", ""},
        {field("NAME", 'C', 4), "abcd", "abcd"},
        {field("QTY", 'N', 6), "120", "120"},
        {field("QTY", 'N', 6), "-5", "-5"},
        {field("QTY", 'N', 6), "", ""},
        {field("PRICE", 'N', 8, 2), "3.5", "3.50"},
        {field("PRICE", 'N', 8, 2), "-0.25", "-0.25"},
        {field("PRICE", 'N', 8, 2), "0", "0.00"},
        {field("ADDED", 'D', 8), "12/25/93", "1993-12-25"},
        {field("ADDED", 'D', 8), "1/2/93", "1993-01-02"},
        {field("ADDED", 'D', 8), "", ""},
        {field("ADDED", 'D', 8), "=20050607", "2005-06-07"},
        {field("ADDED", 'D', 8), "=NODATE", "NODATE"},
        {field("OK", 'L', 1), "T", "T"},
        {field("OK", 'L', 1), "y", "T"},
        {field("OK", 'L', 1), "n", "F"},
        {field("OK", 'L', 1), "", ""},
        {field("OK", 'L', 1), "=?", ""},  // a NULL, as python3-dbf and XBase store one
        {field("OK", 'L', 1), "=x", "x"},
    };
    for (const Case &c : cases) {
        // The checks below sit on the same lines for each case, so a failure is told apart only by
        // this trace.
        SCOPED_TRACE(std::string(c.column.name) + " " + char(c.column.type) + " [" + c.stored + "]");
        make_table(path(), {c.column}, {{c.stored}});
        const auto result = dump({path()});
        EXPECT_EQ(result.status, tabdump::kStatusOk) << result.err;
        EXPECT_EQ(result.out, c.written + "\n");
        // Odd stored values such as NODATE or x must not bring a warning either.
        EXPECT_EQ(result.err, "");
    }
}

// Year, month and day (ISO 8601) by default; -y gives MM/DD/YY, which keeps
// only the last two digits of the year, so every year outside 1900 to 1999
// reads back as another there.
TEST_F(TabdumpTable, DatesAreYearMonthDayUnlessYAsksForTwoDigitYears) {
    struct Case {
        std::string stored;
        std::string iso;
        std::string two_digit;
    };
    // 1899-12-31 and 9999-12-31 both turn into 12/31/99 under -y, which shows the loss of the
    // century. 2000-02-29 is a date because 2000 is divisible by 400; 19930229 is none, so both
    // forms give back its eight stored digits instead of moving it to March 1.
    const Case cases[] = {
        {"=19931225", "1993-12-25", "12/25/93"},
        {"=19000101", "1900-01-01", "01/01/00"},
        {"=18991231", "1899-12-31", "12/31/99"},
        {"=20000229", "2000-02-29", "02/29/00"},
        {"=20240101", "2024-01-01", "01/01/24"},
        {"=00050607", "0005-06-07", "06/07/05"},
        {"=99991231", "9999-12-31", "12/31/99"},
        {"", "", ""},
        {"=NODATE", "NODATE", "NODATE"},
        {"=00000000", "", ""},  // a NULL, as GDAL stores one
        {"=19930229", "19930229", "19930229"},  // not a date: 1993 is no leap year
    };
    // The cases become the rows of one table, and both expected outputs grow in the same order, so
    // each run is compared as a whole. Empty dates count as lines too.
    std::vector<std::vector<std::string>> rows;
    std::string iso, two_digit;
    for (const Case &c : cases) {
        rows.push_back({c.stored});
        iso += c.iso + "\n";
        two_digit += c.two_digit + "\n";
    }
    make_table(path(), {field("ADDED", 'D', 8)}, rows);
    auto result = dump({path()});
    EXPECT_EQ(result.status, tabdump::kStatusOk) << result.err;
    EXPECT_EQ(result.out, iso);
    // The same file is read again, so the two outputs can differ only through -y.
    result = dump({"-y", path()});
    EXPECT_EQ(result.status, tabdump::kStatusOk) << result.err;
    EXPECT_EQ(result.out, two_digit);
    EXPECT_EQ(result.err, "");
}

// The block number is stored through the library and must come back as plain decimal text. An
// empty memo field gives an empty line, not 0.
TEST_F(TabdumpTable, MemoFieldsGiveTheirBlockNumber) {
    FieldSpec note = field("NOTE", 'M', 10);
    // Calls on a table go between dinit and dexit. The table is closed and the library ended
    // before dump() opens the file, so the result rests on what reached the file and not on a
    // handle still open here.
    ASSERT_EQ(dinit(20, 0), 0);
    ASSERT_EQ(dcreate(path().c_str(), 1, &note, 1), 0);
    int16_t table = -1;
    ASSERT_EQ(dopen(&table, path().c_str(), 0), 0);
    const uint32_t block = 42;
    int32_t recno = 0;
    // A record is made in two steps: a value is put into field 0, the first field, and drput then
    // appends the record. The second record repeats both steps with an empty text.
    ASSERT_EQ(dfputno(table, 0, &block), 0);
    ASSERT_EQ(drput(table, &recno, DRPUT_APPEND), 0);
    ASSERT_EQ(dfputsno(table, 0, ""), 0);
    ASSERT_EQ(drput(table, &recno, DRPUT_APPEND), 0);
    ASSERT_EQ(dclose(table), 0);
    ASSERT_EQ(dexit(), 0);
    const auto result = dump({path()});
    EXPECT_EQ(result.status, tabdump::kStatusOk) << result.err;
    EXPECT_EQ(result.out, "42\n\n");
}

// A value is quoted when it holds the delimiter in use, a double quote or a line break, and a
// double quote inside it is doubled. The same table is dumped with two delimiters: "a,b" needs
// quotes under the comma and none under the semicolon, and "semi;colon" the other way round.
TEST_F(TabdumpTable, QuotesValuesAndHonoursTheDelimiter) {
    make_table(path(), {field("A", 'C', 12), field("B", 'N', 5, 1)},
               {{"a,b", "1.5"}, {"say \"hi\"", "2"}, {"semi;colon", "-3"}, {"two\nlines", "0"}});
    auto result = dump({path()});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "\"a,b\",1.5\n\"say \"\"hi\"\"\",2.0\nsemi;colon,-3.0\n\"two\nlines\",0.0\n");
    // Here the delimiter is joined to its option; the header test passes it as an argument of its
    // own. Both spellings have to work.
    result = dump({"-d;", path()});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "a,b;1.5\n\"say \"\"hi\"\"\";2.0\n\"semi;colon\";-3.0\n\"two\nlines\";0.0\n");
}

// The line of names uses the delimiter given with -d, just as the records do.
TEST_F(TabdumpTable, HeaderLineNamesTheFields) {
    make_table(path(), {field("NAME", 'C', 5), field("QTY", 'N', 3)}, {{"x", "1"}});
    const auto result = dump({"-H", "-d", "|", path()});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "NAME|QTY\nx|1\n");
}

// -S writes one line per field and no records, so the row put into the table must not show up in
// either output.
TEST_F(TabdumpTable, SchemaListsNameTypeWidthDecimals) {
    make_table(path(),
               {field("NAME", 'C', 20), field("PRICE", 'N', 8, 2), field("ADDED", 'D', 8),
                field("OK", 'L', 1), field("NOTE", 'M', 10)},
               {{"x", "1", "1/2/93", "T"}});
    auto result = dump({"-S", path()});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "NAME,C,20,0\nPRICE,N,8,2\nADDED,D,8,0\nOK,L,1,0\nNOTE,M,10,0\n");
    // Two options joined as -SH work like -S and -H apart. With -S, the header line names the four
    // columns of the list, not the fields of the table.
    result = dump({"-SH", "-d;", path()});
    EXPECT_EQ(result.out, "name;type;width;decimals\nNAME;C;20;0\nPRICE;N;8;2\nADDED;D;8;0\nOK;L;1;0\n"
                          "NOTE;M;10;0\n");
}

// A character field wider than 255 keeps the high byte of its width in the
// descriptor's decimals byte; the field list shows its width and no decimals.
TEST_F(TabdumpTable, SchemaGivesWideCharacterFieldsNoDecimals) {
    // 300 is 1 * 256 + 44, so the length byte holds 44 and the decimals byte 1. Code that took the
    // two bytes at face value would list the field as W,C,44,1 and cut its text after 44
    // characters.
    const std::string text(300, 'w');
    make_table(path(), {field("W", 'C', 300), field("PRICE", 'N', 8, 2)}, {{text, "1.5"}}, 6);
    const auto bytes = testutil::read_file(path());
    // These two checks secure the premise. If the width were stored in some other way, the rest of
    // the test would pass without touching the case it is about.
    ASSERT_EQ(bytes.at(32 + 16), 300 % 256);  // the first descriptor's length byte
    ASSERT_EQ(bytes.at(32 + 17), 300 / 256);  // and its decimals byte
    auto result = dump({"-S", path()});
    EXPECT_EQ(result.status, tabdump::kStatusOk) << result.err;
    EXPECT_EQ(result.out, "W,C,300,0\nPRICE,N,8,2\n");
    result = dump({path()});
    EXPECT_EQ(result.status, tabdump::kStatusOk) << result.err;
    EXPECT_EQ(result.out, text + ",1.50\n");
}

// A deleted record is only marked and keeps its place in the file, which is why -a can still write
// it, in its old position.
TEST_F(TabdumpTable, DeletedRecordsOnlyWithA) {
    // Each value equals its record number, so the output tells directly which records were left
    // out.
    make_table(path(), {field("N", 'N', 3)}, {{"1"}, {"2"}, {"3"}, {"4"}});
    ASSERT_EQ(dinit(20, 0), 0);
    int16_t table = -1;
    ASSERT_EQ(dopen(&table, path().c_str(), 0), 0);
    // Record numbers count from 1, unlike field numbers: deleting 2 and 4 leaves the values 1 and
    // 3.
    ASSERT_EQ(drdelete(table, 2), 0);
    ASSERT_EQ(drdelete(table, 4), 0);
    ASSERT_EQ(dclose(table), 0);
    ASSERT_EQ(dexit(), 0);
    auto result = dump({path()});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "1\n3\n");
    result = dump({"-a", path()});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "1\n2\n3\n4\n");
}

// Without records the output is wholly empty, not an empty line; -H still writes the names.
TEST_F(TabdumpTable, EmptyTableGivesOnlyTheHeaderLine) {
    make_table(path(), {field("N", 'N', 3)}, {});
    EXPECT_EQ(dump({path()}).out, "");
    EXPECT_EQ(dump({"-H", path()}).out, "N\n");
}

TEST_F(TabdumpTable, NulPaddingOfOtherWritersIsDroppedLikeBlanks) {
    make_table(path(), {field("NAME", 'C', 5)}, {{"ab"}});
    auto bytes = testutil::read_file(path());
    // This comes to 66, the first byte of NAME in the first record.
    const size_t field_at = 32 + 32 + 1 + 1;  // header, one descriptor, terminator, deletion flag
    // Stops the test if the layout is not the one assumed, before the next line overwrites the
    // wrong bytes.
    ASSERT_EQ(bytes.at(field_at), 'a');
    // "ab" takes 66 and 67 of the five bytes, so 68 to 70 are the padding, changed here from
    // blanks to NUL.
    bytes[field_at + 2] = bytes[field_at + 3] = bytes[field_at + 4] = 0;
    testutil::write_file(path(), bytes);
    const auto result = dump({path()});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "ab\n");
}

// The NULLs of other writers are empty values; -r writes every field's
// stored text (without its padding) instead, and a text that only looks
// like a NULL of another type stays a text.
TEST_F(TabdumpTable, NullsOfOtherWritersAreEmptyAndRawKeepsTheStoredText) {
    struct Case {
        FieldSpec column;
        std::string stored;  // the field's raw text
        std::string written;
        std::string raw;     // with -r
    };
    // What counts as NULL depends on the column type and on the exact text. In N and F columns it
    // is asterisks alone, with or without blanks before them, so " *1.00" stays a text. In a D
    // column it is eight zeros or a single 0 at the right end; a 0 at the left end or three zeros
    // are texts. In an L column it is "?". The same texts in a C column are ordinary values.
    const Case cases[] = {
        {field("N", 'N', 6, 2), "******", "", "******"},  // GDAL, pyshp
        {field("N", 'N', 6, 2), "   ***", "", "***"},
        {field("N", 'N', 6, 2), "", "", ""},
        {field("N", 'N', 6, 2), "  0.00", "0.00", "0.00"},
        {field("N", 'N', 6, 2), " *1.00", "*1.00", "*1.00"},
        {field("F", 'F', 6, 2), "******", "", "******"},
        {field("D", 'D', 8), "00000000", "", "00000000"},  // GDAL
        {field("D", 'D', 8), "       0", "", "0"},         // Perl XBase
        {field("D", 'D', 8), "", "", ""},
        {field("D", 'D', 8), "0       ", "0", "0"},        // no date, and no NULL
        {field("D", 'D', 8), "     000", "000", "000"},
        {field("D", 'D', 8), "20050607", "2005-06-07", "20050607"},
        {field("L", 'L', 1), "?", "", "?"},  // python3-dbf, XBase
        {field("L", 'L', 1), "", "", ""},
        {field("L", 'L', 1), "t", "T", "t"},
        {field("L", 'L', 1), "N", "F", "N"},
        {field("C", 'C', 6), "******", "******", "******"},
        {field("C", 'C', 6), "?", "?", "?"},
        {field("C", 'C', 6), "000000", "000000", "000000"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(1, char(c.column.type)) + " [" + c.stored + "]");
        // The second column marks where the first cell ends: an empty cell shows as ",k" and
        // cannot be mistaken for a missing one. The "=" stores the text as it stands, blanks
        // before it included.
        make_table(path(), {c.column, field("K", 'C', 1)}, {{"=" + c.stored, "k"}}, 2);
        auto result = dump({path()});
        EXPECT_EQ(result.status, tabdump::kStatusOk) << result.err;
        EXPECT_EQ(result.out, c.written + ",k\n");
        // Under -r the values lose their rewriting as well: a logical t stays t instead of T, and
        // a date keeps its eight digits.
        result = dump({"-r", path()});
        EXPECT_EQ(result.status, tabdump::kStatusOk) << result.err;
        EXPECT_EQ(result.out, c.raw + ",k\n");
        EXPECT_EQ(result.err, "");
    }
}

// Names come as the file stores them, under -H and in -S, whatever case
// another writer gave them.
TEST_F(TabdumpTable, NamesAreWrittenAsTheFileStoresThem) {
    // The table is first made with upper-case names, and the names in the file are then
    // overwritten, so the mixed case does not depend on what the library accepts or changes when
    // it creates a table.
    make_table(path(), {field("ISO_A2", 'C', 2), field("BOROCODE", 'N', 3), field("X", 'L', 1)}, {{"fr", "7", "T"}});
    auto bytes = testutil::read_file(path());
    const std::string stored[] = {"iso_a2", "BoroCode", "x"};
    // Descriptor i starts at 32 + 32 * i, with the name as its first bytes. Each new name is as
    // long as the one it replaces, so the bytes that end the name stay right; a shorter one would
    // keep the tail of the old name.
    for (size_t i = 0; i < 3; ++i) std::copy(stored[i].begin(), stored[i].end(), bytes.begin() + long(32 + 32 * i));
    testutil::write_file(path(), bytes);
    auto result = dump({"-H", path()});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "iso_a2,BoroCode,x\nfr,7,T\n");
    result = dump({"-S", path()});
    EXPECT_EQ(result.out, "iso_a2,C,2,0\nBoroCode,N,3,0\nx,L,1,0\n");
}

// A width of 254 still fits the single length byte. The number after it would come out wrong if
// the wide field were read too short or too long.
TEST_F(TabdumpTable, WideCharacterFieldsComeWhole) {
    const std::string wide(254, 'w');
    make_table(path(), {field("W", 'C', 254), field("N", 'N', 2)}, {{wide, "7"}});
    const auto result = dump({path()});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, wide + ",7\n");
}

// ---- Refusals ------------------------------------------------------------------

TEST_F(TabdumpTable, MissingTableIsRefusedWithTheLibrarysCodeAndText) {
    const auto result = dump({dir.file("absent.dbf")});
    EXPECT_EQ(result.status, tabdump::kStatusTable);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("absent.dbf"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("error " + std::to_string(DE_NOFILE)), std::string::npos) << result.err;
    EXPECT_NE(result.err.find(dstrerror(DE_NOFILE)), std::string::npos) << result.err;
}

// Each case spoils one byte of a good header, so the code that comes back can be due to that byte
// alone.
TEST_F(TabdumpTable, BrokenHeadersAreRefusedWithTheLibrarysCodeAndText) {
    struct Break {
        const char *what;
        size_t offset;
        uint8_t byte;
        int16_t code;
    };
    // The records here are 4 bytes long, one for the deletion flag and three for N. Setting byte
    // 10, the low byte of the record length, to 0 therefore makes the stored length 0.
    const Break breaks[] = {
        {"month 13", 2, 13, DE_HDRDATE},
        {"day 0", 3, 0, DE_HDRDATE},
        {"version byte", 0, 0x07, DE_NOTTABLE},
        {"record length", 10, 0, DE_RECLEN},
    };
    for (const Break &b : breaks) {
        SCOPED_TRACE(b.what);
        // Made afresh in each turn, so the byte broken in the turn before is whole again.
        make_table(path(), {field("N", 'N', 3)}, {{"1"}});
        auto bytes = testutil::read_file(path());
        ASSERT_GT(bytes.size(), b.offset);
        bytes[b.offset] = b.byte;
        testutil::write_file(path(), bytes);
        // The refusal must come before any output, be it the field list or the line of names,
        // hence the check for empty output under both options.
        for (const char *option : {"-S", "-H"}) {
            const auto result = dump({option, path()});
            EXPECT_EQ(result.status, tabdump::kStatusTable);
            EXPECT_EQ(result.out, "");
            EXPECT_NE(result.err.find("error " + std::to_string(b.code) + ": " + dstrerror(b.code)),
                      std::string::npos)
                << result.err;
        }
    }
}

// A table cut short: every whole record is dumped, and the refusal names
// the first record that is not there.
TEST_F(TabdumpTable, MissingRecordsAreRefusedAfterTheLengthWarning) {
    make_table(path(), {field("N", 'N', 3)}, {{"1"}, {"2"}, {"3"}});
    auto bytes = testutil::read_file(path());
    // With records of 4 bytes, dropping 3 bytes takes the end marker and the last two bytes of
    // record 3. Its flag and first character remain, so this is a record that begins but does not
    // end.
    bytes.resize(bytes.size() - 1 - 2);  // the marker and part of the last record
    testutil::write_file(path(), bytes);
    const auto result = dump({path()});
    EXPECT_EQ(result.status, tabdump::kStatusTable);
    EXPECT_NE(result.err.find("warning " + std::to_string(DW_FILELEN)), std::string::npos) << result.err;
    EXPECT_NE(result.err.find(": record 3: error " + std::to_string(DE_SHORTREAD) + ": " +
                              dstrerror(DE_SHORTREAD)),
              std::string::npos)
        << result.err;
    EXPECT_EQ(result.out, "1\n2\n") << "the whole records before the cut are dumped";
}

// A record read refusal names the record, and the dialect when -D forced it.
TEST_F(TabdumpTable, RecordRefusalNamesTheRecordAndAForcedDialect) {
    make_table(path(), {field("N", 'N', 3)}, {{"1"}});
    auto bytes = testutil::read_file(path());
    // Only the header is left, though it still counts one record. The length warning therefore
    // comes first and the refusal at record 1 follows.
    bytes.resize(bytes.size() - 1 - 4);  // the marker and the only record
    testutil::write_file(path(), bytes);
    const std::string warning = "tabdump: " + path() + ": warning " + std::to_string(DW_FILELEN) +
                                ": " + dstrerror(DW_FILELEN) + "\n";
    const std::string reason = ": error " + std::to_string(DE_SHORTREAD) + ": " +
                               dstrerror(DE_SHORTREAD) + "\n";
    // Both runs must fail alike; -D3 only adds the remark in brackets.
    const struct {
        std::vector<std::string> options;
        std::string what;
    } cases[] = {
        {{}, "record 1"},
        {{"-D3"}, "record 1 (dialect 3 forced by -D)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = c.options;
        args.push_back(path());
        const auto result = dump(args);
        EXPECT_EQ(result.status, tabdump::kStatusTable);
        EXPECT_EQ(result.out, "");
        // Compares the whole of standard error, which also fixes the order of the two lines and
        // rules out a third.
        EXPECT_EQ(result.err, warning + "tabdump: " + path() + ": " + c.what + reason);
    }
}

// A wrong file length by itself is a warning: the records are whole, so they are written and the
// status stays that of success. Compare the shortened tables above, where a record cannot be read.
TEST_F(TabdumpTable, LengthWarningAloneStillDumps) {
    make_table(path(), {field("N", 'N', 3)}, {{"1"}, {"2"}});
    auto bytes = testutil::read_file(path());
    bytes.push_back(0x1A);
    bytes.push_back(0x1A);  // neither of the accepted lengths
    testutil::write_file(path(), bytes);
    const auto result = dump({path()});
    EXPECT_EQ(result.status, tabdump::kStatusOk) << result.err;
    EXPECT_EQ(result.out, "1\n2\n");
    // The number 7 is written out here, so this check also notices a change of the constant's
    // value, which the tests using std::to_string(DW_FILELEN) would follow silently.
    EXPECT_NE(result.err.find("warning 7: " + std::string(dstrerror(DW_FILELEN))), std::string::npos)
        << result.err;
}

// Calls run() directly because the test has to supply the output stream itself.
TEST_F(TabdumpTable, UnwritableOutputGivesStatusThree) {
    make_table(path(), {field("N", 'N', 3)}, {{"1"}});
    // On Linux, writes to /dev/full fail as on a full disk. A row this short can wait in the stdio
    // buffer without an error, so run() has to flush and check the stream before it returns; the
    // fclose below comes too late to affect the status.
    std::FILE *full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    std::FILE *err = std::tmpfile();
    tabdump::Options options;
    options.path = path();
    EXPECT_EQ(tabdump::run(options, full, err), tabdump::kStatusOutput);
    // Needed between writing and reading on one stream; it also goes back to the start of the
    // message.
    std::rewind(err);
    // Zeroed, and read one byte short of its size, so the text always ends in a NUL.
    char message[256] = {};
    std::fread(message, 1, sizeof message - 1, err);
    EXPECT_NE(std::string(message).find("cannot write the output"), std::string::npos) << message;
    std::fclose(full);
    std::fclose(err);
}

}  // namespace
