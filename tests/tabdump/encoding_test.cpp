// tabdump -e: the text written in another encoding, converted from the one
// the table declares; and tabload's --dry-run against tabdump -S.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "helpers.h"
#include "support/testutil.h"
#include "tabdump.h"

namespace {

using tabdump_test::run_program;

// Runs the built programs tabload and tabdump one after the other in a temporary directory, to
// check how text changes encoding on its way through a table. load() makes t.dbf from CSV text and
// dump() writes it out again, so a test calls load() first and then compares bytes. The table's
// encoding can be declared by its language driver, by a .cpg file next to it, or not at all, and
// the tests take these cases in turn.
class DumpEncoding : public ::testing::Test {
protected:
    tabdump_test::Captured load(const std::vector<std::string> &options, const std::string &input) {
        testutil::write_file(dir.file("in.csv"), input);
        std::vector<std::string> args = options;
        // The names are relative and resolve because the program runs in dir.path(). This is also
        // why messages say t.dbf and not a path that changes with each run.
        args.insert(args.end(), {"-s", "-i", "in.csv", "-o", "t.dbf"});
        return run_program(tabdump_test::kTabload, args, dir.path());
    }
    tabdump_test::Captured dump(std::vector<std::string> options) {
        options.push_back("t.dbf");
        return run_program(tabdump_test::kTabdump, options, dir.path());
    }
    testutil::TempDir dir;
};

// This and the next constant are the same text in two encodings: the u umlaut is C3 BC here and
// the single byte FC there, the euro sign E2 82 AC here and 80 there. The literal has to be split
// before the 5, since a hex escape takes in every hex digit that follows it.
constexpr const char *kUtf8 = "Z\xC3\xBCrich,Caf\xC3\xA9 cr\xC3\xA8me\n\xC3\x85" "se,\xE2\x82\xAC" "5\n";
constexpr const char *kCp1252 = "Z\xFCrich,Caf\xE9 cr\xE8me\n\xC5" "se,\x80" "5\n";

TEST_F(DumpEncoding, AUtf8FileBecomesACp1252TableAndComesBackAsUtf8) {
    // --from names the encoding of the input, -e the one the table is to hold.
    const auto loaded = load({"-e", "CP1252", "--from", "UTF-8"}, kUtf8);
    ASSERT_EQ(loaded.status, 0) << loaded.err;
    // As stored, and converted by the table's language driver.
    EXPECT_EQ(dump({}).out, kCp1252);
    const auto back = dump({"-e", "UTF-8"});
    EXPECT_EQ(back.status, 0);
    EXPECT_EQ(back.err, "");
    EXPECT_EQ(back.out, kUtf8);
    // Without the .cpg the language driver still says it.
    std::remove(dir.file("t.cpg").c_str());
    EXPECT_EQ(dump({"-e", "utf8"}).out, kUtf8);
}

TEST_F(DumpEncoding, ATableDeclaredByItsCpgAloneIsConvertedFromIt) {
    // UTF-8 has no language driver: only the .cpg says it.
    ASSERT_EQ(load({"-e", "UTF-8"}, kUtf8).status, 0);
    EXPECT_EQ(dump({"-e", "CP1252"}).out, kCp1252);
    EXPECT_EQ(dump({"-e", "UTF-8"}).out, kUtf8);
}

// With no declared encoding there is nothing to convert from, so -e leaves the bytes alone and
// gives no error.
TEST_F(DumpEncoding, ATableThatDeclaresNothingIsWrittenAsStored) {
    ASSERT_EQ(load({}, kUtf8).status, 0);
    EXPECT_EQ(dump({"-e", "CP1252"}).out, kUtf8);
}

// The count is of characters, not bytes: E4 B8 AD is one character of three bytes, and it occurs
// once in each cell, which makes two. The loss is reported once for the whole table and does not
// change the status.
TEST_F(DumpEncoding, ACharacterTheOutputLacksIsWrittenAsAQuestionMarkAndCounted) {
    ASSERT_EQ(load({"-e", "UTF-8"}, "a\xE4\xB8\xAD" "b,\xE4\xB8\xAD\n").status, 0);
    const auto r = dump({"-e", "CP1252"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "a?b,?\n");
    EXPECT_EQ(r.err, "tabdump: t.dbf: 2 characters that CP1252 lacks were written as ?\n");
}

// The name is refused before any record is written. Other spellings can be accepted, as utf8 is
// for UTF-8 above, but latin1 is not taken for CP1252.
TEST_F(DumpEncoding, AnUnknownEncodingIsRefused) {
    ASSERT_EQ(load({}, "a,b\n").status, 0);
    const auto r = dump({"-e", "latin1"});
    EXPECT_EQ(r.status, tabdump::kStatusUsage);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, std::string("tabdump: the encoding must be one of UTF-8, CP437, CP850, CP852, CP865, CP866, "
                                 "CP1250, CP1251, CP1252, not \"latin1\"\n") +
                         tabdump::usage() + "\n");
}

// What --dry-run prints is what tabdump -S writes of the table the same run
// makes without it.
TEST_F(DumpEncoding, DryRunPrintsWhatTabdumpShowsOfThePlainRunsTable) {
    const std::string input = "name;price;when;ok\nbread;1,50;2026-01-02;yes\nbutter;12;2026-01-03;no\n";
    for (const std::vector<std::string> &options : {std::vector<std::string>{"-d;"}, {"-d;", "-H"},
                                                    {"-d;", "-H", "-m"}, {"-d;", "-H", "-m", "--decimal-comma"}}) {
        SCOPED_TRACE(options.back());
        // Clears away the table of the turn before; otherwise the check that the dry run made no
        // file would find the old one.
        std::remove(dir.file("t.dbf").c_str());
        std::vector<std::string> dry = options;
        dry.push_back("--dry-run");
        const auto printed = load(dry, input);
        EXPECT_EQ(printed.status, 0);
        EXPECT_FALSE(testutil::file_exists(dir.file("t.dbf")));
        ASSERT_EQ(load(options, input).status, 0);
        EXPECT_EQ(printed.out, dump({"-S"}).out);
    }
}

}  // namespace
