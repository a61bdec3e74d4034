// Opening the tables of the other programs of the dBASE family under
// OPEN_FAMILY, and the default open that keeps refusing them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/family_table.h"
#include "table_fixture.h"

namespace tabletest {
namespace {

using familytest::le;
using familytest::record;
using familytest::text;

class FamilyOpen : public TableTest {
protected:
    int16_t open(const familytest::Table &t, uint16_t mode, const std::string &name = "f.dbf") {
        testutil::write_file(path(name), t.bytes());
        table_ = -1;
        return dopen(&table_, path(name).c_str(), mode);
    }
    int16_t table_ = -1;
};

familytest::Table one_text_field(uint8_t version, size_t after_terminator) {
    familytest::Table t;
    t.version = version;
    t.fields = {{"NAME", 'C', 5}};
    t.records = {record({text("alpha", 5)}), record({text("beta", 5)})};
    t.after_terminator = after_terminator;
    t.offsets = false;
    return t;
}

// Every version byte of the family opens under the bit, in the dialect that
// accepts it or else the one its row names; the default open refuses all
// but the two dialect 1 takes, as it always did.
TEST_F(FamilyOpen, EveryVersionByteOfTheFamilyOpensUnderTheBitAndOnlyThere) {
    const struct {
        uint8_t version;
        bool default_opens;
    } cases[] = {{0x02, false}, {0x03, true}, {0x04, false}, {0x05, false}, {0x30, false},
                 {0x31, false}, {0x32, false}, {0x43, false}, {0x63, false}, {0x83, true}, {0x84, false},
                 {0x8B, false}, {0x8E, false}, {0xCB, false}, {0xE5, false}, {0xF5, false},
                 {0xFB, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.version));
        EXPECT_EQ(open(one_text_field(c.version, 0), 0), c.default_opens ? 0 : DE_NOTTABLE);
        if (table_ >= 0) {
            EXPECT_EQ(dclose(table_), 0);
        }
        dseterr(0);
        ASSERT_EQ(open(one_text_field(c.version, 0), OPEN_FAMILY | OPEN_READONLY), 0);
        EXPECT_EQ(drget(table_, 2), 0);
        char name[6];
        EXPECT_EQ(dfgetsno(table_, 0, name), 0);
        EXPECT_STREQ(name, "beta ");
        EXPECT_EQ(dclose(table_), 0);
    }
    for (uint8_t foreign : {0x00, 0x07, 0x8C, 0xFF}) {
        SCOPED_TRACE(int(foreign));
        EXPECT_EQ(open(one_text_field(foreign, 0), OPEN_FAMILY), DE_NOTTABLE);
        EXPECT_EQ(table_, -1);
        dseterr(0);
    }
}

// Bytes after the terminator (the backlink area of Visual FoxPro, or any
// padding): the default open refuses the header length; under the bit the
// records start at the header length and the area is kept byte for byte
// through appends and updates.
TEST_F(FamilyOpen, BytesAfterTheTerminatorAreSkippedAndKept) {
    for (size_t after : {size_t(263), size_t(8), size_t(40)}) {
        SCOPED_TRACE(after);
        familytest::Table t = one_text_field(0xF5, after);
        auto bytes = t.bytes();
        const std::string backlink = "..\\DATA\\SHOP.DBC";
        std::memcpy(bytes.data() + 32 + 32 + 1, backlink.data(), std::min(after, backlink.size()));
        testutil::write_file(path("b.dbf"), bytes);
        int16_t table = -1;
        EXPECT_EQ(dopen(&table, path("b.dbf").c_str(), 4), DE_HDRLEN);
        dseterr(0);
        ASSERT_EQ(dopen(&table, path("b.dbf").c_str(), OPEN_FAMILY), 0);
        EXPECT_EQ(drget(table, 1), 0);
        char name[6];
        EXPECT_EQ(dfgetsno(table, 0, name), 0);
        EXPECT_STREQ(name, "alpha");
        EXPECT_EQ(dfputsno(table, 0, "gamma"), 0);
        int32_t recno = 0;
        EXPECT_EQ(drput(table, &recno, DRPUT_APPEND), 0);
        EXPECT_EQ(recno, 3);
        EXPECT_EQ(dclose(table), 0);
        const auto after_bytes = file("b.dbf");
        const size_t header = t.header_length();
        ASSERT_GE(after_bytes.size(), header + 3 * 6u);
        EXPECT_TRUE(std::equal(bytes.begin() + 32, bytes.begin() + long(header), after_bytes.begin() + 32));
        EXPECT_EQ(testutil::text_of(after_bytes, header + 2 * 6, 6), " gamma");
        EXPECT_EQ(testutil::le32(after_bytes, 4), 3u);
    }
}

// A table of no fields: every record is its deletion flag alone.
TEST_F(FamilyOpen, TablesWithoutFieldsCountReadAndDeleteTheirRecords) {
    familytest::Table t;
    t.version = 0x03;
    t.after_terminator = 0;
    t.records = {{' '}, {'*'}, {' '}};
    EXPECT_EQ(open(t, 0), DE_HDRLEN);
    dseterr(0);
    ASSERT_EQ(open(t, OPEN_FAMILY), 0);
    RecordInfo info{};
    EXPECT_EQ(drinfo(table_, &info), 0);
    EXPECT_EQ(info.fieldcount, 0);
    EXPECT_EQ(info.reclen, 1);
    EXPECT_EQ(drget(table_, 1), 0);
    EXPECT_EQ(drget(table_, 2), DW_DELETED);
    EXPECT_EQ(drget(table_, 4), DE_POSITION);
    dseterr(0);
    EXPECT_EQ(drdelete(table_, 3), 0);
    char none[2];
    EXPECT_EQ(dfgetsno(table_, 0, none), DE_FIELDNO);
    dseterr(0);
    EXPECT_EQ(dfputsno(table_, 0, "x"), DE_FIELDNO);
    dseterr(0);
    EXPECT_EQ(dclose(table_), 0);
    const auto bytes = file("f.dbf");
    EXPECT_EQ(testutil::text_of(bytes, 33, 3), " **");
}

familytest::Table visual(std::vector<familytest::Field> fields) {
    familytest::Table t;
    t.fields = std::move(fields);
    return t;
}

// What a Visual FoxPro descriptor may not say: each is refused with its
// code and the site that found it, and no table stays open.
TEST_F(FamilyOpen, DescriptorsThatDoNotHoldTogetherAreRefused) {
    struct Case {
        const char *what;
        familytest::Table table;
        int16_t code;
        int site;
    };
    familytest::Table wrong_offset = visual({{"A", 'C', 3}, {"B", 'I', 4}});
    std::vector<Case> cases = {
        {"a family type in a dBASE table",
         [] {
             familytest::Table t = visual({{"N", 'I', 4}});
             t.version = 0x03;
             return t;
         }(),
         DE_FIELDTYPE, 148},
        {"an unknown type letter", visual({{"X", 'Z', 4}}), DE_FIELDTYPE, 148},
        {"an integer 5 wide", visual({{"N", 'I', 5}}), DE_WIDTH, 155},
        {"a date-time 4 wide", visual({{"T", 'T', 4}}), DE_WIDTH, 155},
        {"a nullable field and no _NullFlags", visual({{"N", 'I', 4, 0, 0x02}}), DE_FIELDTYPE, 190},
        {"two _NullFlags fields",
         visual({{"_NullFlags", '0', 1, 0, 0x05}, {"_NullFlag2", '0', 1, 0, 0x05}}), DE_FIELDTYPE,
         172},
        {"_NullFlags with fewer bits than the NULLs",
         visual({{"A", 'I', 4, 0, 2}, {"B", 'I', 4, 0, 2}, {"C", 'I', 4, 0, 2}, {"D", 'I', 4, 0, 2},
                 {"E", 'I', 4, 0, 2}, {"F", 'I', 4, 0, 2}, {"G", 'I', 4, 0, 2}, {"H", 'I', 4, 0, 2},
                 {"V", 'V', 6}, {"_NullFlags", '0', 1, 0, 0x05}}),
         DE_WIDTH, 197},
        {"a field of width 0", visual({{"C", 'C', 0}}), DE_WIDTH, 153},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.what);
        trace_on();
        EXPECT_EQ(open(c.table, OPEN_FAMILY), c.code);
        EXPECT_EQ(table_, -1);
        const std::string trace = take_trace();
        EXPECT_EQ(trace.substr(0, trace.find('\n') + 1), line("dfamily", c.site, c.code));
        dseterr(0);
    }
    // An offset that disagrees with the widths before it; 0 is taken as
    // not written.
    auto bytes = wrong_offset.bytes();
    bytes[32 + 32 + 12] = 5;
    testutil::write_file(path("o.dbf"), bytes);
    EXPECT_EQ(dopen(&table_, path("o.dbf").c_str(), OPEN_FAMILY), DE_RECLEN);
    dseterr(0);
    bytes[32 + 32 + 12] = 0;
    testutil::write_file(path("o.dbf"), bytes);
    ASSERT_EQ(dopen(&table_, path("o.dbf").c_str(), OPEN_FAMILY), 0);
    EXPECT_EQ(dclose(table_), 0);
}

// A header that runs out before its terminator, and one whose last
// descriptor is cut by the header length.
TEST_F(FamilyOpen, AHeaderWithoutItsTerminatorIsRefused) {
    familytest::Table t = one_text_field(0x30, 0);
    auto bytes = t.bytes();
    bytes[32 + 32] = 'X';  // the terminator
    testutil::write_file(path("t.dbf"), bytes);
    EXPECT_EQ(dopen(&table_, path("t.dbf").c_str(), OPEN_FAMILY), DE_HDRLEN);
    dseterr(0);
    bytes = t.bytes();
    bytes[8] = 40;  // the header ends inside the descriptor
    testutil::write_file(path("t.dbf"), bytes);
    EXPECT_EQ(dopen(&table_, path("t.dbf").c_str(), OPEN_FAMILY), DE_HDRLEN);
    dseterr(0);
}

// dBASE 7: a 68-byte header and 48-byte descriptors, recognised and refused
// under the bit; the default open refuses its version byte as ever.
TEST_F(FamilyOpen, ALevel7TableIsRecognisedAndRefused) {
    const auto b = familytest::level7_table({{"NAME", 'C', 10}, {"QTY", 'I', 4}});
    testutil::write_file(path("7.dbf"), b);
    trace_on();
    EXPECT_EQ(dopen(&table_, path("7.dbf").c_str(), OPEN_FAMILY), DE_LEVEL7);
    EXPECT_EQ(take_trace().substr(0, 16), line("dfamily", 209, DE_LEVEL7));
    dseterr(0);
    EXPECT_EQ(dopen(&table_, path("7.dbf").c_str(), 0), DE_NOTTABLE);
    dseterr(0);
}

// An append to a table with an autoincrement field stores the next value
// and raises it by the step; the raised value reaches the descriptor with
// the record count, in both modes.
TEST_F(FamilyOpen, AppendsTakeTheNextAutoincrementValueAndRaiseIt) {
    for (uint16_t mode : {uint16_t(0), uint16_t(OPEN_DIRECT)}) {
        SCOPED_TRACE(mode);
        familytest::Table t = visual({{"ID", 'I', 4, 0, 0x0C, 41, 3}, {"NAME", 'C', 4}});
        t.version = 0x31;
        t.records = {record({le(40, 4), text("old", 4)})};
        ASSERT_EQ(open(t, mode | OPEN_FAMILY), 0);
        for (const char *name : {"one", "two"}) {
            EXPECT_EQ(dfputsno(table_, 0, "999"), 0);  // the append overrides it
            EXPECT_EQ(dfputsno(table_, 1, name), 0);
            int32_t recno = 0;
            EXPECT_EQ(drput(table_, &recno, DRPUT_APPEND), 0);
        }
        EXPECT_EQ(dclose(table_), 0);
        const auto b = file("f.dbf");
        const size_t first = t.header_length();
        EXPECT_EQ(testutil::le32(b, first + 1), 40u);
        EXPECT_EQ(testutil::le32(b, first + 9 + 1), 41u);
        EXPECT_EQ(testutil::le32(b, first + 18 + 1), 44u);
        EXPECT_EQ(testutil::le32(b, 32 + 19), 47u);
        EXPECT_EQ(b[32 + 23], 3);
        EXPECT_EQ(testutil::le32(b, 4), 3u);
    }
}

// Two openers of a shared table: each append under the count lock takes
// the next value the other one raised.
TEST_F(FamilyOpen, SharedAppendsTakeTheValueOtherOpenersRaised) {
    familytest::Table t = visual({{"ID", 'I', 4, 0, 0x0C, 1, 1}});
    t.version = 0x31;
    testutil::write_file(path("s.dbf"), t.bytes());
    int16_t a = -1, b = -1;
    const uint16_t mode = OPEN_FAMILY | OPEN_AUTOLOCK;
    ASSERT_EQ(dopen(&a, path("s.dbf").c_str(), mode), 0);
    ASSERT_EQ(dopen(&b, path("s.dbf").c_str(), mode), 0);
    int32_t recno = 0;
    for (int16_t table : {a, b, a, b}) EXPECT_EQ(drput(table, &recno, DRPUT_APPEND), 0);
    EXPECT_EQ(dclose(a), 0);
    EXPECT_EQ(dclose(b), 0);
    const auto bytes = file("s.dbf");
    const size_t first = t.header_length();
    for (uint32_t n = 0; n < 4; ++n) EXPECT_EQ(testutil::le32(bytes, first + n * 5 + 1), n + 1) << n;
    EXPECT_EQ(testutil::le32(bytes, 32 + 19), 5u);
}

// A raise that would pass the largest integer refuses the append, which
// takes nothing: the count and the next value stay.
TEST_F(FamilyOpen, AnAutoincrementThatWouldWrapRefusesTheAppend) {
    familytest::Table t = visual({{"ID", 'I', 4, 0, 0x0C, 0x7FFFFFFE, 2}});
    t.version = 0x31;
    ASSERT_EQ(open(t, OPEN_FAMILY), 0);
    int32_t recno = 0;
    trace_on();
    EXPECT_EQ(drput(table_, &recno, DRPUT_APPEND), DE_VALUE);
    EXPECT_EQ(take_trace(), line("dfamily", 252, DE_VALUE) + line("drput", 553, DE_VALUE));
    dseterr(0);
    EXPECT_EQ(recno, 0);
    EXPECT_EQ(dclose(table_), 0);
    const auto b = file("f.dbf");
    EXPECT_EQ(testutil::le32(b, 4), 0u);
    EXPECT_EQ(testutil::le32(b, 32 + 19), 0x7FFFFFFEu);
}

}  // namespace
}  // namespace tabletest
