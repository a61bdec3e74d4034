// tabdump and memo fields: the text from the memo file in all three
// formats, the stored block numbers under -r, and a memo file that is
// missing or damaged, which leaves block numbers and a line on stderr.
#include <gtest/gtest.h>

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

struct Format {
    const char *name;
    uint16_t dialect;
    const char *memo;  // beside t.dbf
    const char *first_block;
};

const Format kFormats[] = {
    {"Dbase3", 1, "t.dbt", "1"},
    {"Dbase4", 2, "t.dbt", "1"},
    {"FoxPro", 4, "t.fpt", "8"},
};

// Each test runs on a fixture object of its own, so it can remove or cut the memo file without
// touching another test's table.
class TabdumpMemo : public ::testing::TestWithParam<Format> {
protected:
    std::string path(const char *name = "t.dbf") const { return dir.file(name); }
    // The three memos cover a text that must be quoted for its comma, an empty one, and one with a
    // line feed and quotes, which the output has to double.
    void make() const {
        make_table(path(), {field("NAME", 'C', 6), field("NOTES", 'M', 10)},
                   {{"one", "a memo, with a comma"}, {"two", ""}, {"three", "two\nlines \"quoted\""}},
                   uint16_t(GetParam().dialect | CREATE_MEMO));
    }
    testutil::TempDir dir;
};

TEST_P(TabdumpMemo, WritesTheMemoTextOfEachRecord) {
    make();
    const auto result = dump({path()});
    EXPECT_EQ(result.status, tabdump::kStatusOk) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, "one,\"a memo, with a comma\"\ntwo,\nthree,\"two\nlines \"\"quoted\"\"\"\n");
}

TEST_P(TabdumpMemo, RawWritesTheStoredBlockNumbers) {
    make();
    const auto result = dump({"-r", path()});
    EXPECT_EQ(result.status, tabdump::kStatusOk) << result.err;
    // The first memo fits in one block and the empty one takes none, so the third record's memo
    // has the next number: 1 then 2, or 8 then 9 for FoxPro.
    EXPECT_EQ(result.out, "one," + std::string(GetParam().first_block) + "\ntwo,\nthree," +
                              std::to_string(std::stoi(GetParam().first_block) + 1) + "\n");
}

TEST_P(TabdumpMemo, AMissingMemoFileLeavesTheBlockNumbersAndALine) {
    make();
    ASSERT_EQ(std::remove(path(GetParam().memo).c_str()), 0);
    const auto result = dump({path()});
    EXPECT_EQ(result.status, tabdump::kStatusOk) << result.err;
    EXPECT_NE(result.err.find("memo fields are written as their block numbers"), std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("error -5"), std::string::npos) << result.err;
    // Compares the first line only: 4 characters for "one,", the block number, and 1 for the line
    // feed, so 6 for "one,1".
    EXPECT_EQ(result.out.substr(0, 4 + std::string(GetParam().first_block).size() + 1),
              std::string("one,") + GetParam().first_block + "\n");
}

TEST_P(TabdumpMemo, AMemoPastTheEndOfTheFileIsItsBlockNumberAndTheRestIsWritten) {
    make();
    // Cut the memo file just after its header: every memo lies past its end.
    const auto bytes = testutil::read_file(path(GetParam().memo));
    // The memo file must hold at least 512 bytes, or the end of this range would lie outside the
    // vector.
    testutil::write_file(path(GetParam().memo), std::vector<uint8_t>(bytes.begin(), bytes.begin() + 512));
    const auto result = dump({path()});
    EXPECT_EQ(result.status, tabdump::kStatusOk) << result.err;
    EXPECT_NE(result.err.find("record 1, field NOTES: memo written as its block number"),
              std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("error -48"), std::string::npos) << result.err;
    const auto lines = tabdump_test::parse_delimited(result.out, ',');
    // Stops the test here on a wrong count, since the checks below index the rows.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], (std::vector<std::string>{"one", GetParam().first_block}));
    // An empty memo has no block to look up, so the cut file changes nothing for this record.
    EXPECT_EQ(lines[1], (std::vector<std::string>{"two", ""}));
}

// The format's name becomes the end of the test's name, so it may hold only letters and digits, as
// Dbase3 does.
INSTANTIATE_TEST_SUITE_P(Formats, TabdumpMemo, ::testing::ValuesIn(kFormats),
                         [](const auto &param_info) { return std::string(param_info.param.name); });

}  // namespace
