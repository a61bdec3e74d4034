/*
 * Checks what drinfo and dfinfo report about an open table and in which order they refuse bad
 * calls. The arguments are checked first and the table is selected after that, and the trace lines
 * show which of the two stopped a call. Selection fails on a pending error code but clears a
 * pending warning.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "table_fixture.h"

namespace tabletest {
namespace {

class DinfoTest : public TableTest {};

TEST_F(DinfoTest, RecordAndFieldInformationOfTheTwoFieldExample) {
    int16_t table = create_open("t.dbf", {field_spec("d", 'd', 3), field_spec("AMOUNT", 'N', 8, 2)}, 1, 0);
    RecordInfo info;
    ASSERT_EQ(drinfo(table, &info), 0);
    EXPECT_EQ(info.fieldcount, 2);
    // One byte besides the fields, then 8 for the date and 8 for AMOUNT. The date was given width
    // 3, which creation turned into 8.
    EXPECT_EQ(info.reclen, 17);
    EXPECT_EQ(info.recbuf, control(table)->recbuf);

    FieldSpec f[2];
    // The filler makes a member that dfinfo leaves unset show up, such as the 0 decimals of the
    // date field.
    std::memset(f, 0x55, sizeof f);
    int16_t maxwidth = 0;
    ASSERT_EQ(dfinfo(table, &maxwidth, f), 0);
    EXPECT_EQ(maxwidth, 8);
    EXPECT_STREQ(f[0].name, "D");
    EXPECT_EQ(f[0].type, 'D');
    EXPECT_EQ(f[0].width, 8);
    EXPECT_EQ(f[0].decimals, 0);
    EXPECT_STREQ(f[1].name, "AMOUNT");
    EXPECT_EQ(f[1].type, 'N');
    EXPECT_EQ(f[1].width, 8);
    EXPECT_EQ(f[1].decimals, 2);
}

TEST_F(DinfoTest, WideCharacterFieldReportsTheHighByteAsDecimals) {
    int16_t table = create_open("t.dbf", {field_spec("WIDE", 'C', 300), field_spec("N", 'N', 5, 1)}, 6, 6);
    FieldSpec f[2];
    int16_t maxwidth = 0;
    ASSERT_EQ(dfinfo(table, &maxwidth, f), 0);
    EXPECT_EQ(f[0].width, 300);
    // 300 is 44 + 1 * 256. The width is put together from both bytes, yet the high byte is still
    // handed out as decimals.
    EXPECT_EQ(f[0].decimals, 1);
    EXPECT_EQ(maxwidth, 300);
}

TEST_F(DinfoTest, MissingAddressesAreRefusedBeforeTheTableIsSelected) {
    int16_t table = create_open("t.dbf", {field_spec("A", 'C', 3)}, 1, 0);
    FieldSpec f[1];
    int16_t maxwidth = 0;
    RecordInfo info;
    trace_on();
    // A pending code would stop the selection, so the answer DE_NULLARG proves that the addresses
    // are looked at earlier. The new code also replaces the pending one.
    dseterr(DE_NOFILE);
    EXPECT_EQ(dfinfo(table, &maxwidth, nullptr), DE_NULLARG);
    EXPECT_EQ(dgeterr(), DE_NULLARG);
    EXPECT_EQ(dfinfo(table, nullptr, f), DE_NULLARG);
    EXPECT_EQ(drinfo(table, nullptr), DE_NULLARG);
    EXPECT_EQ(take_trace(), line("dfinfo", 75, DE_NULLARG) + line("dfinfo", 75, DE_NULLARG) +
                                line("drinfo", 69, DE_NULLARG));
    // With the addresses given, the pending code stops them at the selection.
    EXPECT_EQ(dfinfo(table, &maxwidth, f), DE_NULLARG);
    EXPECT_EQ(drinfo(table, &info), DE_NULLARG);
    EXPECT_EQ(take_trace(), line("dslock", 65, DE_NULLARG) + line("dfinfo", 80, DE_NULLARG) +
                                line("dslock", 65, DE_NULLARG) + line("drinfo", 74, DE_NULLARG));
    dseterr(0);
    EXPECT_EQ(drinfo(table + 1, &info), DE_BADHANDLE);
    // A bad handle leaves only the caller's line, while a pending code adds one from dslock before
    // it.
    EXPECT_EQ(take_trace(), line("drinfo", 74, DE_BADHANDLE));
}

TEST_F(DinfoTest, WarningLeftByTheOpeningIsClearedBySelection) {
    Crafted c;
    c.fields = {{"A", 'C', 4}};
    c.reccount = 2;  // the file holds none: warning 7
    write("t.dbf", c);
    int16_t table = -1;
    // A warning still opens the table and sets the handle, which is used below.
    ASSERT_EQ(dopen(&table, path("t.dbf").c_str(), 0), DW_FILELEN);
    RecordInfo info;
    EXPECT_EQ(drinfo(table, &info), 0);
    EXPECT_EQ(info.reclen, 5);
    EXPECT_EQ(info.fieldcount, 1);
}

}  // namespace
}  // namespace tabletest
