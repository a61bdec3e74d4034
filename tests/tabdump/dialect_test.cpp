// The dialect tabdump opens a table in: the one its version byte calls for,
// or the one -D forces, and refusals that say which it was.
#include <gtest/gtest.h>

#include <algorithm>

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

// Offsets in the table file of the two header bytes that the first test overwrites.
constexpr size_t kVersionAt = 0;
constexpr size_t kTableFlagsAt = 28;

// Gives each test its own directory and builds the exact line expected on standard error. The
// tests compare that line whole, so a changed word, a second message or a missing newline fails
// them.
class TabdumpDialect : public ::testing::Test {
protected:
    std::string path() const { return dir.file("t.dbf"); }
    // The line a refusal writes on standard error.
    static std::string refusal(const std::string &file, const std::string &what, int16_t code) {
        // With the forced dialect 1 case below, this reads "tabdump: <path>: cannot open the table
        // (dialect 1 forced by -D; version byte 0x8B): error ", then the code and its text.
        return "tabdump: " + file + ": " + what + ": error " + std::to_string(code) + ": " +
               dstrerror(code) + "\n";
    }
    testutil::TempDir dir;
};

// A table with a memo field, made in one dialect, its version and table
// flags bytes then set as other writers set them.
TEST_F(TabdumpDialect, OpensInTheDialectTheVersionByteCallsForOrTheOneDForces) {
    struct Case {
        const char *what;
        uint16_t made_in;
        uint8_t version;
        uint8_t tableflags;
        std::vector<std::string> options;
        int16_t code;      // 0: dumped
        const char *note;  // of the refusal
    };
    const Case cases[] = {
        {"dBASE III with memo", 1, 0x83, 0, {}, 0, ""},
        {"dBASE IV with memo", 2, 0x8B, 0, {}, 0, ""},
        {"dBASE IV with memo and a production index", 2, 0x8B, 1, {}, 0, ""},
        {"FoxPro with memo", 4, 0xF5, 0, {}, 0, ""},
        {"FoxPro with memo and flags of its own", 4, 0xF5, 3, {}, 0, ""},
        {"a 32-byte header terminator", 9, 0x83, 0, {}, 0, ""},
        {"0x8B with a flags byte dialect 2 refuses", 2, 0x8B, 2, {}, DE_HDRFLAG,
         "dialect 2 for version byte 0x8B"},
        {"a Visual FoxPro version byte", 1, 0x30, 0, {}, 0, ""},
        {"-D2 on dBASE III", 1, 0x83, 0, {"-D2"}, 0, ""},
        {"-D 8 on FoxPro", 4, 0xF5, 1, {"-D", "8"}, 0, ""},
        {"-D1 on a header terminator block", 9, 0x83, 0, {"-D1"}, 0, ""},
        {"-D8 on FoxPro's own flags", 4, 0xF5, 3, {"-D8"}, DE_HDRFLAG,
         "dialect 8 forced by -D; version byte 0xF5"},
        // A dialect that does not take the version byte gives way to the
        // dialect the family's table names for it.
        {"-D1 on dBASE IV", 2, 0x8B, 0, {"-D1"}, 0, ""},
        {"-D4 on dBASE IV", 2, 0x8B, 0, {"-D4"}, 0, ""},
        {"-D2 on FoxPro", 4, 0xF5, 0, {"-D2"}, 0, ""},
        {"-D4 on dBASE III with memo", 1, 0x83, 0, {"-D4"}, 0, ""},
        {"a version byte of no program of the family", 1, 0x07, 0, {}, DE_NOTTABLE,
         "dialect 1 for version byte 0x07"},
        {"-D2 on a version byte of no program", 1, 0x07, 0, {"-D2"}, DE_NOTTABLE,
         "dialect 2 forced by -D; version byte 0x07"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        make_table(path(), {field("NAME", 'C', 6), field("NOTE", 'M', 10), field("ADDED", 'D', 8)},
                   {{"bolt", "=42", "=19940705"}}, c.made_in);
        auto bytes = testutil::read_file(path());
        bytes.at(kVersionAt) = c.version;
        bytes.at(kTableFlagsAt) = c.tableflags;
        testutil::write_file(path(), bytes);

        std::vector<std::string> args = c.options;
        args.push_back(path());
        const auto result = dump(args);
        if (c.code == 0) {
            EXPECT_EQ(result.status, tabdump::kStatusOk) << result.err;
            EXPECT_EQ(result.out, "bolt,42,1994-07-05\n");
            // The table has no memo file: the one line says so.
            EXPECT_EQ(result.err.rfind("tabdump: " + path() +
                                           ": memo fields are written as their block numbers: "
                                           "cannot open the memo file (",
                                       0),
                      0u)
                << result.err;
            EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        } else {
            EXPECT_EQ(result.status, tabdump::kStatusTable);
            EXPECT_EQ(result.out, "");
            EXPECT_EQ(result.err, refusal(path(), std::string("cannot open the table (") + c.note + ")",
                                          c.code));
        }
    }
}

// Without a version byte to read, the open reports as it always did, and
// names only a dialect that -D forced.
TEST_F(TabdumpDialect, FileWithoutAVersionByteIsLeftToTheOpen) {
    // Exists but holds no bytes, so the open gets as far as a read and fails with DE_SHORTREAD,
    // where an absent file gives DE_NOFILE.
    testutil::write_file(dir.file("empty.dbf"), std::string());
    // The texts lack the "version byte" part seen in the test above, as there is none to quote.
    // Without -D no dialect is named either, so the parentheses go too.
    const struct {
        std::string file;
        std::vector<std::string> options;
        std::string what;
        int16_t code;
    } cases[] = {
        {"absent.dbf", {}, "cannot open the table", DE_NOFILE},
        {"absent.dbf", {"-D3"}, "cannot open the table (dialect 3 forced by -D)", DE_NOFILE},
        {"empty.dbf", {}, "cannot open the table", DE_SHORTREAD},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file + " " + c.what);
        std::vector<std::string> args = c.options;
        args.push_back(dir.file(c.file));
        const auto result = dump(args);
        EXPECT_EQ(result.status, tabdump::kStatusTable);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, refusal(dir.file(c.file), c.what, c.code));
    }
}

}  // namespace
