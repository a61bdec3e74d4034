// The round trip: tabload makes a table from an input within its rules, and
// tabdump's output of that table gives back the input's values.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "helpers.h"
#include "support/testutil.h"

namespace {

using tabdump_test::parse_delimited;
using tabdump_test::run_program;
using Rows = std::vector<std::vector<std::string>>;

class RoundTrip : public ::testing::Test {
protected:
    // Loads the input into a new table and dumps it; returns tabdump's output.
    std::string load_and_dump(const std::string &input, const std::vector<std::string> &load_options,
                              const std::vector<std::string> &dump_options) {
        std::remove(dir.file("t.dbf").c_str());  // a new table, not an append
        testutil::write_file(dir.file("in.csv"), input);
        std::vector<std::string> args = load_options;
        args.insert(args.end(), {"-s", "-i", "in.csv", "-o", "t.dbf"});
        const auto loaded = run_program(tabdump_test::kTabload, args, dir.path());
        EXPECT_EQ(loaded.status, 0) << loaded.out << loaded.err;
        args = dump_options;
        args.push_back("t.dbf");
        const auto dumped = run_program(tabdump_test::kTabdump, args, dir.path());
        EXPECT_EQ(dumped.status, 0) << dumped.err;
        EXPECT_EQ(dumped.err, "");
        return dumped.out;
    }
    std::string schema() {
        return run_program(tabdump_test::kTabdump, {"-S", "t.dbf"}, dir.path()).out;
    }

    testutil::TempDir dir;
};

// Values in the forms tabdump writes come back byte for byte: texts (quoted
// where they hold the delimiter or a quote), integers, numbers with their
// column's decimals, dates as mm/dd/yy (the form tabload reads, which
// tabdump writes under -y), T and F, and empty values where the type keeps
// them empty (C and D).  No single-character values: one of them makes a
// numeric column C.
TEST_F(RoundTrip, CanonicalInputComesBackByteForByte) {
    const struct {
        char delimiter;
        std::string input;
    } cases[] = {
        {',',
         "bolt 6 mm,120,0.15,07/05/94,T\n"
         "\"hinge, brass\",18,4.50,12/31/95,F\n"
         "\"say \"\"hi\"\"\",-2500,-0.02,01/02/93,T\n"
         ",10,10.00,,F\n"
         "tab\there,99999,123456.78,02/29/96,T\n"},
        {';',
         "a,b;11;1.5;12/25/99\n"
         "\"semi;colon\";22;-3.0;01/01/00\n"
         "plain;333;0.5;\n"},
        {'\t',
         "one two\t12\tT\n"
         "\"x\ty\"\t-1\tF\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(1, c.delimiter));
        const std::string d(1, c.delimiter);
        EXPECT_EQ(load_and_dump(c.input, {"-d" + d}, {"-y", "-d" + d}), c.input);
    }
    EXPECT_EQ(schema(), "FLD_0,C,8,0\nFLD_1,N,3,0\nFLD_2,L,1,0\n");
}

// Values in other forms that tabload reads come back with the same meaning;
// dates in tabdump's own form, year-month-day.
TEST_F(RoundTrip, OtherFormsComeBackWithTheSameValues) {
    const std::string input =
        "1/2/93,y,2.5,-7,\"\"\"quoted\"\" start\",lone\rcarriage\r\n"
        "12/25/93,N,10,3.25,x\"y\"z,\n"
        ",t,,,\n"
        "06/30/94\n";
    const Rows expected = {
        {"1993-01-02", "T", "2.5", "-7.00", "\"quoted\" start", "lone\rcarriage"},
        {"1993-12-25", "F", "10.0", "3.25", "x\"y\"z", ""},
        {"", "T", "0.0", "0.00", "", ""},
        {"1994-06-30", "", "", "", "", ""},  // fields a line does not reach are blank
    };
    const std::string output = load_and_dump(input, {}, {});
    EXPECT_EQ(parse_delimited(output, ','), expected) << output;
    EXPECT_EQ(schema(), "FLD_0,D,8,0\nFLD_1,L,1,0\nFLD_2,N,4,1\nFLD_3,N,5,2\nFLD_4,C,15,0\n"
                        "FLD_5,C,14,0\n");
}

// The dump is itself an input: appending it to the table it came from adds
// the same records again.  tabload reads dates as mm/dd/yy, so the dump is
// made with -y.
TEST_F(RoundTrip, AppendingTheDumpRepeatsTheRecords) {
    const std::string input = "\"a,b\",1.5,12/25/93,T\nc,2.0,,F\n";
    const std::string once = load_and_dump(input, {}, {"-y"});
    testutil::write_file(dir.file("again.csv"), once);
    const auto appended =
        run_program(tabdump_test::kTabload, {"-s", "-i", "again.csv", "-o", "t.dbf"}, dir.path());
    ASSERT_EQ(appended.status, 0) << appended.out;
    const auto twice = run_program(tabdump_test::kTabdump, {"-y", "t.dbf"}, dir.path());
    EXPECT_EQ(twice.out, once + once);
}

}  // namespace
