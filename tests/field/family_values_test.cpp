// The values of the family's types, and NULLs, through the field operations
// on tables opened under OPEN_FAMILY: the text puts read the value's text,
// the text gets write it, the typed forms are doubles and dates.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "field_fixture.h"
#include "support/family_table.h"

namespace fieldtest {
namespace {

using familytest::le;
using familytest::record;
using familytest::text;

class FamilyValues : public FieldTest {
protected:
    // A Visual FoxPro table of one record holding every type, nullable ones
    // and a varchar, open under the bit.
    void SetUp() override {
        FieldTest::SetUp();
        familytest::Table t;
        t.version = 0x32;
        t.fields = {{"I", 'I', 4},          {"B", 'B', 8, 2},        {"B0", 'B', 8},
                    {"Y", 'Y', 8, 4},       {"T", 'T', 8},           {"V", 'V', 6},
                    {"Q", 'Q', 4, 0, 0x04}, {"M", 'M', 4},           {"NI", 'I', 4, 0, 0x02},
                    {"NC", 'C', 3, 0, 0x02}, {"NT", 'T', 8, 0, 0x02}, {"_NullFlags", '0', 1, 0, 0x05}};
        std::vector<std::vector<uint8_t>> values;
        for (const auto &f : t.fields) values.push_back(std::vector<uint8_t>(f.length, 0));
        values[9] = text("", 3);
        t.records = {record(values)};
        testutil::write_file(path("v.dbf"), t.bytes());
        first_ = t.header_length();
        table_ = -1;
        ASSERT_EQ(dopen(&table_, path("v.dbf").c_str(), OPEN_FAMILY), 0);
        ASSERT_EQ(drget(table_, 1), 0);
    }
    int16_t field(const char *name) {
        int16_t n = -1;
        EXPECT_EQ(dfnam2no(table_, &n, name), 0);
        return n;
    }
    // The field's bytes in the record buffer.
    std::vector<uint8_t> stored(const char *name) {
        const tabdb::FieldDesc &f = control(table_)->fields[field(name)];
        const uint8_t *at = control(table_)->recbuf + f.offset();
        return {at, at + f.width()};
    }
    uint8_t nullflags() { return stored("_NULLFLAGS")[0]; }
    std::string get_text(const char *name, int16_t expect = 0) {
        char buf[FAMILY_TEXT_ROOM + 8];
        std::memset(buf, '#', sizeof buf);
        EXPECT_EQ(dfgets(table_, name, buf), expect) << name;
        return buf;
    }
    int16_t table_ = -1;
    size_t first_ = 0;
};

// Each type's text put stores the value's bytes, and the text get gives the
// value's text back; a value the field cannot hold is refused and the field
// keeps what it had.
TEST_F(FamilyValues, TextPutsStoreTheValueAndTextGetsGiveItsText) {
    struct Case {
        const char *field;
        const char *put;
        int16_t code;
        std::vector<uint8_t> bytes;  // empty: unchanged
        const char *get;
    };
    const Case cases[] = {
        {"I", "-7", 0, le(uint32_t(-7), 4), "-7"},
        {"I", "2147483647", 0, le(0x7FFFFFFF, 4), "2147483647"},
        {"I", "-2147483648", 0, le(0x80000000u, 4), "-2147483648"},
        {"I", "2147483648", DE_VALUE, {}, "-2147483648"},
        {"I", "12abc", DE_VALUE, {}, "-2147483648"},
        {"I", " 2.5 ", DW_ROUNDED, le(3, 4), "3"},
        {"I", "", 0, le(0, 4), "0"},
        {"B", "3.25", 0, le(0x400A000000000000ull, 8), "3.25"},
        {"B", "1e400", DE_VALUE, {}, "3.25"},
        {"B0", "0.1", 0, le(0x3FB999999999999Aull, 8), "0.1"},
        {"B0", "-1e300", 0, {}, "-1e+300"},
        {"Y", "12.3456", 0, le(123456, 8), "12.3456"},
        {"Y", "-0.5", 0, le(uint64_t(-5000), 8), "-0.5000"},
        {"Y", "1.00005", DW_ROUNDED, le(10001, 8), "1.0001"},
        {"Y", "922337203685477.5807", 0, le(0x7FFFFFFFFFFFFFFFull, 8), "922337203685477.5807"},
        {"Y", "922337203685477.5808", DE_VALUE, {}, "922337203685477.5807"},
        {"Y", "-922337203685477.5808", 0, le(0x8000000000000000ull, 8), "-922337203685477.5808"},
        {"T", "1970-01-01", 0, le(2440588, 4 + 0), "1970-01-01T00:00:00"},
        {"T", "2020-05-06T07:08:09", 0, {}, "2020-05-06T07:08:09"},
        {"T", "2020-05-06 07:08:09.25", 0, {}, "2020-05-06T07:08:09.250"},
        {"T", "2021-02-29", DE_BADDATE, {}, "2020-05-06T07:08:09.250"},
        {"T", "2021-01-01T24:00:00", DE_BADDATE, {}, "2020-05-06T07:08:09.250"},
        {"T", "", 0, le(0, 8), ""},
        {"M", "1234567", 0, le(1234567, 4), "1234567"},
        {"M", "4294967296", DE_VALUE, {}, "1234567"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.field) + " <- \"" + c.put + "\"");
        const auto before = stored(c.field);
        EXPECT_EQ(dfputs(table_, c.field, c.put), c.code);
        dseterr(0);
        const auto after = stored(c.field);
        if (c.code < 0) {
            EXPECT_EQ(after, before);
        }
        if (!c.bytes.empty()) {
            std::vector<uint8_t> expect = c.bytes;
            if (expect.size() < after.size()) expect.resize(after.size(), 0);
            EXPECT_EQ(after, expect);
        }
        EXPECT_EQ(get_text(c.field), c.get);
    }
    // 2020-05-06 is Julian day 2458976; 07:08:09.25 is 25,689,250 ms.
    dfputs(table_, "T", "2020-05-06T07:08:09.25");
    const auto t = stored("T");
    EXPECT_EQ(testutil::le32(t, 0), 2458976u);
    EXPECT_EQ(testutil::le32(t, 4), 25689250u);
}

// The typed forms: doubles for I, B and Y, a date text for T.
TEST_F(FamilyValues, TypedPutsAndGetsTakeDoublesAndDates) {
    double v = 42.0;
    EXPECT_EQ(dfput(table_, "I", &v), 0);
    v = 0;
    EXPECT_EQ(dfget(table_, "I", &v), 0);
    EXPECT_EQ(v, 42.0);
    v = 1e10;
    EXPECT_EQ(dfput(table_, "I", &v), DE_VALUE);
    dseterr(0);
    v = NAN;
    EXPECT_EQ(dfput(table_, "B", &v), DE_VALUE);
    dseterr(0);
    v = -2.5;
    EXPECT_EQ(dfput(table_, "Y", &v), 0);
    v = 0;
    EXPECT_EQ(dfget(table_, "Y", &v), 0);
    EXPECT_EQ(v, -2.5);
    use_date_format(4);  // YYYYMMDD
    ASSERT_EQ(dopen(&table_, path("v.dbf").c_str(), OPEN_FAMILY), 0);
    EXPECT_EQ(dfput(table_, "T", "19991231"), 0);
    char date[FAMILY_TEXT_ROOM];
    EXPECT_EQ(dfget(table_, "T", date), 0);
    EXPECT_STREQ(date, "19991231");
    EXPECT_EQ(get_text("T"), "1999-12-31T00:00:00");
}

// The empty text puts NULL into a field that may hold it: its bit in
// _NullFlags is set, and the gets give the empty form with DW_NULL; any
// other value clears the bit.  A field that may not be NULL takes its
// type's empty value.
TEST_F(FamilyValues, TheEmptyTextIsNullWhereTheFieldMayBeNull) {
    EXPECT_EQ(nullflags(), 0);
    EXPECT_EQ(dfputs(table_, "NI", ""), 0);
    EXPECT_EQ(nullflags() & 0x01, 0x01);
    EXPECT_EQ(get_text("NI", DW_NULL), "");
    double v = 9;
    EXPECT_EQ(dfget(table_, "NI", &v), DW_NULL);
    EXPECT_EQ(v, 0.0);
    EXPECT_EQ(dfputs(table_, "NC", ""), 0);
    EXPECT_EQ(dfputs(table_, "NT", ""), 0);
    EXPECT_EQ(nullflags() & 0x07, 0x07);
    EXPECT_EQ(get_text("NC", DW_NULL), "");
    EXPECT_EQ(get_text("NT", DW_NULL), "");
    EXPECT_EQ(dfputs(table_, "NC", "abc"), 0);
    EXPECT_EQ(nullflags() & 0x07, 0x05);
    EXPECT_EQ(get_text("NC"), "abc");
    EXPECT_EQ(dfputs(table_, "I", ""), 0);
    EXPECT_EQ(get_text("I"), "0");
    // The NULL survives the record's write and read.
    int32_t recno = 1;
    EXPECT_EQ(drput(table_, &recno, DRPUT_UPDATE), 0);
    EXPECT_EQ(dfputs(table_, "NI", "5"), 0);
    EXPECT_EQ(drget(table_, 1), 0);
    EXPECT_EQ(get_text("NI", DW_NULL), "");
    EXPECT_EQ(get_text("NT", DW_NULL), "");
    // _NullFlags itself takes no put.
    EXPECT_EQ(dfputs(table_, "_NULLFLAGS", "x"), DE_FIELDTYPE);
    dseterr(0);
}

// V and Q: a value shorter than the field keeps its length in the last
// byte, and its bit (after the NULL bits) says so.
TEST_F(FamilyValues, VarcharValuesKeepTheirLength) {
    EXPECT_EQ(dfputs(table_, "V", "ab "), 0);
    EXPECT_EQ(stored("V"), (std::vector<uint8_t>{'a', 'b', ' ', 0, 0, 3}));
    EXPECT_EQ(nullflags() & 0x08, 0x08);
    EXPECT_EQ(get_text("V"), "ab ");
    EXPECT_EQ(dfputs(table_, "V", "sixsix"), 0);
    EXPECT_EQ(nullflags() & 0x08, 0);
    EXPECT_EQ(get_text("V"), "sixsix");
    EXPECT_EQ(dfputs(table_, "V", "seven!!"), DW_TRUNCATED);
    EXPECT_EQ(get_text("V"), "seven!");
    EXPECT_EQ(dfputs(table_, "Q", "\x01\x02"), 0);
    EXPECT_EQ(stored("Q"), (std::vector<uint8_t>{1, 2, 0, 2}));
    EXPECT_EQ(nullflags() & 0x10, 0x10);
    EXPECT_EQ(get_text("Q"), "\x01\x02");
}

// A text get never writes past the room tabdb.h promises.
TEST_F(FamilyValues, TextGetsStayWithinTheirRoom) {
    EXPECT_EQ(dfputs(table_, "Y", "-922337203685477.5808"), 0);
    EXPECT_EQ(dfputs(table_, "B", "-1.5e300"), 0);
    for (const char *name : {"I", "B", "B0", "Y", "T", "V", "M"}) {
        SCOPED_TRACE(name);
        char buf[FAMILY_TEXT_ROOM + 8];
        std::memset(buf, '#', sizeof buf);
        EXPECT_GE(dfgets(table_, name, buf), 0);
        EXPECT_LT(std::strlen(buf), size_t(FAMILY_TEXT_ROOM));
        EXPECT_EQ(buf[FAMILY_TEXT_ROOM], '#');
    }
}

// A record image carries the typed forms: I, B and Y as doubles.
TEST_F(FamilyValues, RecordImagesCarryTheTypedForms) {
    EXPECT_EQ(dfputs(table_, "I", "-12"), 0);
    EXPECT_EQ(dfputs(table_, "Y", "7.25"), 0);
    int32_t recno = 1;
    EXPECT_EQ(drput(table_, &recno, DRPUT_UPDATE), 0);
    std::vector<uint8_t> image(512, 0);
    EXPECT_EQ(drgetrec(table_, image.data(), 1), 0);
    double i = 0, y = 0;
    std::memcpy(&i, image.data() + 1, sizeof i);
    std::memcpy(&y, image.data() + 1 + 3 * sizeof(double), sizeof y);
    EXPECT_EQ(i, -12.0);
    EXPECT_EQ(y, 7.25);
    i = 5;
    std::memcpy(image.data() + 1, &i, sizeof i);
    EXPECT_EQ(drputrec(table_, image.data(), &recno, DRPUT_APPEND), 0);
    EXPECT_EQ(recno, 2);
    EXPECT_EQ(drget(table_, 2), 0);
    EXPECT_EQ(get_text("I"), "5");
    EXPECT_EQ(get_text("Y"), "7.2500");
}

}  // namespace
}  // namespace fieldtest
