// The converter's guarantees beyond the classic behaviour: whole lines,
// counters that do not wrap, quoted delimiters, schemas that hold their own
// input, blank fields for short lines, and the input read as a text stream.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_helpers.h"
#include "support/testutil.h"

namespace {

using apptest::field;
using apptest::run_tabload;
using Records = std::vector<std::string>;

// Each test has its own temporary directory, so what t.dbf holds is decided by the test alone. A
// run that finds no t.dbf creates it from the input; one that finds it appends to its fields.
// Tests choose the mode by calling make_table first, by loading twice, or by removing the file.
class GuaranteeTest : public ::testing::Test {
protected:
    // The input and output names go in after the caller's options and are relative, as tabload
    // runs inside the directory. Tests that check the listing pass {} to drop the default -s.
    apptest::Run load(const std::string &input, std::vector<std::string> options = {"-s"},
                      const std::string &output = "t.dbf") {
        testutil::write_file(dir.file("in.csv"), input);
        options.insert(options.end(), {"-i", "in.csv", "-o", output});
        return run_tabload(options, dir.path());
    }
    // Each string is a raw record: the deletion flag byte, a blank here, then the fields with
    // nothing between them.
    Records records(const std::string &output = "t.dbf") { return testutil::read_table(dir.file(output)).records(); }

    testutil::TempDir dir;
};

TEST_F(GuaranteeTest, LongLineIsOneRecord) {
    // 32 values of 9 characters and 31 commas make 319 characters, well past the 238 asserted
    // below.
    std::string line;
    for (int i = 0; i < 32; ++i) line += (i ? "," : "") + std::string("abcdefgh") + char('A' + i % 26);
    ASSERT_GT(line.size(), 238u);
    const auto r = load(line + "\nlast\n", {});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("Maximum field count is 32\n"), std::string::npos);
    EXPECT_NE(r.out.find("Record 2\n"), std::string::npos);
    EXPECT_EQ(r.out.find("Record 3\n"), std::string::npos);
    const Records recs = records();
    ASSERT_EQ(recs.size(), 2u);
    std::string expected = " ";
    // A created character field is one wider than its longest value, hence the blank after each 9
    // characters.
    for (int i = 0; i < 32; ++i) expected += std::string("abcdefgh") + char('A' + i % 26) + " ";
    EXPECT_EQ(recs[0], expected);
}

// Of the 500 characters the first 10 are kept, and the 12 after the comma still reaches B,
// right-aligned in width 3. The cut does not change the exit status.
TEST_F(GuaranteeTest, LongValueIsCutByItsFieldNotSplitIntoRecords) {
    apptest::make_table(dir.file("t.dbf"), {field("A", 'C', 10), field("B", 'N', 3)});
    const auto r = load(std::string(500, 'x') + ",12\n");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(records(), (Records{" xxxxxxxxxx 12"}));
}

TEST_F(GuaranteeTest, RecordCounterGoesPast32767) {
    std::string text;
    for (int i = 0; i < 40000; ++i) text += "ab\n";
    const auto r = load(text, {});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("\nRecord 32768\n"), std::string::npos);
    // 13 is the length of the last line, "Record 40000\n"; the size test comes first so that the
    // subtraction cannot wrap.
    EXPECT_TRUE(r.out.size() > 13 && r.out.substr(r.out.size() - 13) == "Record 40000\n");
    const auto bytes = testutil::read_file(dir.file("t.dbf"));
    ASSERT_GE(bytes.size(), 8u);
    // Bytes 4 to 7 of the header are the record count, low byte first: 40000 is 0x9C40, stored as
    // 40 9C 00 00.
    EXPECT_EQ(bytes[4] | bytes[5] << 8 | bytes[6] << 16 | bytes[7] << 24, 40000);
    EXPECT_EQ(records().size(), 40000u);
}

TEST_F(GuaranteeTest, FieldCountAbove32767IsRefusedNotWrapped) {
    // 65537 fields would wrap to 1 in a 16-bit count.
    const auto r = load(std::string(65536, ';') + "\n", {"-s", "-d;"});
    // Under -s the failure line still goes to standard output; the count and the limit go to
    // standard error.
    EXPECT_EQ(r.out, "Failed to create file t.dbf\n");
    EXPECT_EQ(r.err, "tabload: cannot create t.dbf: 65537 fields; a dialect-1 table holds at most 128; error -27: " +
                         std::string(dstrerror(DE_FIELDNO)) + "\n");
    EXPECT_EQ(r.status, 6);
}

TEST_F(GuaranteeTest, QuotedFieldsProtectDelimiters) {
    const auto r = load("\"a\"\",b\",\"x,y\"\n\"ab,c\n");
    EXPECT_EQ(r.status, 0) << r.out;
    // The first line's fields are quoted; the second line's quote is never
    // closed, so its field is unquoted and ends at the delimiter.
    EXPECT_EQ(records(), (Records{" a\",b x,y ", " \"ab  c   "}));
}

// The type and width must suit the whole column, not just its first value. 100 and 2.5 need three
// integer digits and one decimal, so the field is 5 wide and holds 100.0. 11 integer digits, a
// point and 7 decimals fill 19 characters and stay numeric; with 12 digits the column becomes
// text. 02/29/00 is text because 1900 was no leap year.
TEST_F(GuaranteeTest, SchemaHoldsEveryValueOfItsInput) {
    const struct {
        const char *what;
        std::string input;
        Records records;
    } cases[] = {
        {"integer part and decimals", "100\n2.5\n", {" 100.0", "   2.5"}},
        {"negative fraction", "-.5\n.25\n", {" -0.50", "  0.25"}},
        {"widest numeric field", "10000000000\n0.0000001\n",
         {" 10000000000.0000000", "           0.0000001"}},
        {"too wide for a numeric field", "100000000000\n0.0000001\n",
         {" 100000000000 ", " 0.0000001    "}},
        {"sixteen digits", "1234567890123456\n", {" 1234567890123456 "}},
        {"address", "10.0.0.1\n1.5\n", {" 10.0.0.1 ", " 1.5      "}},
        {"two points", "1.2.3\n", {" 1.2.3 "}},
        {"trailing minus", "15-\n", {" 15- "}},
        {"leap day of 1900", "02/29/00\n1/2/93\n", {" 02/29/00 ", " 1/2/93   "}},
        {"letter in a date", "1a/05/93\n1/2/93\n", {" 1a/05/93 ", " 1/2/93   "}},
        {"number before a date", "123456789012\n1/2/93\n", {" 123456789012 ", " 1/2/93       "}},
        {"text after a date", "1/2/93\nabc\n", {" 1/2/93  ", " abc     "}},
        {"width survives a date", "\n12/25/93\nabcdefghijk\n", {"             ", " 12/25/93    ", " abcdefghijk "}},
        {"text after logical letters", "T\nx\n", {" T ", " x "}},
        {"quoted character after a logical letter", "T\n\"x\"\n", {" T ", " x "}},
        {"quoted digit", "\"5\"\n12\n", {" 5  ", " 12 "}},
        {"dates with empty cells", "1/2/93\n\n12/25/93\n", {" 19930102", "         ", " 19931225"}},
        {"logical words after a letter", "Y\nyes\nno\n\n", {" T", " T", " F", " F"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Without this the next case would append to the previous case's fields instead of
        // deriving its own.
        std::remove(dir.file("t.dbf").c_str());
        const auto r = load(c.input);
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(records(), c.records);
    }
}

// The short lines leave their number and logical fields blank, where an empty value that is
// present would store 0 and F. Each follows a full record, so values carried over from it would
// show.
TEST_F(GuaranteeTest, FieldsALineDoesNotReachAreBlank) {
    // Create mode, and append mode after a full record.
    ASSERT_EQ(load("abc,1.5,1/2/93,T\nd\n").status, 0);
    ASSERT_EQ(load("efg,2.5,12/25/93,F\nh\n").status, 0);
    EXPECT_EQ(records(), (Records{" abc  1.519930102T", " d                ", " efg  2.519931225F",
                                  " h                "}));
}

TEST_F(GuaranteeTest, ValuesPastTheLastFieldAreIgnored) {
    apptest::make_table(dir.file("t.dbf"), {field("A", 'C', 2)});
    const auto r = load("ab,cd,ef\ngh,x\n");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(records(), (Records{" ab", " gh"}));
}

// D and d mark an exponent as e does, so 1D2 is 100. -7.25d-1 is -0.725, stored as -0.7 with one
// decimal, and the empty last line still makes a record, of 0.0.
TEST_F(GuaranteeTest, NumbersFollowTheDecimalRule) {
    apptest::make_table(dir.file("t.dbf"), {field("N", 'N', 8, 1)});
    const auto r = load("1D2\n2.5e1\n  42\n-7.25d-1\n\n");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(records(), (Records{"    100.0", "     25.0", "     42.0", "     -0.7", "      0.0"}));
}

TEST_F(GuaranteeTest, InputIsReadAsATextStream) {
    // The explicit length keeps the NUL and what follows it in the input. The CR before a line
    // feed is dropped, while the lone one between b and c stays as data.
    const std::string input = std::string("a\r\nb\rc\nd\0e,f\nlast\x1A", 19) + "after,the,mark\n";
    const auto r = load(input, {});
    EXPECT_EQ(r.status, 0) << r.out;
    // The NUL ends the third line's text, so that line has one field; the
    // byte 26 ends the input.
    EXPECT_NE(r.out.find("Maximum field count is 1\n"), std::string::npos);
    EXPECT_EQ(records(), (Records{" a    ", " b\rc  ", " d    ", " last "}));
}

TEST_F(GuaranteeTest, DelimitersFrom128To255Work) {
    // The literal is split because \xA7 would otherwise take the digits 12 into its escape. The
    // second \xA7 inside the quotes is data.
    const auto r = load("caf\xE9\xA7" "12\xA7\"x\xA7y\"\n", {"-s", "-d\xA7"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(records(), (Records{" caf\xE9  12x\xA7y "}));
}

TEST_F(GuaranteeTest, NulDelimiterKeepsEveryLineOneField) {
    const auto r = load("a,b;c\nd\n", {"-s", "-d", ""});
    EXPECT_EQ(r.status, 0) << r.out;
    // The commas and semicolons stay in the value: a,b;c takes 5 characters and the field is 6
    // wide, so d is followed by 5 blanks.
    EXPECT_EQ(records(), (Records{" a,b;c ", " d     "}));
}

}  // namespace
