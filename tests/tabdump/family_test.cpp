// tabdump on the tables of the other programs of the dBASE family: every
// type as its text, NULL as an empty cell, -S with the stored type letters
// and the system fields only under -a, tables without fields.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <string>
#include <vector>

#include "helpers.h"
#include "support/family_table.h"
#include "support/testutil.h"
#include "tabdump.h"

namespace {

using familytest::le;
using familytest::record;
using familytest::text;
using tabdump_test::dump;

// Dumps tables that are put together byte by byte, so field types and layouts of other programs
// can be tested without the library having to create them. A test fills a familytest::Table,
// writes its bytes to path() and compares what dump() returns. visual_table() supplies the table
// shared by the first two tests, one on its records and one on its field list.
class TabdumpFamily : public ::testing::Test {
protected:
    std::string path() const { return dir.file("f.dbf"); }
    testutil::TempDir dir;
};

// Three fields carry the flag 0x02, NAME, QTY and AT, and these can be NULL. _NullFlags holds one
// bit for each of them in field order, so 0x07 in the second record makes all three NULL. RATE,
// COST and NOTE have no such bit, and their zeros stay values: 0.00, 0.0000 and 0.
familytest::Table visual_table() {
    familytest::Table t;
    t.fields = {{"NAME", 'C', 4, 0, 0x02}, {"QTY", 'I', 4, 0, 0x02}, {"RATE", 'B', 8, 2},
                {"COST", 'Y', 8, 4},       {"AT", 'T', 8, 0, 0x02},  {"NOTE", 'M', 4},
                {"_NullFlags", '0', 1, 0, 0x05}};
    uint64_t rate;
    const double r = 2.5;
    // Copies the bit pattern of 2.5, which is what the field stores; a conversion to an integer
    // would give 2.
    std::memcpy(&rate, &r, sizeof rate);
    // COST is a whole number of ten-thousandths: 123456 is 12.3456. AT holds a Julian day in its
    // low four bytes and milliseconds since midnight in its high four: 2458976 is 2020-05-06, and
    // 25689000 is 7 h 8 min 9 s.
    t.records = {
        record({text("bolt", 4), le(uint32_t(-12), 4), le(rate, 8), le(123456, 8),
                familytest::le(2458976ull | (25689000ull << 32), 8), le(17, 4), {0x00}}),
        record({text("", 4), le(0, 4), le(0, 8), le(0, 8), le(0, 8), le(0, 4), {0x07}}),
        record({text("gone", 4), le(1, 4), le(0, 8), le(0, 8), le(0, 8), le(0, 4), {0x00}}, '*'),
    };
    return t;
}

TEST_F(TabdumpFamily, EveryTypeIsItsTextAndNullIsAnEmptyCell) {
    testutil::write_file(path(), visual_table().bytes());
    auto result = dump({"-H", path()});
    EXPECT_EQ(result.status, tabdump::kStatusOk) << result.err;
    EXPECT_EQ(result.out,
              "NAME,QTY,RATE,COST,AT,NOTE\n"
              "bolt,-12,2.50,12.3456,2020-05-06T07:08:09,17\n"
              ",,0.00,0.0000,,0\n");
    // The table has no memo file: its memo field is its block number, and
    // one line says why.
    EXPECT_NE(result.err.find("memo fields are written as their block numbers: cannot open the memo file"),
              std::string::npos)
        << result.err;
    // One line in all, although two records with a memo field were written: the note is given per
    // table, not per record.
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    result = dump({"-a", path()});
    EXPECT_EQ(result.out,
              "bolt,-12,2.50,12.3456,2020-05-06T07:08:09,17\n"
              ",,0.00,0.0000,,0\n"
              "gone,1,0.00,0.0000,,0\n");
}

TEST_F(TabdumpFamily, TheFieldListShowsTheStoredTypesAndSystemFieldsOnlyWithA) {
    testutil::write_file(path(), visual_table().bytes());
    const std::string listed = "NAME,C,4,0\nQTY,I,4,0\nRATE,B,8,2\nCOST,Y,8,4\nAT,T,8,0\nNOTE,M,4,0\n";
    auto result = dump({"-S", path()});
    EXPECT_EQ(result.status, tabdump::kStatusOk) << result.err;
    EXPECT_EQ(result.out, listed);
    // -a brings _NullFlags into the list only. The records written under -a in the test above
    // still have no cell for it.
    result = dump({"-S", "-a", path()});
    EXPECT_EQ(result.out, listed + "_NullFlags,0,1,0\n");
}

TEST_F(TabdumpFamily, ATableWithoutFieldsIsOneEmptyLinePerRecord) {
    familytest::Table t;
    t.version = 0x03;
    t.after_terminator = 0;
    // Without fields a record is nothing but its deletion flag. The third is deleted, hence three
    // lines by default and four with -a.
    t.records = {{' '}, {' '}, {'*'}, {' '}};
    testutil::write_file(path(), t.bytes());
    auto result = dump({path()});
    EXPECT_EQ(result.status, tabdump::kStatusOk) << result.err;
    EXPECT_EQ(result.out, "\n\n\n");
    EXPECT_EQ(dump({"-a", path()}).out, "\n\n\n\n");
    EXPECT_EQ(dump({"-S", path()}).out, "");
}

TEST_F(TabdumpFamily, ADbase7TableIsRefusedWithItsCode) {
    const auto b = familytest::level7_table({{"NAME", 'C', 10}});
    testutil::write_file(path(), b);
    const auto result = dump({path()});
    EXPECT_EQ(result.status, tabdump::kStatusTable);
    // The code is written out as -46, so a changed constant would show here.
    EXPECT_NE(result.err.find("error -46: " + std::string(dstrerror(DE_LEVEL7))), std::string::npos)
        << result.err;
}

}  // namespace
