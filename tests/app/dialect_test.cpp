// -D: the dialect of the table tabload creates or opens.  Without it
// tabload creates and opens dialect 1, as it always did.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_helpers.h"
#include "support/testutil.h"

namespace {

using apptest::field;
using apptest::records_of;
using apptest::run_tabload;

class DialectTest : public ::testing::Test {
protected:
    apptest::Run load(const std::string &input, std::vector<std::string> options) {
        testutil::write_file(dir.file("in.csv"), input);
        options.insert(options.end(), {"-i", "in.csv", "-o", "t.dbf"});
        return run_tabload(options, dir.path());
    }
    std::vector<uint8_t> table() { return testutil::read_file(dir.file("t.dbf")); }

    testutil::TempDir dir;
};

TEST_F(DialectTest, OnlyTheDigitsOneToNineNameADialect) {
    for (const char *value : {"0", "10", "x", "", "1x", "-1", " 1"}) {
        SCOPED_TRACE(value);
        const auto r = load("ab\n", {"-s", "-D", value});
        EXPECT_EQ(r.status, 8);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, std::string("tabload: -D must name a dialect from 1 to 9, not \"") + value + "\"\n");
        EXPECT_FALSE(testutil::file_exists(dir.file("t.dbf")));
    }
}

// A value longer than a dialect-1 character field can hold, and a table
// whose header ends in a 32-byte terminator block.
TEST_F(DialectTest, CreationFollowsTheDialect) {
    const std::string wide(384, 'w');
    auto r = load(wide + "\nab\n", {"-s"});
    EXPECT_EQ(r.status, 6);
    EXPECT_EQ(r.out, "Failed to create file t.dbf\n");
    EXPECT_FALSE(testutil::file_exists(dir.file("t.dbf")));

    r = load(wide + "\nab\n", {"-s", "-D6"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    auto bytes = table();
    ASSERT_GT(bytes.size(), 64u);
    EXPECT_EQ(bytes[0], 0x03);
    EXPECT_EQ(bytes[32 + 16] | bytes[32 + 17] << 8, 385);  // the width's low byte, then its high byte
    EXPECT_EQ(records_of(bytes), (std::vector<std::string>{" " + wide + " ", " ab" + std::string(383, ' ')}));

    std::remove(dir.file("t.dbf").c_str());
    r = load("ab,1\n", {"-s", "-D", "9"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    bytes = table();
    ASSERT_GE(bytes.size(), 32u * 3 + 32 + 1);
    EXPECT_EQ(bytes[8] | bytes[9] << 8, 32 * 2 + 64);  // header, two descriptors, the block
    EXPECT_EQ(bytes[96], 0x0D);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 97, bytes.begin() + 128), std::vector<uint8_t>(31, 0));
    EXPECT_EQ(records_of(bytes), (std::vector<std::string>{" ab 1 "}));  // one character makes a C field
}

// A dBASE IV table with a memo field (version byte 0x8B) opens in dialect 2
// only; lines that do not reach the memo field load.
TEST_F(DialectTest, AppendOpensInTheDialect) {
    std::vector<uint8_t> bytes =
        apptest::table_bytes({field("NAME", 'C', 5), field("NOTE", 'M', 10)}, {}, 0x8B);
    bytes[1] = 96;
    bytes[2] = bytes[3] = 1;
    testutil::write_file(dir.file("t.dbf"), bytes);

    auto r = load("one\ntwo\n", {"-s"});
    EXPECT_EQ(r.status, 7);
    EXPECT_EQ(r.out, "Failed to open file t.dbf\n");
    EXPECT_EQ(r.err, "tabload: cannot open t.dbf in dialect 1: error -18: " + std::string(dstrerror(DE_NOTTABLE)) +
                         "\n");

    r = load("one\ntwo\n", {"-s", "-D2"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(records_of(table()), (std::vector<std::string>{" one            ", " two            "}));
}

}  // namespace
