// -m: the value forms (dates, logical words, numbers) and the type each
// column gets from them, at every boundary of the rules; -H in the scan:
// the header names the fields and counts for no type or width.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app_helpers.h"
#include "dates.h"
#include "record_reader.h"
#include "modern.h"
#include "scan.h"
#include "support/testutil.h"

namespace {

TEST(ModernDates, ReadTheFourFormsOfTheGregorianCalendar) {
    const struct {
        const char *text;
        const char *stored;  // nullptr: no date of the -m forms
    } cases[] = {
        {"2024-01-31", "20240131"}, {"2024/01/31", "20240131"}, {"1/2/2005", "20050102"},
        {"01/02/2005", "20050102"}, {"12/31/1999", "19991231"}, {"0001-01-01", "00010101"},
        {"9999-12-31", "99991231"}, {"2/29/2000", "20000229"},  {"2024-02-29", "20240229"},
        // Two-digit years by the POSIX rule: 69 to 99 are 1969 to 1999, 00
        // to 68 are 2000 to 2068.
        {"1/2/05", "20050102"},     {"1/2/68", "20680102"},     {"1/2/69", "19690102"},
        {"12/31/99", "19991231"},   {"1/1/00", "20000101"},     {"2/29/00", "20000229"},
        {"02/29/68", "20680229"},   {"2/29/69", nullptr},
        // Dates that do not exist.
        {"2023-02-29", nullptr},    {"1900-02-29", nullptr},    {"2/29/1900", nullptr},
        {"0000-01-01", nullptr},    {"13/1/05", nullptr},       {"0/1/05", nullptr},
        {"1/32/05", nullptr},       {"4/31/2024", nullptr},     {"2024-00-10", nullptr},
        // Other shapes.
        {"2024-1-31", nullptr},     {"2024/1/31", nullptr},     {"1-2-2005", nullptr},
        {"1/2/5", nullptr},         {"1/2/005", nullptr},       {"123/1/2005", nullptr},
        {"1/2/20050", nullptr},     {"20240131", nullptr},      {"24-01-31", nullptr},
        {"2024-01-31T10", nullptr}, {"1//2005", nullptr},       {"1/2/2005/", nullptr},
        {"a/2/2005", nullptr},      {"", nullptr},              {"/", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        tabload::StoredDate stored = "unset";
        EXPECT_EQ(tabload::read_date(c.text, tabload::kDateModernScan, stored) == tabload::DateRead::Date,
                  c.stored != nullptr);
        if (c.stored) {
            EXPECT_STREQ(stored, c.stored);
        }
    }
    // A D field under -m also takes the stored form, YYYYMMDD, which the
    // scan reads as a number; without -m a D field takes neither M/D/YY by
    // the POSIX rule nor YYYY/MM/DD (they go to the library's date format).
    tabload::StoredDate stored;
    EXPECT_EQ(tabload::read_date("20240131", tabload::kDateModernLoad, stored), tabload::DateRead::Date);
    EXPECT_STREQ(stored, "20240131");
    EXPECT_EQ(tabload::read_date("1/2/05", tabload::kDateLoad, stored), tabload::DateRead::Other);
    EXPECT_EQ(tabload::read_date("2024/01/31", tabload::kDateLoad, stored), tabload::DateRead::Other);
}

TEST(ModernValues, LogicalWordsInAnyCase) {
    const struct {
        const char *text;
        char letter;
    } cases[] = {
        {"T", 'T'},    {"t", 'T'},     {"Y", 'T'},     {"y", 'T'},   {"TRUE", 'T'}, {"True", 'T'},
        {"yes", 'T'},  {"YeS", 'T'},   {"F", 'F'},     {"f", 'F'},   {"N", 'F'},    {"n", 'F'},
        {"FALSE", 'F'}, {"false", 'F'}, {"NO", 'F'},   {"No", 'F'},  {"TX", 0},     {"yess", 0},
        {"tru", 0},    {"1", 0},       {"0", 0},       {"?", 0},     {"", 0},       {"T ", 0},
        {"nope", 0},   {"ON", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(tabload::logical_word(c.text), c.letter);
    }
}

TEST(ModernValues, NumbersWithoutExponentOrLeadingZero) {
    const struct {
        const char *text;
        bool number;
        bool negative = false;
        int64_t integer_digits = 0;
        int64_t decimals = 0;
    } cases[] = {
        {"7", true, false, 1, 0},
        {"0", true, false, 1, 0},
        {"-0", true, true, 1, 0},
        {"+5", true, false, 1, 0},
        {"0.5", true, false, 1, 1},
        {".5", true, false, 1, 1},
        {"-.25", true, true, 1, 2},
        {"5.", true, false, 1, 0},
        {"298.25", true, false, 3, 2},
        {"-1234.5", true, true, 4, 1},
        {"123456789012345", true, false, 15, 0},            // 15 significant digits
        {"0.000000000000001", true, false, 1, 15},          // leading zeros are not significant
        {"123456789012345.00", true, false, 15, 2},         // nor zeros that end the decimals
        {"100000000000000", true, false, 15, 0},
        {"1000000000000000", false},                        // 16 integer digits are significant
        {"1234567890123456", false},
        {"1.234567890123456", false},
        {"02134", false},                                   // a leading zero before another digit
        {"007", false},
        {"00", false},
        {"-05", false},
        {"00.5", false},
        {"1e3", false},                                     // no exponent
        {"1E3", false},
        {"1D2", false},
        {"1.2.3", false},
        {".", false},
        {"-", false},
        {"+", false},
        {"", false},
        {"--5", false},
        {"5-", false},
        {"1,5", false},
        {" 5", false},                                      // the callers drop the white space first
        {"0x10", false},
        {"inf", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        tabload::NumberShape shape{};
        ASSERT_EQ(tabload::modern_number(c.text, shape), c.number);
        if (!c.number) continue;
        EXPECT_EQ(shape.negative, c.negative);
        EXPECT_EQ(shape.integer_digits, c.integer_digits);
        EXPECT_EQ(shape.decimals, c.decimals);
    }
}

// One field of a listing.
struct Listed {
    const char *name;
    char type;
    int width;
    int decimals;
};

std::string listing(const std::vector<Listed> &fields) {
    std::string text;
    char line[96];
    for (const Listed &f : fields) {
        std::snprintf(line, sizeof line, "Name %s type %c length %3d decimal %2d\n", f.name, f.type, f.width,
                      f.decimals);
        text += line;
    }
    return text;
}

class ModernScan : public ::testing::Test {
protected:
    // What the scan printed of the input under the choices; the list in
    // fields, the lines of the longest values in lines.
    std::string scan(const std::string &text, tabload::ScanChoices choices, char delimiter = ',') {
        testutil::write_file(dir.file("in.csv"), text);
        std::FILE *f = std::fopen(dir.file("in.csv").c_str(), "r");
        EXPECT_NE(f, nullptr);
        tabload::RecordReader reader(f, delimiter, choices.modern);
        tabload::ScanStatus status = tabload::ScanStatus::NoMemory;
        const std::string out = apptest::capture_stdout(
            [&] { status = tabload::scan_input(reader, false, choices, fields, lines); });
        EXPECT_EQ(status, tabload::ScanStatus::Done);
        std::fclose(f);
        return out;
    }
    std::string modern_listing(const std::string &text) {
        const std::string out = scan(text, {false, true});
        const size_t at = out.find("Name ");
        return at == std::string::npos ? "" : out.substr(at);
    }
    testutil::TempDir dir;
    tabload::FieldList fields;
    tabload::AppArray<int64_t> lines;
};

// Each rule, and each boundary of it; the widths are those the table is
// created with (an L field 1, a C field as wide as its longest value).
TEST_F(ModernScan, EachColumnGetsTheFirstTypeThatHoldsForEveryValue) {
    const struct {
        const char *what;
        std::string input;
        char type;
        int width;
        int decimals = 0;
    } cases[] = {
        // D
        {"ISO dates", "2024-01-31\n1993-08-16\n", 'D', 8},
        {"slashed year first", "2024/01/31\n", 'D', 8},
        {"month/day/four-digit year", "1/2/2005\n12/31/1999\n", 'D', 8},
        {"month/day/two-digit year", "2/1/05\n12/31/99\n", 'D', 8},
        {"the forms mixed, and empty values", "2024-01-31\n\n1/2/05\n2024/12/01\n", 'D', 8},
        {"a date that does not exist is text", "2024-01-31\n2023-02-29\n", 'C', 10},
        {"eight digits are a number, not a date", "20240131\n", 'N', 8},
        {"a date and a number are text", "2024-01-31\n5\n", 'C', 10},
        // L
        {"logical letters", "T\nf\nY\nn\n", 'L', 1},
        {"logical words", "TRUE\nfalse\nYes\nNO\n", 'L', 1},
        {"N alone is a logical word", "N\nN\n", 'L', 1},
        {"state codes are text", "N\nTX\nFL\nNY\n", 'C', 2},
        {"a logical word and a number are text", "T\n1\n", 'C', 1},
        {"a word that is not one of the eight", "yes\nyep\n", 'C', 3},
        // N
        {"single digits are numbers", "7\n0\n3\n", 'N', 1},
        {"integers", "12\n-345\n6\n", 'N', 4},
        {"decimals set the width as stored", "1.5\n22.75\n", 'N', 5, 2},
        {"integer digits and decimals of different values", "100\n2.5\n", 'N', 5, 1},
        {"a fraction is stored with its zero", ".5\n-.25\n", 'N', 5, 2},
        {"a plus sign is not stored", "+5\n+12\n", 'N', 2},
        {"a point without decimals", "5.\n", 'N', 1},
        {"blanks around a number", "298.25 \n  12\n", 'N', 6, 2},
        {"a tab around a number", "\t42\n", 'N', 2},
        {"a quoted number is a number", "\"12\"\n\"3.5\"\n", 'N', 4, 1},
        {"zero", "0\n", 'N', 1},
        {"a ZIP code with a leading zero is text", "02134\n10001\n", 'C', 5},
        {"007 is text", "007\n", 'C', 3},
        {"an exponent is text", "1e3\n", 'C', 3},
        {"15 significant digits", "123456789012345\n", 'N', 15},
        {"16 significant digits are text", "1234567890123456\n", 'C', 16},
        {"zeros ending the decimals are not significant", "123456789012345.00\n", 'N', 18, 2},
        {"15 decimals", "0.000000000000001\n", 'N', 17, 15},
        {"16 decimals are text", "0.0000000000000001\n", 'C', 18},
        {"width 19 is a number", "123456789012345\n0.123\n", 'N', 19, 3},
        {"width 20 is text", "123456789012345\n0.1234\n", 'C', 15},
        {"a negative number at width 19", "-12345678901234\n0.123\n", 'N', 19, 3},
        // C
        {"text is as wide as its longest value", "abc\nabcdef\n", 'C', 6},
        {"a UTF-8 text counts its bytes", "\xC3\x85lesund\n", 'C', 8},
        {"blanks count in a text", "ab  \n", 'C', 4},
        {"empty values only", "\n\n", 'C', 1},
        {"blank values only", "   \n\t\n", 'C', 1},
        {"a quoted empty value is empty", "\"\"\n", 'C', 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(modern_listing(c.input), listing({{"FLD_0", c.type, c.width, c.decimals}}));
    }
}

TEST_F(ModernScan, TheLineOfEachFieldsLongestValueIsKept) {
    scan("ab,1\nabcd,22\n\nabc,333\n", {false, true});
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], 2);
    EXPECT_EQ(lines[1], 4);
    scan("name\nab\nabcd\n", {true, true});  // the header is line 1
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], 3);
}

// The header names the fields and moves no type or width; the field count
// is the largest of all lines, the header's included.
TEST_F(ModernScan, TheHeaderNamesTheFieldsAndCountsForNothingElse) {
    const struct {
        const char *what;
        std::string input;
        tabload::ScanChoices choices;
        std::string out;  // after "scanning input file\n"
    } cases[] = {
        {"-H: the default rules on the other lines", "Name,Qty,When\nbolt,12,1/2/93\nnut,7.5,12/25/93\n", {true, false},
         "Maximum field count is 3\n" + listing({{"NAME", 'C', 5, 0}, {"QTY", 'N', 4, 1}, {"WHEN", 'D', 8, 0}})},
        {"-H -m", "Name,Qty,When\nbolt,12,2024-01-31\nnut,7.5,\n", {true, true},
         "Maximum field count is 3\n" + listing({{"NAME", 'C', 4, 0}, {"QTY", 'N', 4, 1}, {"WHEN", 'D', 8, 0}})},
        {"a long header name sets no width", "a very long header\nab\n", {true, true},
         "Maximum field count is 1\n" + listing({{"A_VERY_LON", 'C', 2, 0}})},
        {"a header wider than the records", "a,b,c\n1,2\n", {true, true},
         "Maximum field count is 3\n" + listing({{"A", 'N', 1, 0}, {"B", 'N', 1, 0}, {"C", 'C', 1, 0}})},
        {"records wider than the header", "a\n1,x\n", {true, true},
         "Maximum field count is 2\n" + listing({{"A", 'N', 1, 0}, {"FLD_1", 'C', 1, 0}})},
        {"the header alone", "id,name\n", {true, false},
         "Maximum field count is 2\n" + listing({{"ID", 'N', 1, 0}, {"NAME", 'N', 1, 0}})},
        {"-m without -H: the first line is data", "Name,Qty\nbolt,12\n", {false, true},
         "Maximum field count is 2\n" + listing({{"FLD_0", 'C', 4, 0}, {"FLD_1", 'C', 3, 0}})},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(scan(c.input, c.choices), "scanning input file\n" + c.out);
    }
}

// Every allocation the choices add fails in turn: the scan says memory ran
// out, as for the default's.
TEST_F(ModernScan, FailedAllocationsOfTheChoicesAreOutOfMemory) {
    testutil::write_file(dir.file("in.csv"), "\"a\"\"b\",c\n1,2\n");
    int failures = 0;
    for (int nth = 1;; ++nth) {
        ASSERT_LT(nth, 30);
        std::FILE *f = std::fopen(dir.file("in.csv").c_str(), "r");
        ASSERT_NE(f, nullptr);
        tabload::RecordReader reader(f, ',', true);
        tabload::app_alloc_fail_at(nth);
        tabload::ScanStatus status = tabload::ScanStatus::Done;
        const std::string out = apptest::capture_stdout(
            [&] { status = tabload::scan_input(reader, false, {true, true}, fields, lines); });
        tabload::app_alloc_fail_at(0);
        std::fclose(f);
        if (status == tabload::ScanStatus::Done) break;
        ++failures;
        EXPECT_EQ(status, tabload::ScanStatus::NoMemory);
        EXPECT_NE(out.find("Error allocating memory for scan\n"), std::string::npos) << nth;
        EXPECT_EQ(fields.data(), nullptr);
    }
    EXPECT_GE(failures, 5);  // the reader, the list, the columns, the lines, the header's copy, the names' index
}

}  // namespace

namespace {

// --decimal-comma: the one comma of a text with no point is its decimal
// separator; thousands separators leave the text as it is.
TEST(DecimalComma, OneCommaWithoutAPointIsTheDecimalSeparator) {
    const struct {
        const char *text;
        size_t comma;
        const char *as_point;
    } cases[] = {
        {"1,50", 1, "1.50"},          {"-0,5", 2, "-0.5"},         {",5", 0, ".5"},
        {"12", std::string_view::npos, "12"},           {"1.5", std::string_view::npos, "1.5"},
        {"1.234,50", std::string_view::npos, "1.234,50"}, {"1,234,5", std::string_view::npos, "1,234,5"},
        {"", std::string_view::npos, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(tabload::decimal_comma_at(c.text), c.comma);
        tabload::DecimalPoint point;
        EXPECT_EQ(point.of(c.text), c.as_point);
    }
    // A text longer than any number is left as it is.
    const std::string long_text = std::string(100, '1') + ",5";
    tabload::DecimalPoint point;
    EXPECT_EQ(point.of(long_text), long_text);
}

}  // namespace
