// tabdump's command line.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "helpers.h"
#include "tabdb.h"
#include "tabdump.h"

namespace {

// One command line and what parsing it must give. The last three members have defaults, so a row
// names them only when it sets them. A row with ok set has a null error; a row without it must
// give one, because the test searches the message for it.
struct ParseCase {
    std::vector<const char *> args;
    bool ok;
    bool header, deleted, schema;
    char delimiter;
    const char *path;
    const char *error;  // part of the message on failure
    int dialect = 0;
    bool two_digit_years = false;
    bool raw = false;
};

// The accepted rows cover a value joined to its option or in the next argument, grouped letters,
// and options after the table. In "-Hd|" the group ends at d, and the rest is its value. "-d\t"
// passes a real tab, while "-d\\t" passes a backslash and a t, which must also be read as a tab;
// "-d\\n" gets no such reading and is refused. The dialect must be one plain digit: "02" and " 2"
// are refused although their value would be 2.
const ParseCase kCases[] = {
    {{"t.dbf"}, true, false, false, false, ',', "t.dbf", nullptr},
    {{"-H", "-a", "t.dbf"}, true, true, true, false, ',', "t.dbf", nullptr},
    {{"-HaS", "t.dbf"}, true, true, true, true, ',', "t.dbf", nullptr},
    {{"-d;", "t.dbf"}, true, false, false, false, ';', "t.dbf", nullptr},
    {{"-d", ";", "t.dbf"}, true, false, false, false, ';', "t.dbf", nullptr},
    {{"-Hd|", "t.dbf"}, true, true, false, false, '|', "t.dbf", nullptr},
    {{"-d\t", "t.dbf"}, true, false, false, false, '\t', "t.dbf", nullptr},
    {{"-d\xA7", "t.dbf"}, true, false, false, false, '\xA7', "t.dbf", nullptr},
    {{"t.dbf", "-S"}, true, false, false, true, ',', "t.dbf", nullptr},
    {{"--", "-odd.dbf"}, true, false, false, false, ',', "-odd.dbf", nullptr},
    {{"-"}, true, false, false, false, ',', "-", nullptr},
    {{"-D2", "t.dbf"}, true, false, false, false, ',', "t.dbf", nullptr, 2},
    {{"-D", "9", "t.dbf"}, true, false, false, false, ',', "t.dbf", nullptr, 9},
    {{"-HD1", "t.dbf"}, true, true, false, false, ',', "t.dbf", nullptr, 1},
    {{"t.dbf", "-D4", "-d;"}, true, false, false, false, ';', "t.dbf", nullptr, 4},
    {{"-y", "t.dbf"}, true, false, false, false, ',', "t.dbf", nullptr, 0, true},
    {{"-Sya", "t.dbf"}, true, false, true, true, ',', "t.dbf", nullptr, 0, true},
    {{"-d\\t", "t.dbf"}, true, false, false, false, '\t', "t.dbf", nullptr},
    {{"-d", "\\t", "t.dbf"}, true, false, false, false, '\t', "t.dbf", nullptr},
    {{"-rH", "t.dbf"}, true, true, false, false, ',', "t.dbf", nullptr, 0, false, true},
    {{"t.dbf", "-r"}, true, false, false, false, ',', "t.dbf", nullptr, 0, false, true},
    {{"-d\\n", "t.dbf"}, false, false, false, false, ',', "", "one character"},
    {{"--helpx", "t.dbf"}, false, false, false, false, ',', "", "illegal option -- -"},
    {{"-D02", "t.dbf"}, false, false, false, false, ',', "", "from 1 to 9, not \"02\""},
    {{}, false, false, false, false, ',', "", "no table named"},
    {{"-H"}, false, false, false, false, ',', "", "no table named"},
    {{"a.dbf", "b.dbf"}, false, false, false, false, ',', "", "only one table"},
    {{"-x", "t.dbf"}, false, false, false, false, ',', "", "illegal option -- x"},
    {{"t.dbf", "-d"}, false, false, false, false, ',', "", "requires an argument -- d"},
    {{"-d", "", "t.dbf"}, false, false, false, false, ',', "", "one character"},
    {{"-dab", "t.dbf"}, false, false, false, false, ',', "", "one character"},
    {{"-d\"", "t.dbf"}, false, false, false, false, ',', "", "one character"},
    {{"-d\n", "t.dbf"}, false, false, false, false, ',', "", "one character"},
    {{"-d\r", "t.dbf"}, false, false, false, false, ',', "", "one character"},
    {{"t.dbf", "-D"}, false, false, false, false, ',', "", "requires an argument -- D"},
    {{"-D0", "t.dbf"}, false, false, false, false, ',', "", "the dialect must be a number from 1 to 9, not \"0\""},
    {{"-D10", "t.dbf"}, false, false, false, false, ',', "", "from 1 to 9, not \"10\""},
    {{"-D", "x", "t.dbf"}, false, false, false, false, ',', "", "from 1 to 9, not \"x\""},
    {{"-D-1", "t.dbf"}, false, false, false, false, ',', "", "from 1 to 9, not \"-1\""},
    {{"-D", "", "t.dbf"}, false, false, false, false, ',', "", "from 1 to 9, not \"\""},
    {{"-D 2", "t.dbf"}, false, false, false, false, ',', "", "from 1 to 9, not \" 2\""},
};

TEST(TabdumpOptions, ParsesEveryFormAndRefusesWhatIsWrong) {
    for (const ParseCase &c : kCases) {
        // Holds the program's name and the arguments but no closing null pointer as main's argv
        // has, so the parser has to go by the count.
        std::vector<const char *> argv{"tabdump"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        std::string trace;
        // The brackets keep empty and blank arguments visible in a failure:
        // [tabdump][-D][][t.dbf].
        for (const char *a : argv) trace += std::string("[") + a + "]";
        SCOPED_TRACE(trace);

        std::FILE *err = std::tmpfile();
        ASSERT_NE(err, nullptr);
        tabdump::Options options;
        // The same file serves as both output and error stream, so the check for no output below
        // covers both. Only Run counts as accepted; Done would compare as a refusal.
        const bool ok = tabdump::parse_options(int(argv.size()), argv.data(), options, err, err) ==
                        tabdump::Parsed::Run;
        std::rewind(err);
        // Zero-filled and read one byte short, so it ends in a null and can be printed. The error
        // and the usage line after it must fit in 511 bytes, or the search for the usage text
        // would fail.
        char message[512] = {};
        const size_t n = std::fread(message, 1, sizeof message - 1, err);
        std::fclose(err);

        // Has to stop the test on a mismatch: the branches below use c.path or c.error, and
        // c.error is null in the rows that expect success.
        ASSERT_EQ(ok, c.ok) << message;
        if (ok) {
            EXPECT_EQ(n, 0u) << message;
            EXPECT_EQ(options.header, c.header);
            EXPECT_EQ(options.deleted, c.deleted);
            EXPECT_EQ(options.schema, c.schema);
            EXPECT_EQ(options.delimiter, c.delimiter);
            EXPECT_EQ(options.path, c.path);
            EXPECT_EQ(options.dialect, c.dialect);
            EXPECT_EQ(options.two_digit_years, c.two_digit_years);
            EXPECT_EQ(options.raw, c.raw);
        } else {
            const std::string text(message, n);
            EXPECT_NE(text.find(c.error), std::string::npos) << text;
            EXPECT_NE(text.find(tabdump::usage()), std::string::npos) << text;
        }
    }
}

// -h, --help and --version print on standard output and end the run with
// status 0, wherever they stand; the help names every option the usage line
// has.
TEST(TabdumpOptions, HelpAndVersionPrintAndEndTheRun) {
    const std::vector<std::vector<const char *>> helps = {{"-h"}, {"--help"}, {"t.dbf", "-h"}, {"-Hh"}};
    for (const auto &args : helps) {
        const auto result = tabdump_test::dump(std::vector<std::string>(args.begin(), args.end()));
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
        // Finding the usage line at position 0 means that the help starts with it.
        EXPECT_EQ(result.out.rfind(tabdump::usage() + "\n", 0), 0u) << result.out;
        // Each option is looked for with two blanks before it and one after, as an entry of the
        // help's list. The usage line cannot satisfy this, since it has the options in brackets.
        for (const char *letter :
             {"-H", "-a", "-d char", "-D dialect", "-e encoding", "-S", "-r", "-y", "-h, --help", "-v, --version"})
            EXPECT_NE(result.out.find("  " + std::string(letter) + " "), std::string::npos) << letter;
    }
    // The expected line takes the library's version from the library itself, so a new library
    // version does not break the test.
    char library[16] = {};
    dversion(library);
    for (const char *version : {"--version", "-v"}) {
        // The table named here is not made by the test; status 0 and an empty error stream show
        // that the version option ends the run before a table matters.
        const auto result = tabdump_test::dump({version, "missing.dbf"});
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, std::string("tabdump version 1.0 Quillfen (tabdb ") + library + ")\n");
        EXPECT_EQ(result.err, "");
    }
    // Spells the usage line out. The other checks compare with usage() itself, so they would
    // follow a change that this one catches.
    EXPECT_EQ(tabdump::usage(),
              "Usage: tabdump [-H] [-a] [-d<char>] [-D<dialect>] [-e<encoding>] [-S] [-r] [-y] [-h] [-v] table.dbf");
}

// -e takes its value as -d and -D do, in the same argument or the next,
// grouped and after the table too; the name in any of its spellings.
TEST(TabdumpOptions, EncodingTakesItsValueAsTheOtherOptionsDo) {
    const std::vector<std::vector<const char *>> forms = {
        {"-eCP1252", "t.dbf"}, {"-e", "CP1252", "t.dbf"}, {"t.dbf", "-He", "windows-1252"}, {"-Se1252", "t.dbf"}};
    for (const auto &form : forms) {
        std::vector<const char *> argv = {"tabdump"};
        argv.insert(argv.end(), form.begin(), form.end());
        tabdump::Options options;
        EXPECT_EQ(tabdump::parse_options(int(argv.size()), argv.data(), options, stderr, stderr),
                  tabdump::Parsed::Run)
            << form[0];
        // CP1252, windows-1252 and 1252 must all lead to the result that find_encoding gives for
        // the first of them.
        EXPECT_EQ(options.encoding, tabload::find_encoding("CP1252")) << form[0];
        EXPECT_EQ(options.path, "t.dbf");
    }
    // Here -e is the last argument, so no value can follow it; the table named before it does not
    // serve as one.
    const auto missing = tabdump_test::dump({"t.dbf", "-e"});
    EXPECT_EQ(missing.status, tabdump::kStatusUsage);
    EXPECT_EQ(missing.err, "tabdump: option requires an argument -- e\n" + tabdump::usage() + "\n");
}

// The range -D takes is the library's.
TEST(TabdumpOptions, DialectRangeIsTheLibrarys) {
    const tabdump::DialectRange range = tabdump::dialect_range();
    DialectLimits limits{};
    // Tests both edges from both sides: with a range of 1 to 9, the library must refuse 0 and 10
    // and accept 1 and 9. If the library gains a dialect at either end, this fails until
    // dialect_range() follows.
    EXPECT_EQ(dlimits(int16_t(range.first - 1), &limits), DE_NOTTABLE);
    EXPECT_EQ(dlimits(int16_t(range.first), &limits), 0);
    EXPECT_EQ(dlimits(int16_t(range.last), &limits), 0);
    EXPECT_EQ(dlimits(int16_t(range.last + 1), &limits), DE_NOTTABLE);
}

}  // namespace
