// Fields of widths that only files written elsewhere have: date fields not
// 8 wide, memo fields not 10 wide, a numeric field whose decimals leave no
// room.  Each is read and written within its own width.
#include "field/field_fixture.h"

namespace fieldtest {
namespace {

class OddWidthTest : public FieldTest {
protected:
    // D10, D6, M6 and M12 are made as character fields of those widths and
    // then given their letters in the file; N3 becomes N 3 with 2 decimals.
    void SetUp() override {
        FieldTest::SetUp();
        create("odd.dbf", {field_spec("D10", 'C', 10), field_spec("D6", 'C', 6), field_spec("M6", 'C', 6),
                           field_spec("M12", 'C', 12), field_spec("N3", 'C', 3)});
        std::vector<uint8_t> b = file("odd.dbf");
        const char letters[] = {'D', 'D', 'M', 'M', 'N'};
        for (int i = 0; i < 5; ++i) b[32 + 32 * i + 11] = uint8_t(letters[i]);
        b[32 + 32 * 4 + 17] = 2;  // N3's decimals
        b[0] = 0x83;              // the version byte that allows memo fields
        testutil::write_file(path("odd.dbf"), b);
        table_ = open("odd.dbf", 0);
        ASSERT_GE(table_, 0);
        ASSERT_EQ(control(table_)->fields[4].width(), 3);
    }
    std::string stored(const char *name) { return field_text(table_, name); }
    int16_t table_ = -1;
};

TEST_F(OddWidthTest, DateFieldsAreWrittenWithinTheirWidth) {
    struct Case {
        const char *field;
        const char *value;
        const char *expected;
        int16_t status;
    } cases[] = {
        {"D10", "12/31/94", "19941231  ", 0},
        {"D10", "  /  /  ", "          ", 0},
        {"D6", "12/31/94", "199412", DW_TRUNCATED},
        {"D6", "  /  /  ", "      ", 0},
        {"D6", "        ", "      ", 0},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(dfputs(table_, c.field, "##########"), DW_TRUNCATED * (c.field[1] == '6'));
        dseterr(0);
        EXPECT_EQ(dfput(table_, c.field, c.value), c.status) << c.field << " " << c.value;
        EXPECT_EQ(stored(c.field), c.expected) << c.field << " " << c.value;
        dseterr(0);
    }
    // Nothing beyond the fields was touched.
    EXPECT_EQ(recbuf(table_).substr(17), std::string(21, ' '));
}

TEST_F(OddWidthTest, DateFieldsAreReadFromTheirFirstEightCharacters) {
    struct Case {
        const char *field;
        const char *stored;
        int16_t status;
        const char *expected;
    } cases[] = {
        {"D10", "19941231  ", 0, "12/31/94"},
        {"D10", "19941231XY", 0, "12/31/94"},
        {"D10", "          ", 0, "        "},
        {"D6", "      ", 0, "        "},
        {"D6", "199412", DE_BADDATE, "unchanged"},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(dfputs(table_, c.field, c.stored), 0);
        char value[11] = "unchanged";
        EXPECT_EQ(dfget(table_, c.field, value), c.status) << c.field << " " << c.stored;
        EXPECT_STREQ(value, c.expected) << c.field << " " << c.stored;
        dseterr(0);
    }
}

TEST_F(OddWidthTest, MemoFieldsHoldTheirNumberRightAlignedInTheirWidth) {
    struct Case {
        const char *field;
        uint32_t block;
        const char *expected;  // nullptr: refused, the old text stays
    } cases[] = {
        {"M6", 42, "    42"},
        {"M6", 999999, "999999"},
        {"M6", 1000000, nullptr},
        {"M6", 4294967295u, nullptr},
        {"M12", 42, "          42"},
        {"M12", 4294967295u, "  4294967295"},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(dfputs(table_, c.field, "############"), DW_TRUNCATED * (c.field[1] == '6'));
        const std::string old = stored(c.field);
        trace_on();
        EXPECT_EQ(dfput(table_, c.field, &c.block), c.expected ? 0 : DE_VALUE) << c.block;
        EXPECT_EQ(take_trace(), c.expected ? "" : line("dfput", 440, DE_VALUE));
        EXPECT_EQ(stored(c.field), c.expected ? c.expected : old) << c.block;
        dseterr(0);
        if (c.expected) {
            int32_t value = 0;
            EXPECT_EQ(dfget(table_, c.field, &value), 0);
            EXPECT_EQ(uint32_t(value), c.block);
        }
    }
}

// Width 3 with 2 decimals: "%3.2lf" never fits, so no number does.
TEST_F(OddWidthTest, NumberWhoseTextCannotFitTheFieldIsRefused) {
    ASSERT_EQ(dfputs(table_, "N3", ".25"), 0);
    for (double v : {0.5, 0.0, 0.99, -0.5}) {
        EXPECT_EQ(dfput(table_, "N3", &v), DE_VALUE) << v;
        EXPECT_EQ(stored("N3"), ".25");
        dseterr(0);
    }
    double value = 0;
    EXPECT_EQ(dfget(table_, "N3", &value), 0);
    EXPECT_DOUBLE_EQ(value, 0.25);
}

// The image of this table: 1 + 11 + 7 + 4 + 4 + 8 bytes.  The 6-wide date's
// slot of 7 bytes takes a blank date cut to it; nothing spills over.
TEST_F(OddWidthTest, ImageSlotsOfOddFieldsStayWithinTheirBytes) {
    ASSERT_EQ(dfputs(table_, "D10", "19940705"), 0);
    ASSERT_EQ(dfputs(table_, "M6", "     7"), 0);
    ASSERT_EQ(dfputs(table_, "M12", "         123"), 0);
    ASSERT_EQ(dfputs(table_, "N3", ".25"), 0);
    int32_t recno = 0;
    ASSERT_EQ(drput(table_, &recno, DRPUT_APPEND), 0);
    std::vector<uint8_t> image(35 + 4, 0xEE);
    EXPECT_EQ(drgetrec(table_, image.data(), 1), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(&image[1]), 9), std::string("07/05/94\0", 9));
    EXPECT_EQ(std::string(reinterpret_cast<char *>(&image[12]), 7), std::string("      \0", 7));
    int32_t m6 = 0, m12 = 0;
    std::memcpy(&m6, &image[19], 4);
    std::memcpy(&m12, &image[23], 4);
    EXPECT_EQ(m6, 7);
    EXPECT_EQ(m12, 123);
    double n3 = 0;
    std::memcpy(&n3, &image[27], 8);
    EXPECT_DOUBLE_EQ(n3, 0.25);
    EXPECT_EQ(std::vector<uint8_t>(image.begin() + 35, image.end()), std::vector<uint8_t>(4, 0xEE));
}

}  // namespace
}  // namespace fieldtest
