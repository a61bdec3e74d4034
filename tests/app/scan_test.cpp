// The scan: field count, types, widths and decimals inferred from the
// values, and the listing printed.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "alloc.h"
#include "app_helpers.h"
#include "record_reader.h"
#include "scan.h"
#include "support/testutil.h"

namespace {

using tabload::ScanStatus;

// One field of a listing.
struct Column {
    char type;
    int width;
    int decimals;
};

// Builds the listing a scan should print from the expected columns, so a case gives just type,
// width and decimals. The name comes from the position, and the padding has to match the scan's
// own output byte for byte: a first column {'N', 6, 2} gives "Name FLD_0 type N length   6 decimal
// 2".
std::string listing(const std::vector<Column> &columns) {
    std::string text;
    char line[96];
    for (size_t i = 0; i < columns.size(); ++i) {
        std::snprintf(line, sizeof line, "Name FLD_%zu type %c length %3d decimal %2d\n", i,
                      columns[i].type, columns[i].width, columns[i].decimals);
        text += line;
    }
    return text;
}

// Each scan goes through one input file and one field list, so a test that scans several times
// also checks that a new result replaces the one before.
class ScanTest : public ::testing::Test {
protected:
    // Scans the text; gives what the scan printed, the list in fields.
    std::string scan(const std::string &text, char delimiter, bool silent = false,
                     ScanStatus expected = ScanStatus::Done) {
        testutil::write_file(dir.file("in.csv"), text);
        std::FILE *f = std::fopen(dir.file("in.csv").c_str(), "r");
        // The ASSERT macros return without a value and cannot be used in a function that returns a
        // string, so a failed open is recorded here and does not stop the helper.
        EXPECT_NE(f, nullptr);
        // The last argument turns off the reading of quoted line breaks, so every physical line is
        // a record, even one with an unclosed quote.
        tabload::RecordReader reader(f, delimiter, false);
        ScanStatus status = ScanStatus::Done;
        // The capture returns the printed text, so the status and the field list come out of the
        // lambda by reference.
        const std::string out = apptest::capture_stdout(
            [&] { status = tabload::scan_input(reader, silent, fields); });
        EXPECT_EQ(status, expected);
        std::fclose(f);
        return out;
    }
    // Cuts off the progress and count lines before the first "Name ", leaving text that compares
    // directly with listing(). A scan that listed no field gives an empty string.
    std::string scan_listing(const std::string &text, char delimiter = ',') {
        const std::string out = scan(text, delimiter);
        const size_t at = out.find("Name ");
        return at == std::string::npos ? "" : out.substr(at);
    }
    testutil::TempDir dir;
    tabload::FieldList fields;
};

// Widths other than a date's leave one byte beyond the longest value: "abc" needs 3 and gets 4,
// "22.75" needs 5 and gets 6. A date is always 8 wide, however short its text.
TEST_F(ScanTest, PrintsCountAndListingExactly) {
    EXPECT_EQ(scan("abc,1.5,1/2/93,T\nxy,22.75,12/25/93,n\n", ','),
              "scanning input file\n"
              "Maximum field count is 4\n"
              "Name FLD_0 type C length   4 decimal  0\n"
              "Name FLD_1 type N length   6 decimal  2\n"
              "Name FLD_2 type D length   8 decimal  0\n"
              "Name FLD_3 type L length   2 decimal  0\n");
    EXPECT_EQ(tabload::field_count(fields), 4);
    ASSERT_NE(fields.data(), nullptr);
    EXPECT_STREQ(fields[1].name, "FLD_1");
    EXPECT_EQ(fields[1].type, 'N');
    EXPECT_EQ(fields[1].width, 6);
    EXPECT_EQ(fields[1].decimals, 2);
}

TEST_F(ScanTest, SilentScanPrintsNothing) {
    EXPECT_EQ(scan("a,b\n", ',', true), "");
    EXPECT_EQ(tabload::field_count(fields), 2);
}

// An empty input is a successful scan: the count is 0 but the list has storage. A null data() is
// what the failure tests below expect, so the two outcomes stay distinct.
TEST_F(ScanTest, EmptyInputHasNoFields) {
    EXPECT_EQ(scan("", ','), "scanning input file\nMaximum field count is 0\n");
    EXPECT_EQ(tabload::field_count(fields), 0);
    EXPECT_NE(fields.data(), nullptr);
}

// The N widths here are the larger of two sums: the longest value plus one, and the longest
// integer part plus a point plus the most decimals. For 100 and 2.5 these are 3 + 1 = 4 and 3 + 1
// + 1 = 5, so the width is 5. A sum of 20 makes the field C, which falls back to the longest value
// plus one: 12 digits give 13.
TEST_F(ScanTest, InfersTypesWidthsAndDecimals) {
    // A type is settled over all lines of a column. Empty unquoted values leave it open, while
    // values of different kinds make it C: 12 and then T give C with width 3. Enclosing quotes add
    // nothing to the width.
    const struct {
        const char *what;
        std::string input;
        std::vector<Column> columns;
        // Comes last so that a row can leave it out and get the comma.
        char delimiter = ',';
    } cases[] = {
        {"the longest line sets the count", "a,b,c\n1,2,3,4,5\n",
         {{'C', 2, 0}, {'C', 2, 0}, {'C', 2, 0}, {'C', 2, 0}, {'C', 2, 0}}},
        {"one character makes N text", "10\n5\n20\n", {{'C', 3, 0}}},
        {"numbers with decimals", "1.5\n22.75\n", {{'N', 6, 2}}},
        {"integer part and decimals set the width", "100\n2.5\n", {{'N', 5, 1}}},
        {"a negative part counts its sign", "-12\n0.25\n", {{'N', 6, 2}}},
        {"a bare fraction prints a leading zero", "-.5\n.25\n", {{'N', 5, 2}}},
        {"empty values keep N", "\n\n", {{'N', 1, 0}}},
        {"empty values among numbers", "12\n\n345\n", {{'N', 4, 0}}},
        {"dates", "1/2/93\n12/25/93\n", {{'D', 8, 0}}},
        {"empty values among dates", "\n1/2/93\n\n", {{'D', 8, 0}}},
        {"four-digit year is text", "12/25/1993\n", {{'C', 11, 0}}},
        {"date that does not exist is text", "02/29/00\n", {{'C', 9, 0}}},
        {"date with a letter is text", "1a/05/93\n", {{'C', 9, 0}}},
        {"leap day of 1992", "02/29/92\n", {{'D', 8, 0}}},
        {"logical letters", "Y\nn\nT\n", {{'L', 2, 0}}},
        {"logical words", "T\nyes\nno\n", {{'L', 4, 0}}},
        {"number before a date makes text", "123456789012\n1/2/93\n", {{'C', 13, 0}}},
        {"number before a logical letter makes text", "12\nT\n", {{'C', 3, 0}}},
        {"text after a date", "1/2/93\nabc\n", {{'C', 8, 0}}},
        {"width survives a date", "\n12/25/93\nabcdefghijk\n", {{'C', 12, 0}}},
        {"long text before a date", "abcdefghijklmnop\n1/2/93\n", {{'C', 17, 0}}},
        {"non-logical value after logical letters", "T\nx\n", {{'C', 2, 0}}},
        {"digit after logical letters", "T\n1\n", {{'C', 2, 0}}},
        {"dates after logical letters", "T\n1/2/93\n", {{'C', 7, 0}}},
        {"quoted text", "\"abc\"\n", {{'C', 4, 0}}},
        {"quoted date", "\"12/25/93\"\n", {{'D', 8, 0}}},
        {"quoted empty value", "\"\"\n", {{'C', 1, 0}}},
        {"quoted number is text", "\"12\"\n", {{'C', 3, 0}}},
        {"quoted logical letter", "\"T\"\n\"f\"\n", {{'L', 2, 0}}},
        {"quoted other character", "\"x\"\n", {{'C', 2, 0}}},
        {"quoted digit", "\"5\"\n", {{'C', 2, 0}}},
        {"quoted other character after logical letters", "T\n\"x\"\n", {{'C', 2, 0}}},
        {"quoted word after logical letters", "T\n\"yes\"\n", {{'C', 4, 0}}},
        {"quoted date after logical letters", "T\n\"1/2/93\"\n", {{'C', 7, 0}}},
        {"quoted letter after a date", "1/2/93\n\"T\"\n", {{'C', 8, 0}}},
        {"quoted delimiter", "\"a,b\",1.5\n", {{'C', 4, 0}, {'N', 4, 1}}},
        {"doubled quotes count once", "\"a\"\",b\"\n", {{'C', 5, 0}}},
        {"lone quote is one character", "\"\n", {{'C', 2, 0}}},
        {"unclosed quote", "\"ab,cd\n", {{'C', 4, 0}, {'C', 3, 0}}},
        {"leading blank is text", " 12\n", {{'C', 4, 0}}},
        {"negative number", "-5\n", {{'N', 3, 0}}},
        {"trailing minus is text", "15-\n", {{'C', 4, 0}}},
        {"two points is text", "1.2.3\n", {{'C', 6, 0}}},
        {"address is text", "10.0.0.1\n", {{'C', 9, 0}}},
        {"bare minus is text", "-\n", {{'C', 2, 0}}},
        {"bare point is text", ".\n", {{'C', 2, 0}}},
        {"fifteen digits stay N", "123456789012345\n", {{'N', 16, 0}}},
        {"sixteen digits are text", "1234567890123456\n", {{'C', 17, 0}}},
        {"fifteen decimals stay N", "0.000000000000001\n", {{'N', 18, 15}}},
        // A value that makes the field C adds no decimals.
        {"sixteen decimals are text", "0.0000000000000001\n", {{'C', 19, 0}}},
        {"width 20 is text", "100000000000\n0.0000001\n", {{'C', 13, 0}}},
        {"decimals of the N values before stay", "1.25\n0.0000000000000001\n", {{'C', 19, 2}}},
        {"width 19 stays N", "10000000000\n0.0000001\n", {{'N', 19, 7}}},
        {"decimals kept after N", "1.25\nabc\n", {{'C', 5, 2}}},
        {"point as delimiter", "12.75\n", {{'N', 3, 0}, {'N', 3, 0}}, '.'},
        {"semicolon delimiter", "a;1.5\n", {{'C', 2, 0}, {'N', 4, 1}}, ';'},
        {"delimiter 167", "ab\xA7" "12\n", {{'C', 3, 0}, {'N', 3, 0}}, '\xA7'},
        {"NUL delimiter", "a,b;c\n", {{'C', 6, 0}}, '\0'},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(scan_listing(c.input, c.delimiter), listing(c.columns));
    }
}

TEST_F(ScanTest, ValuesLongerThanAWidthCanSayAreNeverWrapped) {
    // With its extra byte this value needs 40001, which would turn into -25535 in a signed
    // sixteen-bit width; the 70000 digits below would turn into 4465. Both must stop at 32767.
    const std::string huge(40000, 'a');
    EXPECT_EQ(scan_listing(huge + "\n" + std::string(70000, '7') + "\n"),
              listing({{'C', 32767, 0}}));
    // 70000 digits after the point: the value makes the field C, so its
    // decimals do not count, and its width is more than a width can say.
    scan("0." + std::string(69999, '0') + "1\n", ',', true);
    ASSERT_NE(fields.data(), nullptr);
    EXPECT_EQ(fields[0].type, 'C');
    EXPECT_EQ(fields[0].width, 32767);
    EXPECT_EQ(fields[0].decimals, 0);
}

TEST_F(ScanTest, FieldCountsBeyondSixteenBitsAreHandedOverAsTooMany) {
    const std::string line(40000, ',');  // 40001 fields
    const std::string out = scan(line + "\n", ',');
    EXPECT_NE(out.find("Maximum field count is 40001\n"), std::string::npos);
    EXPECT_NE(out.find("Name FLD_40000 type N length   1 decimal  0\n"), std::string::npos);
    // Only this count is capped. The listing and the list itself still cover all 40001 fields,
    // which is why index 40000 can be read below.
    EXPECT_EQ(tabload::field_count(fields), 32767);
    ASSERT_NE(fields.data(), nullptr);
    EXPECT_STREQ(fields[40000].name, "FLD_40000");
}

// Fails the allocations of a scan one at a time, in the order they are made. The number in each
// row depends on that order, so an allocation added earlier in the scan shifts the rows after it.
TEST_F(ScanTest, FailedAllocationPrintsItsMessage) {
    const struct {
        const char *what;
        int nth;
        const char *out;
    } cases[] = {
        {"the reader's buffer", 1, "scanning input file\nError allocating memory for scan\n"},
        // The count is printed all the same: the pass goes on counting.
        {"the scan's working state", 2,
         "scanning input file\nMaximum field count is 2\nError allocating memory for scan\n"},
        {"the field list", 3, "scanning input file\nMaximum field count is 2\nError allocating memory for scan\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        tabload::app_alloc_fail_at(c.nth);
        EXPECT_EQ(scan("a,b\n", ',', false, ScanStatus::NoMemory), c.out);
        EXPECT_EQ(fields.data(), nullptr);
        // Set again because the scan above has already run into its failure; the silent scan needs
        // one of its own.
        tabload::app_alloc_fail_at(c.nth);
        // A silent scan prints no message even when it fails, so the status is the caller's only
        // sign.
        EXPECT_EQ(scan("a,b\n", ',', true, ScanStatus::NoMemory), "");
    }
}

TEST_F(ScanTest, ReadErrorIsReportedNotTakenForTheEnd) {
    // On Linux a directory opens for reading but every read from it fails, which gives a real read
    // error without a special stream.
    std::FILE *f = std::fopen(dir.path().c_str(), "r");
    ASSERT_NE(f, nullptr);
    tabload::RecordReader reader(f, ',', false);
    const std::string out = apptest::capture_stdout(
        [&] { EXPECT_EQ(tabload::scan_input(reader, false, fields), ScanStatus::ReadError); });
    // No count line may follow: "Maximum field count is 0" would make the failure look like an
    // empty input.
    EXPECT_EQ(out, "scanning input file\n");
    EXPECT_EQ(fields.data(), nullptr);
    std::fclose(f);
}

}  // namespace
