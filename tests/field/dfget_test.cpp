// Field gets: every type's decoding of stored texts, blank fields, blank
// dates in several formats, text gets, and the refusals with their sites.
#include <cmath>

#include "field/field_fixture.h"

namespace fieldtest {
namespace {

// Stores raw texts in the record buffer and checks what the getters make of them. SetUp opens one
// table with a field of each type C, N, D, L and M. The tests on GetTest put a text through store,
// which converts nothing, then read it with the typed gets or the text gets. No record is appended
// or fetched in between, so a get sees just what the last put left in the buffer. A refused call
// leaves its code pending and blocks the next one, which is why dseterr(0) stands between
// refusals. The two tests on FieldTest make their own tables.
class GetTest : public FieldTest {
protected:
    // Field numbers follow this order: TEXT is 0, FLAG is 3 and MEMO is 4, so 5 is the first
    // number outside the table. Tests that go by number depend on it.
    void SetUp() override {
        FieldTest::SetUp();
        table_ = create_open("get.dbf",
                             {field_spec("TEXT", 'C', 5), field_spec("AMOUNT", 'N', 6, 2), field_spec("DAY", 'D', 8),
                              field_spec("FLAG", 'L', 1), field_spec("MEMO", 'M', 10)},
                             0);
    }
    // Stores a text as it is (a text put does no conversion).
    void store(const char *field, const char *stored) {
        // A failed ASSERT returns from store only; the calling test goes on with its gets.
        ASSERT_EQ(dfputs(table_, field, stored), 0) << field << " " << stored;
    }
    int16_t table_ = -1;
};

// The get takes the number wherever it stands in the six characters and accepts an exponent: " 1e2
// " reads as 100.0.
TEST_F(GetTest, NumericTextsReadAsDoubles) {
    struct Case {
        const char *stored;
        double expected;
    } cases[] = {
        {"  3.14", 3.14}, {"      ", 0.0}, {"-12.50", -12.5}, {" 1e2  ", 100.0},
        {"999.99", 999.99}, {"  5   ", 5.0},
        // Not a number: the get gives 0.0 and succeeds.
        {"abc   ", 0.0}, {"  -   ", 0.0}, {"  .   ", 0.0},
    };
    for (const Case &c : cases) {
        store("AMOUNT", c.stored);
        // No row expects -777, so a 0.0 must have been written by the get and is not a destination
        // left alone.
        double value = -777;
        EXPECT_EQ(dfget(table_, "AMOUNT", &value), 0) << c.stored;
        EXPECT_DOUBLE_EQ(value, c.expected) << c.stored;
        // Six characters and the NUL. The text get returns the stored blanks and letters even
        // where the numeric get made 0.0 of them.
        char shown[7] = {};
        EXPECT_EQ(dfgets(table_, "AMOUNT", shown), 0);
        EXPECT_STREQ(shown, c.stored);
    }
}

// The status is 0 in each row, also for 'X', so a caller learns only from its own preset value
// whether a byte was written. A blank gives '?', while a stored '?' writes nothing.
TEST_F(GetTest, LogicalBytesReadAsOneZeroOrBlankMark) {
    struct Case {
        const char *stored;
        uint8_t expected;  // 0x55: the destination is left as it was
    } cases[] = {
        {"T", 1}, {"t", 1}, {"Y", 1}, {"y", 1}, {"\x01", 1}, {"F", 0}, {"f", 0}, {"N", 0},
        {"n", 0}, {" ", '?'}, {"?", 0x55}, {"X", 0x55},
    };
    for (const Case &c : cases) {
        store("FLAG", c.stored);
        uint8_t value = 0x55;
        EXPECT_EQ(dfget(table_, "FLAG", &value), 0) << c.stored;
        EXPECT_EQ(value, c.expected) << c.stored;
    }
    // A stored zero byte reads as false.
    control(table_)->recbuf[control(table_)->fields[3].offset()] = 0;
    uint8_t value = 0x55;
    // The zero went straight into the buffer because a C string cannot carry it: a text put would
    // see an empty text and store a blank.
    EXPECT_EQ(dfgetno(table_, 3, &value), 0);
    EXPECT_EQ(value, 0);
}

// Leading blanks and tabs are skipped, a sign must touch its digits, and reading stops at the
// first other character: "42abc" gives 42, "- 5" gives 0. 4294967295 has all 32 bits set, which is
// -1 as a signed number.
TEST_F(GetTest, MemoTextsReadAsSigned32BitNumbers) {
    struct Case {
        const char *stored;
        int32_t expected;
    } cases[] = {
        {"        42", 42},  {"          ", 0},   {"       -42", -42}, {"  +7      ", 7},
        {"\t\t  42abc ", 42}, {"4294967295", -1}, {"abc       ", 0},   {"  - 5     ", 0},
    };
    for (const Case &c : cases) {
        store("MEMO", c.stored);
        int32_t value = 12345;
        EXPECT_EQ(dfget(table_, "MEMO", &value), 0) << c.stored;
        EXPECT_EQ(value, c.expected) << c.stored;
    }
}

TEST_F(GetTest, CharacterFieldsKeepTheirTrailingBlanks) {
    store("TEXT", "AB");
    char value[6];
    // With 'x' in all six bytes, the NUL at the end has to come from the get. The comparison takes
    // six bytes, so it covers that NUL too.
    std::memset(value, 'x', sizeof value);
    EXPECT_EQ(dfget(table_, "TEXT", value), 0);
    EXPECT_EQ(std::string(value, 6), std::string("AB   \0", 6));
    std::memset(value, 'x', sizeof value);
    EXPECT_EQ(dfgetsno(table_, 0, value), 0);
    EXPECT_EQ(std::string(value, 6), std::string("AB   \0", 6));
}

// The rows are a month 13, a 30 February and plain letters; a text put stores them unchecked, so
// the get is the first to read them as dates.
TEST_F(GetTest, StoredDateThatDoesNotReadFailsWithTheReadersCode) {
    for (const char *stored : {"19941331", "19940230", "ABCDEFGH"}) {
        store("DAY", stored);
        trace_on();
        char value[11] = "unchanged";
        EXPECT_EQ(dfget(table_, "DAY", value), DE_BADDATE) << stored;
        const std::string trace = take_trace();
        EXPECT_EQ(trace.substr(trace.rfind("dfget")), line("dfget", 393, DE_BADDATE)) << stored;
        // Searching backwards from position 0 can match only at the start, so this says that the
        // date reader's line comes before the get's own.
        EXPECT_EQ(trace.rfind("cds2i", 0), 0u) << trace;
        EXPECT_STREQ(value, "unchanged");
        // Without this the store of the next row would be refused with the pending code.
        dseterr(0);
    }
}

TEST_F(GetTest, RefusalsTraceTheirSites) {
    trace_on();
    char value[11];
    EXPECT_EQ(dfget(table_, "NOSUCH", value), DE_FIELDNAME);
    dseterr(0);
    EXPECT_EQ(dfgets(table_, nullptr, value), DE_NULLARG);
    dseterr(0);
    EXPECT_EQ(dfgetno(table_, 5, value), DE_FIELDNO);
    dseterr(0);
    EXPECT_EQ(dfgetsno(table_, -1, value), DE_FIELDNO);
    dseterr(0);
    // This refusal is left uncleared on purpose: the last call of the test needs its code pending.
    EXPECT_EQ(dfget(table_, "TEXT", nullptr), DE_NULLARG);
    // A bad name or number leaves two lines, the lookup's and then the get's. The null destination
    // leaves one, because its field was found first.
    EXPECT_EQ(take_trace(),
              line("dfnam2no", 90, DE_FIELDNAME) + line("dfget", 231, DE_FIELDNAME) +
                  line("dfnam2no", 78, DE_NULLARG) + line("dfget", 289, DE_NULLARG) +
                  line("dfver", 67, DE_FIELDNO) + line("dfget", 115, DE_FIELDNO) +
                  line("dfver", 67, DE_FIELDNO) + line("dfget", 169, DE_FIELDNO) +
                  line("dfget", 341, DE_NULLARG));
    // The code stays pending for the next get.
    EXPECT_EQ(dfget(table_, "TEXT", value), DE_NULLARG);
}

// Day 061 of 1992 is 1 March, as 31 + 29 + 1 = 61 in a leap year. A blank date is as long as a
// written one: ten blanks in format 2, six in format 5.
TEST_F(FieldTest, DatesReadInTheLibrarysFormatAndBlankDatesHaveItsLength) {
    struct Case {
        int16_t format;
        const char *stored;
        const char *expected;
    } cases[] = {
        {1, "19941231", "12/31/94"},      {1, "        ", "        "},
        {2, "19941231", "12/31/1994"},    {2, "        ", "          "},
        {3, "19920301", "1992/061"},      {3, "        ", "        "},
        {4, "19940705", "19940705"},      {4, "        ", "        "},
        {5, "19941231", "311294"},        {5, "        ", "      "},
        {7, "19941231", "31.12.1994"},    {7, "        ", "          "},
        {8, "19941231", "31/12/94"},      {9, "        ", "          "},
        {11, "        ", "          "},   {12, "19941231", "31-12-94"},
        {13, "        ", "          "},   {14, "19991231", "99.12.31"},
        {15, "19941231", "1994.12.31"},   {15, "        ", "          "},
    };
    for (const Case &c : cases) {
        use_date_format(c.format);
        // The row's index, taken from the pointer difference, gives each row a file of its own.
        const int16_t table = create_open("d" + std::to_string(&c - cases) + ".dbf",
                                          {field_spec("DAY", 'D', 8)}, 0);
        ASSERT_EQ(dfputs(table, "DAY", c.stored), 0);
        char value[12];
        std::memset(value, 'x', sizeof value);
        EXPECT_EQ(dfget(table, "DAY", value), 0) << c.format << " " << c.stored;
        EXPECT_STREQ(value, c.expected) << c.format << " " << c.stored;
        EXPECT_EQ(value[11], 'x') << "the text and its NUL stay within 11 bytes";
    }
}

// The values come back in the get's form, not the put's: 'y' is stored as T and read as 1, and the
// memo number goes in unsigned and comes out signed.
TEST_F(FieldTest, TypedValuesSurviveAPutAndAGet) {
    const int16_t table = create_open(
        "rt.dbf", {field_spec("N", 'N', 12, 3), field_spec("D", 'D', 8), field_spec("L", 'L', 1), field_spec("M", 'M', 10)},
        0);
    const double n = -1234.567;
    const uint32_t m = 90210;
    const char l = 'y';
    ASSERT_EQ(dfput(table, "N", &n), 0);
    ASSERT_EQ(dfput(table, "D", "07/04/76"), 0);
    ASSERT_EQ(dfput(table, "L", &l), 0);
    ASSERT_EQ(dfput(table, "M", &m), 0);
    double n2 = 0;
    char d2[11] = {};
    uint8_t l2 = 9;
    int32_t m2 = 0;
    EXPECT_EQ(dfget(table, "N", &n2), 0);
    EXPECT_EQ(dfget(table, "D", d2), 0);
    EXPECT_EQ(dfget(table, "L", &l2), 0);
    EXPECT_EQ(dfget(table, "M", &m2), 0);
    EXPECT_DOUBLE_EQ(n2, n);
    EXPECT_STREQ(d2, "07/04/76");
    EXPECT_EQ(l2, 1);
    EXPECT_EQ(m2, 90210);
    // Position 0 of the record lies before the first field. The rest is 12 + 8 + 1 + 10 = 31
    // characters with nothing between the fields.
    EXPECT_EQ(recbuf(table).substr(1), "   -1234.56719760704T     90210");
}

}  // namespace
}  // namespace fieldtest
