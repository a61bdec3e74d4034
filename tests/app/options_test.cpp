// The command line: what each run prints on each stream and how it ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_helpers.h"
#include "support/testutil.h"

namespace {

using apptest::run_tabload;

constexpr const char *kBanner =
    "TABLOAD -- delimited text to dBASE table converter, Quillfen\n"
    "   Version 1.0 (2026), free software under the MIT License\n";
constexpr const char *kUsage = "Usage: tabload [-v][-s][-d<char>][-D<dialect>][-f<edfile] -i<infile> -o<outfile>\n";
constexpr const char *kVersion = "Version 1.0 Quillfen\n";

class OptionsTest : public ::testing::Test {
protected:
    void SetUp() override { testutil::write_file(dir.file("in.csv"), "ab,1.5\ncd,2.25\n"); }
    testutil::TempDir dir;
};

TEST_F(OptionsTest, CommandLinesGiveTheirOutputAndStatus) {
    const std::string bin = apptest::tabload_bin();
    auto illegal = [&](char c) { return bin + ": illegal option -- " + c + "\n"; };
    auto needs = [&](char c) { return bin + ": option requires an argument -- " + c + "\n"; };
    const std::string done = "Record 1\nRecord 2\n";
    const std::string unreadable = "tabload: cannot read nothere.csv: No such file or directory\n";
    const struct {
        const char *what;
        std::vector<std::string> args;
        std::string out;
        std::string err;
        int status;
    } cases[] = {
        {"version", {"-v"}, kVersion, "", 0},
        {"version with other options", {"-v", "-i", "in.csv"}, kVersion, "", 0},
        {"silent and version in one argument", {"-sv"}, kVersion, "", 0},
        {"version stops parsing before an unknown option", {"-v", "-x"}, kVersion, "", 0},
        {"unknown option before the version", {"-x", "-v"}, std::string(kUsage) + kVersion, illegal('x'), 0},
        {"colon as an option", {"-:", "-v"}, std::string(kUsage) + kVersion, illegal(':'), 0},
        {"nothing given", {}, std::string(kBanner) + "missing -i<infile>\n", "", 1},
        {"silent, nothing given", {"-s"}, "missing -i<infile>\n", "", 1},
        {"both missing: only the first is reported", {"-s", "-d;"}, "missing -i<infile>\n", "", 1},
        {"no output", {"-i", "in.csv"}, std::string(kBanner) + "missing -o<outfile>\n", "", 2},
        {"silent, no output", {"-s", "-i", "in.csv"}, "missing -o<outfile>\n", "", 2},
        {"a file name ends the options", {"-s", "in.csv", "-i", "in.csv", "-o", "t.dbf"}, "missing -i<infile>\n", "", 1},
        {"a lone minus ends the options", {"-s", "-", "-i", "in.csv"}, "missing -i<infile>\n", "", 1},
        {"double minus ends the options", {"-s", "--", "-i", "in.csv"}, "missing -i<infile>\n", "", 1},
        {"missing option argument", {"-s", "-i"}, std::string(kUsage) + "missing -i<infile>\n", needs('i'), 1},
        {"missing -o argument", {"-s", "-i", "in.csv", "-o"}, std::string(kUsage) + "missing -o<outfile>\n",
         needs('o'), 2},
        {"usage comes before the banner", {"-q", "-i", "in.csv"},
         std::string(kUsage) + kBanner + "missing -o<outfile>\n", illegal('q'), 2},
        {"unknown letters in a group are each reported", {"-sxy"}, std::string(kUsage) + kUsage + "missing -i<infile>\n",
         illegal('x') + illegal('y'), 1},
        {"missing input file", {"-i", "nothere.csv", "-o", "t.dbf"},
         std::string(kBanner) + "can't read input file: nothere.csv\n", unreadable, 3},
        {"input is checked before the output", {"-s", "-i", "nothere.csv", "-o", "no/dir/t.dbf"},
         "can't read input file: nothere.csv\n", unreadable, 3},
        {"long delimiter is refused and the run goes on", {"-s", "-dab", "-i", "nothere.csv", "-o", "t.dbf"},
         "no delimiter\ncan't read input file: nothere.csv\n", unreadable, 3},
        {"second -i wins", {"-s", "-i", "nothere.csv", "-i", "in.csv", "-o", "t1.dbf"}, "", "", 0},
        {"second -o wins", {"-s", "-o", "no/dir/t.dbf", "-i", "in.csv", "-o", "t2.dbf"}, "", "", 0},
        {"-f has no effect", {"-s", "-f", "edit.txt", "-i", "in.csv", "-o", "t3.dbf"}, "", "", 0},
        {"-f joined with its argument", {"-s", "-fedit.txt", "-i", "in.csv", "-o", "t4.dbf"}, "", "", 0},
        {"unknown option between -i and -o: the run goes on", {"-s", "-i", "in.csv", "-x", "-o", "t5.dbf"}, kUsage,
         illegal('x'), 0},
        {"-d as the last argument", {"-s", "-i", "in.csv", "-o", "t6.dbf", "-d"}, kUsage, needs('d'), 0},
        {"arguments after the options are ignored", {"-s", "-i", "in.csv", "-o", "t7.dbf", "extra", "-x"}, "", "", 0},
        {"progress without -s", {"-i", "in.csv", "-o", "t8.dbf"},
         std::string(kBanner) + "scanning input file\nMaximum field count is 2\n"
             "Name FLD_0 type C length   3 decimal  0\nName FLD_1 type N length   5 decimal  2\n" + done,
         "", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const auto run = run_tabload(c.args, dir.path());
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.status, c.status);
    }
    for (const char *t : {"t1.dbf", "t2.dbf", "t3.dbf", "t4.dbf", "t5.dbf", "t6.dbf", "t7.dbf", "t8.dbf"})
        EXPECT_TRUE(testutil::file_exists(dir.file(t))) << t;
}

// The delimiter, joined to -d or as the next argument, shows in the number
// of fields the scan finds.
TEST_F(OptionsTest, DelimiterOptionSetsTheDelimiter) {
    testutil::write_file(dir.file("semi.csv"), "a;b,c;d\n");
    const struct {
        std::vector<std::string> args;
        int fields;
    } cases[] = {
        {{"-d;"}, 3},
        {{"-d", ";"}, 3},
        {{"-d", ""}, 1},           // NUL: every line one field
        {{"-d;", "-dab"}, 3},      // refused: the delimiter stays ';'
        {{"-dab"}, 2},             // refused: the delimiter stays ','
        {{"-sd;"}, 3},
        {{"-d\xA7"}, 1},
    };
    int n = 0;
    for (const auto &c : cases) {
        std::vector<std::string> args = c.args;
        const std::string out = "t" + std::to_string(n++) + ".dbf";
        args.insert(args.end(), {"-i", "semi.csv", "-o", out});
        SCOPED_TRACE(args[0]);
        const auto run = run_tabload(args, dir.path());
        EXPECT_EQ(run.status, 0) << run.out;
        if (c.args[0] == "-sd;") {
            EXPECT_EQ(run.out, "");
        } else {
            EXPECT_NE(run.out.find("Maximum field count is " + std::to_string(c.fields) + "\n"), std::string::npos)
                << run.out;
        }
    }
}

}  // namespace
