// The command line: what each run prints on each stream and how it ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_helpers.h"
#include "support/testutil.h"

namespace {

using apptest::kBanner;
using apptest::run_tabload;

// Goes to standard output once for each option letter that is refused or lacks its argument, while
// the message naming the letter goes to standard error. So -sxy is expected to print it twice and
// --xyz, read as the letters -, x, y and z, four times. The cases compare whole streams, so a
// change of one character in the program's usage line has to be made here too.
constexpr const char *kUsage =
    "Usage: tabload [-v][-h][-s][-H][-m][-d<char>][-D<dialect>][-e<encoding>][-c<each|end>][-f<edfile] -i<infile> "
    "-o<outfile>\n";
// Holds just the part of the help below the usage line: the expected help is kUsage followed by
// this. That is why an unknown option before --help shows the usage twice, once for the refused
// letter and once as the head of the help.
constexpr const char *kHelpLines =
    "  -i infile       the delimited text file to read; - reads standard input\n"
    "  -o outfile      the table to create, or to append to when it exists\n"
    "  --create        create the table; refuse an output that exists\n"
    "  --overwrite     replace an existing output once the new table is complete\n"
    "  --append        append to the table; refuse an output that does not exist\n"
    "  --schema file   the table's fields, one NAME,TYPE,WIDTH,DECIMALS (or NAME,TYPE) a line, as tabdump -S lists "
    "them\n"
    "  -d char         the delimiter, a comma by default; \\t is a tab\n"
    "  -D dialect      the dialect of the table, 1 to 9 (1: dBASE III, the default)\n"
    "  -H              the first line holds the field names\n"
    "  --skip N        the first N lines of the input are not read\n"
    "  --comment C     a line whose first character is C is not read\n"
    "  -m              modern types; appends to other dBASE-family tables; too-wide text makes memo fields\n"
    "  --cut           a text longer than its field is cut to the width, not refused\n"
    "  --decimal-comma under -m, 1,50 is a number (with a delimiter other than ,)\n"
    "  -e encoding     the text's encoding, declared in <table>.cpg and the language driver:\n"
    "                  UTF-8, CP437, CP850, CP852, CP865, CP866, CP1250, CP1251, CP1252\n"
    "  --from encoding the input's encoding, converted to -e's\n"
    "  --replace       with --from, a character -e's encoding lacks becomes ?\n"
    "  -c each|end     commit the table at every write-back (each, the default) or at the close\n"
    "  -s              silent: no banner, no progress, no schema listing\n"
    "  -n, --dry-run   print the fields the table would get (name,type,width,decimals)\n"
    "  --progress      progress and a summary on standard error\n"
    "  -v, --version   print the version line\n"
    "  -h, --help      print this help\n"
    "  -f edfile       accepted and ignored\n";
// Expected without a banner and with status 0, even when an unknown letter came earlier on the
// command line and has already printed the usage.
constexpr const char *kVersion = "Version 1.0 Quillfen\n";

// Googletest builds a new fixture object for each TEST_F, so tables made by one test are not there
// for the next. Within one test the directory is shared by the runs of its loop, and a table left
// by one row is seen by later rows.
class OptionsTest : public ::testing::Test {
protected:
    // Two records of a text and a number. The last row of the first test depends on them: two
    // fields, two "Record" lines, and 2 decimals for the second field because 2.25 has more than
    // 1.5. Changing this text means changing that row.
    void SetUp() override { testutil::write_file(dir.file("in.csv"), "ab,1.5\ncd,2.25\n"); }
    testutil::TempDir dir;
};

// Rows that load a table name different outputs (t1 to t8 and t10), because a second load into an
// existing table would append instead of create. Rows that must stop before touching an output can
// share a name, t9.dbf, which is checked for absence after the loop.
TEST_F(OptionsTest, CommandLinesGiveTheirOutputAndStatus) {
    // Messages about a bad letter start with the path the program is run by, whereas those about a
    // bad value start with the plain word tabload. Only the first kind is built from this path.
    const std::string bin = apptest::tabload_bin();
    // Expected on standard error. With several bad letters the messages are joined in command line
    // order, and their usage lines are expected separately in the row's out.
    auto illegal = [&](char c) { return bin + ": illegal option -- " + c + "\n"; };
    auto needs = [&](char c) { return bin + ": option requires an argument -- " + c + "\n"; };
    // The progress of a load that is not silent, one line for each record of in.csv. It follows
    // the schema listing, so it ends the expected output.
    const std::string done = "Record 1\nRecord 2\n";
    const std::string help = std::string(kUsage) + kHelpLines;
    // The cause, worded by the system for a file that does not exist, goes to standard error. The
    // program's own "can't read input file" line goes to standard output, so a row with a missing
    // input needs both texts.
    const std::string unreadable = "tabload: cannot read nothere.csv: No such file or directory\n";
    // The statuses tell how far a run got: 1 for no input named, 2 for no output named, 3 for an
    // input that cannot be read, 8 for an option value or combination that is refused. Input comes
    // before output in these checks, so a run lacking both ends with 1. A status of 8 comes with
    // an empty standard output even without -s, since the refusal precedes the banner. A bad
    // letter or an overlong delimiter does not end the run: it goes on and may still end with 0.
    const struct {
        const char *what;
        // The arguments after the program name. File names in them are relative, so they mean
        // files in the test's temporary directory, where the loop runs the program.
        std::vector<std::string> args;
        // Out and err are compared apart, so a row fixes the order of lines within a stream but
        // not how the two streams interleave.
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
        {"help", {"-h"}, help, "", 0},
        {"help as a whole argument", {"--help"}, help, "", 0},
        {"silent and help in one argument", {"-sh"}, help, "", 0},
        {"help stops parsing before an unknown option", {"-h", "-x"}, help, "", 0},
        {"unknown option before the help", {"-x", "--help"}, kUsage + help, illegal('x'), 0},
        {"help after a run's options", {"-s", "-i", "in.csv", "-o", "t9.dbf", "--help"}, help, "", 0},
        {"version as a whole argument", {"--version"}, kVersion, "", 0},
        {"version as a whole argument stops parsing", {"--version", "-x"}, kVersion, "", 0},
        {"--help as the argument of -i is a file name", {"-s", "-i", "--help"}, "missing -o<outfile>\n", "", 2},
        {"--help after the end of the options is ignored", {"-s", "--", "--help"}, "missing -i<infile>\n", "", 1},
        {"--help after a file name is ignored", {"-s", "in.csv", "--help"}, "missing -i<infile>\n", "", 1},
        {"--help within a group is letters", {"-s--help"}, std::string(kUsage) + kUsage + help,
         illegal('-') + illegal('-'), 0},
        {"another long option keeps the letters' rules", {"-s", "--xyz"},
         std::string(kUsage) + kUsage + kUsage + kUsage + "missing -i<infile>\n",
         illegal('-') + illegal('x') + illegal('y') + illegal('z'), 1},
        {"-c with another text is refused before a file is touched", {"-c", "never", "-i", "in.csv", "-o", "t9.dbf"},
         "", "tabload: -c must be \"each\" or \"end\", not \"never\"\n", 8},
        {"-c is refused where it stands", {"-s", "-cEnd", "-x"}, "", "tabload: -c must be \"each\" or \"end\", not \"End\"\n",
         8},
        {"-e with an unknown encoding is refused before a file is touched",
         {"-e", "latin1", "-i", "in.csv", "-o", "t9.dbf"}, "",
         "tabload: -e must name an encoding tabload knows (UTF-8, CP437, CP850, CP852, CP865, CP866, CP1250, CP1251, "
         "CP1252), not \"latin1\"\n",
         8},
        {"--skip without a number", {"--skip", "x", "-i", "in.csv", "-o", "t9.dbf"}, "",
         "tabload: --skip must be a number of lines, not \"x\"\n", 8},
        {"--skip with a sign", {"--skip=-1", "-i", "in.csv", "-o", "t9.dbf"}, "",
         "tabload: --skip must be a number of lines, not \"-1\"\n", 8},
        {"--skip as the last argument", {"-i", "in.csv", "-o", "t9.dbf", "--skip"}, "",
         "tabload: --skip needs an argument\n", 8},
        {"--comment of two characters", {"--comment", "##", "-i", "in.csv", "-o", "t9.dbf"}, "",
         "tabload: --comment must be one character, not \"##\"\n", 8},
        {"--from with an unknown encoding", {"--from", "latin1", "-e", "CP1252", "-i", "in.csv", "-o", "t9.dbf"}, "",
         "tabload: --from must name an encoding tabload knows (UTF-8, CP437, CP850, CP852, CP865, CP866, CP1250, "
         "CP1251, CP1252), not \"latin1\"\n",
         8},
        {"--from without -e", {"--from", "UTF-8", "-i", "in.csv", "-o", "t9.dbf"}, "",
         "tabload: --from needs -e, the encoding of the table\n", 8},
        {"--replace without --from", {"--replace", "-e", "CP1252", "-i", "in.csv", "-o", "t9.dbf"}, "",
         "tabload: --replace goes with --from\n", 8},
        {"--decimal-comma with the comma as delimiter", {"-m", "--decimal-comma", "-i", "in.csv", "-o", "t9.dbf"}, "",
         "tabload: --decimal-comma needs a delimiter other than a comma (-d)\n", 8},
        {"--decimal-comma without -m", {"-d;", "--decimal-comma", "-i", "in.csv", "-o", "t9.dbf"}, "",
         "tabload: --decimal-comma goes with -m\n", 8},
        {"--overwrite and --create", {"--overwrite", "--create", "-i", "in.csv", "-o", "t9.dbf"}, "",
         "tabload: --overwrite and --create cannot both be given\n", 8},
        {"--schema with an empty value", {"--schema=", "-i", "in.csv", "-o", "t9.dbf"}, "",
         "tabload: --schema must name a file\n", 8},
        {"an option that takes no value given one", {"-s", "--cut=yes", "-i", "in.csv", "-o", "t9.dbf"}, "",
         "tabload: --cut takes no argument, not \"yes\"\n", 8},
        {"a long option's value joined by =", {"-s", "--comment=#", "-i", "in.csv", "-o", "t10.dbf"}, "", "", 0},
        {"progress without -s", {"-i", "in.csv", "-o", "t8.dbf"},
         std::string(kBanner) + "scanning input file\nMaximum field count is 2\n"
             "Name FLD_0 type C length   3 decimal  0\nName FLD_1 type N length   5 decimal  2\n" + done,
         "", 0},
    };
    // The checks are EXPECT, not ASSERT, so a row that fails does not hide the rows after it. Rows
    // share the directory and run in table order.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const auto run = run_tabload(c.args, dir.path());
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.status, c.status);
    }
    // The silent loads print nothing and end with 0, so the file is the proof that they wrote
    // where they were told. For the two rows that repeat an option it shows which one counted:
    // t2.dbf exists because the second -o replaced no/dir/t.dbf.
    for (const char *t : {"t1.dbf", "t2.dbf", "t3.dbf", "t4.dbf", "t5.dbf", "t6.dbf", "t7.dbf", "t8.dbf"})
        EXPECT_TRUE(testutil::file_exists(dir.file(t))) << t;
    // One check covers the rows that name t9.dbf, whether they were refused or ended in the help:
    // a table made by one of them would still be lying here.
    EXPECT_FALSE(testutil::file_exists(dir.file("t9.dbf")));
    // The .cpg file declares the encoding given by -e. Some refused rows carry a valid -e CP1252,
    // so this would appear if the refusal came after the encoding had been written out.
    EXPECT_FALSE(testutil::file_exists(dir.file("t9.cpg")));
}

// The delimiter, joined to -d or as the next argument, shows in the number
// of fields the scan finds.
TEST_F(OptionsTest, DelimiterOptionSetsTheDelimiter) {
    // The line splits differently for each delimiter, so the count identifies the one in use: a
    // semicolon gives a / b,c / d, which is 3; a comma gives a;b / c;d, which is 2; a character
    // that is not in the line gives 1.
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
    // Numbers the outputs t0.dbf, t1.dbf and so on, so that each row creates its own table and
    // none appends to the table of the row before.
    int n = 0;
    for (const auto &c : cases) {
        std::vector<std::string> args = c.args;
        const std::string out = "t" + std::to_string(n++) + ".dbf";
        // The delimiter options stay in front of -i and -o. An empty argument after -d therefore
        // has to reach the program as an argument of its own; if it were dropped, -d would take -i
        // as its value.
        args.insert(args.end(), {"-i", "semi.csv", "-o", out});
        SCOPED_TRACE(args[0]);
        const auto run = run_tabload(args, dir.path());
        // Zero is expected for the refused delimiters as well: the refusal leaves the earlier
        // delimiter in force and the load goes on.
        EXPECT_EQ(run.status, 0) << run.out;
        // Under -s there is no listing to read the count from, so this row checks that the s in
        // the group still silences the run and that the rest of the group is taken without a
        // complaint.
        if (c.args[0] == "-sd;") {
            EXPECT_EQ(run.out, "");
        } else {
            // Searched for, not compared whole, because the banner, the field listing and perhaps
            // a "no delimiter" line surround it. The newline after the number keeps an expected 1
            // from matching a count such as 12.
            EXPECT_NE(run.out.find("Maximum field count is " + std::to_string(c.fields) + "\n"), std::string::npos)
                << run.out;
        }
    }
}

// -d '\t': the two characters backslash and t stand for a tab; any other
// text of two or more characters is no delimiter, as before.
TEST_F(OptionsTest, DelimiterEscapeStandsForATab) {
    // As with the semicolon line, the count names the delimiter: a tab gives a / b,c / d, which is
    // 3, and the default comma gives 2.
    testutil::write_file(dir.file("tabs.csv"), "a\tb,c\td\n");
    const struct {
        std::vector<std::string> args;
        // The C++ literals double the backslash: "\\t" is two characters, "\\\\t" three and
        // "\\t\\t" four, while "\t" is the tab itself.
        const char *out;  // before the listing
        int fields;
    } cases[] = {
        {{"-d", "\\t"}, "", 3},
        {{"-d\\t"}, "", 3},
        {{"-d", "\t"}, "", 3},              // a tab itself
        {{"-d", "\\n"}, "no delimiter\n", 2},  // no other escape: the comma stays
        {{"-d", "\\\\t"}, "no delimiter\n", 2},
        {{"-d", "\\t\\t"}, "no delimiter\n", 2},
    };
    int n = 0;
    for (const auto &c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-i", "tabs.csv", "-o", "tab" + std::to_string(n++) + ".dbf"});
        // The four arguments added above make 5 in the joined form and 6 when the delimiter is an
        // argument of its own. Only in the second case is args[1] the delimiter, so only then is
        // it added to the trace.
        SCOPED_TRACE(args[0] + (args.size() > 5 ? " " + args[1] : ""));
        const auto run = run_tabload(args, dir.path());
        EXPECT_EQ(run.status, 0) << run.out;
        // Compares just the start of the output, which works because a refusal is printed while
        // the options are read, ahead of the banner. An empty expectation compares zero
        // characters, so those rows rest on the count below.
        EXPECT_EQ(run.out.substr(0, std::string(c.out).size()), c.out);
        EXPECT_NE(run.out.find("Maximum field count is " + std::to_string(c.fields) + "\n"), std::string::npos)
            << run.out;
    }
}

}  // namespace
