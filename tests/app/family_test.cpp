// tabload and the tables of the other programs of the dBASE family: the
// default refuses them as before and says that -m appends to them; -m and
// --schema do.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app_helpers.h"
#include "support/family_table.h"
#include "support/testutil.h"

namespace {

using apptest::run_tabload;
using familytest::le;
using familytest::record;
using familytest::text;

uint32_t le32(const std::vector<uint8_t> &b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

class TabloadFamily : public ::testing::Test {
protected:
    std::string file(const char *name) const { return dir.file(name); }
    testutil::TempDir dir;
};

familytest::Table visual_table() {
    familytest::Table t;
    t.version = 0x31;
    t.fields = {{"ID", 'I', 4, 0, 0x0C, 100, 10},  {"NAME", 'C', 4, 0, 0x02}, {"QTY", 'I', 4, 0, 0x02},
                {"COST", 'Y', 8, 4},                {"AT", 'T', 8},            {"_NullFlags", '0', 1, 0, 0x05}};
    t.records = {record({le(99, 4), text("old", 4), le(5, 4), le(15000, 8), le(0, 8), {0x00}})};
    return t;
}

TEST_F(TabloadFamily, TheDefaultRefusesAFamilyTableAndNamesMinusM) {
    const auto bytes = visual_table().bytes();
    testutil::write_file(file("v.dbf"), bytes);
    testutil::write_file(file("in.csv"), std::string("1,new,7,2.5,2021-03-04T05:06:07\n"));
    const auto run = run_tabload({"-s", "-i", "in.csv", "-o", "v.dbf"}, dir.path());
    EXPECT_EQ(run.status, 7);
    EXPECT_EQ(run.err,
              "tabload: cannot open v.dbf in dialect 1: error -18: " + std::string(dstrerror(DE_NOTTABLE)) +
                  "\ntabload: hint: v.dbf is a table of the dBASE family that -m appends to\n");
    EXPECT_EQ(testutil::read_file(file("v.dbf")), bytes);
}

// The memo version bytes that a dialect opens by default name it too, when
// that dialect would open the table.
TEST_F(TabloadFamily, TheHintNamesTheDialectOfAMemoVersionByte) {
    for (auto [version, dialect] : {std::pair{0x8B, "2"}, std::pair{0xF5, "4"}}) {
        familytest::Table t;
        t.version = uint8_t(version);
        t.fields = {{"NAME", 'C', 4}, {"NOTE", 'M', 10}};
        t.after_terminator = 0;
        t.offsets = false;
        testutil::write_file(file("m.dbf"), t.bytes());
        testutil::write_file(file("in.csv"), std::string("a\n"));
        const auto run = run_tabload({"-s", "-i", "in.csv", "-o", "m.dbf"}, dir.path());
        EXPECT_EQ(run.status, 7);
        EXPECT_NE(run.err.find("that -m appends to, and so does -D " + std::string(dialect) + "\n"),
                  std::string::npos)
            << run.err;
    }
}

TEST_F(TabloadFamily, MinusMAppendsWithTheTypesFormsNullsAndTheAutoincrement) {
    familytest::Table t = visual_table();
    const auto before = t.bytes();
    testutil::write_file(file("v.dbf"), before);
    testutil::write_file(file("in.csv"), std::string("1,new,7,2.5,2021-03-04T05:06:07\n2,,,-0.0001,\n"));
    const auto run = run_tabload({"-s", "-m", "-i", "in.csv", "-o", "v.dbf"}, dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    const auto after = testutil::read_file(file("v.dbf"));
    const size_t first = t.header_length(), reclen = t.record_length();
    ASSERT_GE(after.size(), first + 3 * reclen);
    // The old record and the header area after the terminator are as they were.
    EXPECT_TRUE(std::equal(before.begin() + long(first), before.begin() + long(first + reclen),
                           after.begin() + long(first)));
    EXPECT_EQ(le32(after, 4), 3u);
    const auto rec = [&](size_t n) { return std::vector<uint8_t>(after.begin() + long(first + n * reclen),
                                                                 after.begin() + long(first + (n + 1) * reclen)); };
    const std::vector<uint8_t> one = rec(1), two = rec(2);
    EXPECT_EQ(le32(one, 1), 100u);  // the autoincrement, not the 1 given
    EXPECT_EQ(std::string(one.begin() + 5, one.begin() + 9), "new ");
    EXPECT_EQ(le32(one, 9), 7u);
    EXPECT_EQ(le32(one, 13), 25000u);
    EXPECT_EQ(le32(one, 21), 2459278u);  // 2021-03-04
    EXPECT_EQ(le32(one, 25), 18367000u);
    EXPECT_EQ(one[29], 0x00);
    EXPECT_EQ(le32(two, 1), 110u);
    EXPECT_EQ(two[29], 0x03);  // NAME and QTY are NULL
    EXPECT_EQ(int64_t(le32(two, 13)) | int64_t(le32(two, 17)) << 32, -1);
    EXPECT_EQ(le32(after, 32 + 19), 120u);  // the next value, raised twice by 10
}

// --schema appends to a family table whose fields are the list's, in its
// types' forms, as -m does: the file is the one -m makes, byte for byte.
// A list of other widths or decimals is refused naming its line.
TEST_F(TabloadFamily, SchemaAppendsAsMinusMDoes) {
    const auto before = visual_table().bytes();
    testutil::write_file(file("in.csv"), std::string("id,name,qty,cost,at\n1,new,7,2.5,2021-03-04T05:06:07\n2,,,-0.0001,\n"));
    testutil::write_file(file("m.dbf"), before);
    const auto by_m = run_tabload({"-s", "-H", "-m", "-i", "in.csv", "-o", "m.dbf"}, dir.path());
    ASSERT_EQ(by_m.status, 0) << by_m.err;
    testutil::write_file(file("s.txt"), std::string("ID,I,4,0\nname,C,4,0\nQTY,I,4,0\nCOST,Y,8,4\nAT,T\n"));
    testutil::write_file(file("v.dbf"), before);
    const auto run = run_tabload({"-s", "-H", "--schema", "s.txt", "-i", "in.csv", "-o", "v.dbf"}, dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const auto after = testutil::read_file(file("v.dbf"));
    EXPECT_EQ(le32(after, 4), 3u);
    EXPECT_EQ(after, testutil::read_file(file("m.dbf")));

    testutil::write_file(file("s.txt"), std::string("ID,I,4,0\nNAME,C,4,0\nQTY,I,4,0\nCOST,Y,8,2\nAT,T,8,0\n"));
    const auto refused = run_tabload({"-s", "-H", "--schema", "s.txt", "-i", "in.csv", "-o", "v.dbf"}, dir.path());
    EXPECT_EQ(refused.status, 8);
    EXPECT_EQ(refused.err, "tabload: s.txt, line 4: v.dbf has field COST (type Y, width 8, decimals 4) where the "
                           "schema has field COST (type Y, width 8, decimals 2); --schema loads only a table with "
                           "the schema's fields\n");
    EXPECT_EQ(testutil::read_file(file("v.dbf")), after);
}

// A new table has only the types tabload creates: a family type refuses the
// creation on its line, and no table is made.
TEST_F(TabloadFamily, SchemaCreatesNoFamilyType) {
    testutil::write_file(file("s.txt"), std::string("NAME,C,4,0\nQTY,I,4,0\n"));
    testutil::write_file(file("in.csv"), std::string("a,1\n"));
    const auto run = run_tabload({"-s", "--schema", "s.txt", "-i", "in.csv", "-o", "n.dbf"}, dir.path());
    EXPECT_EQ(run.status, 6);
    EXPECT_EQ(run.out, "Failed to create file n.dbf\n");
    EXPECT_EQ(run.err, "tabload: s.txt, line 2: cannot create n.dbf: field QTY is of type I, which --schema appends "
                       "to in a table of the dBASE family but does not create; a new table's fields are C, D, F, L, "
                       "M or N\n");
    EXPECT_FALSE(testutil::file_exists(file("n.dbf")));
}

}  // namespace
