// Field lookup by name and number: the rule (first match, letters compared
// without case, whole names only), the refusals and their trace lines.
#include <cctype>
#include <cstdio>

#include "field/field_fixture.h"

namespace fieldtest {
namespace {

class LookupTest : public FieldTest {
protected:
    void SetUp() override {
        FieldTest::SetUp();
        // AMOUNT and AMOUNT2 share a prefix; a_b_9 holds lower case and
        // digits; TENLETTERS has the longest name a field can have; the
        // second "NAME" (as "name") shows that the first match wins.
        table_ = create_open("t.dbf",
                             {field_spec("NAME", 'C', 5), field_spec("AMOUNT", 'N', 6, 2),
                              field_spec("AMOUNT2", 'N', 4), field_spec("a_b_9", 'L', 1),
                              field_spec("TENLETTERS", 'C', 2), field_spec("name", 'C', 3)},
                             0);
    }
    int16_t table_ = -1;
};

TEST_F(LookupTest, NamesMatchWholeAndWithoutCaseFirstMatchWinning) {
    struct Case {
        const char *name;
        int16_t status;
        int16_t fieldno;
    } cases[] = {
        {"NAME", 0, 0},       {"name", 0, 0},       {"NaMe", 0, 0},
        {"AMOUNT", 0, 1},     {"amount2", 0, 2},    {"A_B_9", 0, 3},
        {"a_b_9", 0, 3},      {"tenletters", 0, 4}, {"AMOUN", DE_FIELDNAME, 6},
        {"AMOUNT23", DE_FIELDNAME, 6}, {"NAM", DE_FIELDNAME, 6},
        {"NAME ", DE_FIELDNAME, 6},    {"", DE_FIELDNAME, 6},
        {"TENLETTERSX", DE_FIELDNAME, 6}, {"TENLETTERSXYZ", DE_FIELDNAME, 6},
        // Only a to z fold: a compare that ignores bit 0x20 of every byte
        // would take DEL for '_' and 0x19 for '9' and find A_B_9.
        {"A\x7f" "B\x7f" "\x19", DE_FIELDNAME, 6},
    };
    for (const Case &c : cases) {
        dseterr(0);
        int16_t no = -7;
        EXPECT_EQ(dfnam2no(table_, &no, c.name), c.status) << c.name;
        EXPECT_EQ(no, c.fieldno) << c.name;
        EXPECT_EQ(dgeterr(), c.status) << c.name;
    }
}

TEST_F(LookupTest, UnknownNameLeavesFieldCountAndTraces) {
    trace_on();
    int16_t no = -1;
    EXPECT_EQ(dfnam2no(table_, &no, "NOPE"), DE_FIELDNAME);
    EXPECT_EQ(no, 6);
    EXPECT_EQ(take_trace(), line("dfnam2no", 90, DE_FIELDNAME));
}

TEST_F(LookupTest, MissingArgumentsAreRefusedBeforeSelection) {
    trace_on();
    int16_t no = 0;
    EXPECT_EQ(dfnam2no(table_, nullptr, "NAME"), DE_NULLARG);
    dseterr(0);
    EXPECT_EQ(dfnam2no(table_, &no, nullptr), DE_NULLARG);
    dseterr(0);
    EXPECT_EQ(dfno2nam(table_, nullptr, 0), DE_NULLARG);
    EXPECT_EQ(take_trace(), line("dfnam2no", 78, DE_NULLARG) + line("dfnam2no", 78, DE_NULLARG) +
                                line("dfnam2no", 141, DE_NULLARG));
}

TEST_F(LookupTest, BadHandleIsRefusedWithTheSelectionSite) {
    trace_on();
    int16_t no = 0;
    char name[11];
    EXPECT_EQ(dfnam2no(17, &no, "NAME"), DE_BADHANDLE);
    dseterr(0);
    EXPECT_EQ(dfno2nam(17, name, 0), DE_BADHANDLE);
    dseterr(0);
    EXPECT_EQ(dfver(17, 0), DE_BADHANDLE);
    EXPECT_EQ(take_trace(), line("dfnam2no", 83, DE_BADHANDLE) +
                                line("dfnam2no", 146, DE_BADHANDLE) + line("dfver", 63, DE_BADHANDLE));
}

TEST_F(LookupTest, NumberToNameGivesTheStoredUpperCaseName) {
    char name[11];
    std::memset(name, 'x', sizeof name);
    EXPECT_EQ(dfno2nam(table_, name, 3), 0);
    EXPECT_STREQ(name, "A_B_9");
    EXPECT_EQ(dfno2nam(table_, name, 4), 0);
    EXPECT_STREQ(name, "TENLETTERS");
}

TEST_F(LookupTest, FieldNumbersOutsideTheTableAreRefused) {
    for (int16_t no : {int16_t(-1), int16_t(6), int16_t(INT16_MIN), int16_t(INT16_MAX)}) {
        trace_on();
        char name[11] = "unchanged";
        EXPECT_EQ(dfver(table_, no), DE_FIELDNO) << no;
        dseterr(0);
        EXPECT_EQ(dfno2nam(table_, name, no), DE_FIELDNO) << no;
        dseterr(0);
        EXPECT_STREQ(name, "unchanged");
        EXPECT_EQ(take_trace(), line("dfver", 67, DE_FIELDNO) + line("dfnam2no", 150, DE_FIELDNO));
    }
    EXPECT_EQ(dfver(table_, 0), 0);
    EXPECT_EQ(dfver(table_, 5), 0);
}

TEST_F(LookupTest, PendingErrorBlocksLookupUntilCleared) {
    int16_t no = -1;
    EXPECT_EQ(dfnam2no(table_, &no, "NOPE"), DE_FIELDNAME);
    trace_on();
    EXPECT_EQ(dfnam2no(table_, &no, "NAME"), DE_FIELDNAME);
    EXPECT_EQ(dfver(table_, 0), DE_FIELDNAME);
    EXPECT_EQ(take_trace(), line("dslock", 65, DE_FIELDNAME) + line("dfnam2no", 83, DE_FIELDNAME) +
                                line("dslock", 65, DE_FIELDNAME) + line("dfver", 63, DE_FIELDNAME));
    dseterr(0);
    EXPECT_EQ(dfnam2no(table_, &no, "NAME"), 0);
    EXPECT_EQ(no, 0);
}

// A descriptor may hold anything behind its name's NUL when another program
// wrote the file: those bytes take no part in the comparison.
TEST_F(FieldTest, BytesBehindTheNameInADescriptorAreIgnored) {
    create("g.dbf", {field_spec("AB", 'C', 3), field_spec("ABC", 'C', 3)});
    std::vector<uint8_t> bytes = file("g.dbf");
    const size_t first = 32, second = 64;
    std::memcpy(&bytes[first + 3], "ZZZZZZZZ", 8);  // "AB\0" then junk
    std::memcpy(&bytes[second + 4], "QQQQQQQ", 7);  // "ABC\0" then junk
    testutil::write_file(path("g.dbf"), bytes);
    const int16_t table = open("g.dbf", 0);
    int16_t no = -1;
    EXPECT_EQ(dfnam2no(table, &no, "ab"), 0);
    EXPECT_EQ(no, 0);
    EXPECT_EQ(dfnam2no(table, &no, "ABC"), 0);
    EXPECT_EQ(no, 1);
    EXPECT_EQ(dfnam2no(table, &no, "ABZZ"), DE_FIELDNAME);
}

// Names of eight and nine characters end in the second word of the key;
// bytes from 0x80 on are no letters, so they never fold, even when their low
// seven bits spell one.
TEST_F(FieldTest, NamesAcrossEightBytesAndBytesAbove127MatchAsTheyAre) {
    const int16_t table = create_open(
        "w.dbf", {field_spec("EIGHTLTR", 'C', 1), field_spec("NINELETTR", 'C', 1), field_spec("\xC1\xE9Z", 'C', 1),
                  field_spec("Q", 'C', 1)},
        0);
    struct Case {
        const char *name;
        int16_t fieldno;  // 4: no such field
    } cases[] = {
        {"eightltr", 0}, {"EIGHTLT", 4},   {"EIGHTLTRS", 4},    {"ninelettr", 1},
        {"NINELETT", 4}, {"NINELETTRS", 4}, {"\xC1\xE9z", 2}, {"\xE1\xE9Z", 4},
        {"\xC1\xC9Z", 4}, {"q", 3},       {"Q\x80", 4},
    };
    for (const Case &c : cases) {
        dseterr(0);
        int16_t no = -1;
        EXPECT_EQ(dfnam2no(table, &no, c.name), c.fieldno == 4 ? DE_FIELDNAME : 0) << c.name;
        EXPECT_EQ(no, c.fieldno) << c.name;
    }
}

// Names as the file stores them: a file written by another program with
// lower-case and mixed-case names (patched into the descriptors here) gives
// them back as written, while the lookup and dfno2nam keep the folded name.
TEST_F(FieldTest, StoredNamesKeepTheFilesCase) {
    create("mixed.dbf", {field_spec("ISO_A2", 'C', 2), field_spec("BOROCODE", 'N', 3),
                         field_spec("TENLETTERS", 'C', 1), field_spec("X9", 'L', 1)});
    const char *stored[] = {"iso_a2", "BoroCode", "tenLETTERs", "X9"};
    {
        std::FILE *file = std::fopen(path("mixed.dbf").c_str(), "r+b");
        ASSERT_NE(file, nullptr);
        for (int i = 0; i < 4; ++i) {
            ASSERT_EQ(std::fseek(file, 32 + 32 * i, SEEK_SET), 0);
            ASSERT_EQ(std::fwrite(stored[i], 1, std::strlen(stored[i]), file), std::strlen(stored[i]));
        }
        std::fclose(file);
    }
    const int16_t table = open("mixed.dbf", 0);
    for (int16_t i = 0; i < 4; ++i) {
        char name[11];
        std::memset(name, 'x', sizeof name);
        EXPECT_EQ(dfno2stored(table, name, i), 0);
        EXPECT_STREQ(name, stored[i]);
        EXPECT_EQ(dfno2nam(table, name, i), 0);
        std::string upper = stored[i];
        for (char &c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(name, upper);
        int16_t no = -1;
        EXPECT_EQ(dfnam2no(table, &no, stored[i]), 0);
        EXPECT_EQ(no, i);
    }
}

TEST_F(LookupTest, StoredNameRefusalsHaveTheirSites) {
    trace_on();
    char name[11] = "unchanged";
    EXPECT_EQ(dfno2stored(table_, nullptr, 0), DE_NULLARG);
    dseterr(0);
    EXPECT_EQ(dfno2stored(17, name, 0), DE_BADHANDLE);
    dseterr(0);
    EXPECT_EQ(dfno2stored(table_, name, 6), DE_FIELDNO);
    dseterr(0);
    EXPECT_STREQ(name, "unchanged");
    EXPECT_EQ(take_trace(), line("dfnam2no", 161, DE_NULLARG) + line("dfnam2no", 166, DE_BADHANDLE) +
                                line("dfnam2no", 170, DE_FIELDNO));
    // A table dcreate made stores its names upper-cased.
    EXPECT_EQ(dfno2stored(table_, name, 5), 0);
    EXPECT_STREQ(name, "NAME");
}

}  // namespace
}  // namespace fieldtest
